#pragma once

// Mouse events for driving a component's handlers directly, headless: a press, drags relative to
// it, the release and double-clicks, with the modifiers a user would hold.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velto::test
{
struct MouseGesture
{
    juce::Component& target;
    juce::Point<float> downAt;
    juce::ModifierKeys mods;
    int clicks = 1;

    juce::MouseEvent event (juce::Point<float> at, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, downAt, now, clicks, dragged };
    }

    void down() const { target.mouseDown (event (downAt, false)); }
    void dragBy (float dx, float dy) const { target.mouseDrag (event (downAt + juce::Point<float> (dx, dy), true)); }
    void up (juce::Point<float> offset = {}) const { target.mouseUp (event (downAt + offset, offset != juce::Point<float>())); }
    void doubleClick() const { target.mouseDoubleClick (event (downAt, false)); }
};

inline juce::ModifierKeys withMouse (int flags = 0)
{
    return juce::ModifierKeys (flags | juce::ModifierKeys::leftButtonModifier);
}

// A click: press and release at one point.
inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = withMouse())
{
    MouseGesture g { c, at, mods };
    g.down();
    g.up();
}

// A double-click the way the framework delivers it: press, release, press, release, then the
// double-click.
inline void doubleClick (juce::Component& c, juce::Point<float> at)
{
    MouseGesture first { c, at, withMouse(), 1 };
    first.down();
    first.up();
    MouseGesture second { c, at, withMouse(), 2 };
    second.down();
    second.up();
    second.doubleClick();
}

// A press at `at`, drags in `steps` equal moves to at + (dx, dy), and the release there.
inline void drag (juce::Component& c, juce::Point<float> at, float dx, float dy, juce::ModifierKeys mods = withMouse(), int steps = 4)
{
    MouseGesture g { c, at, mods };
    g.down();
    for (int i = 1; i <= steps; ++i)
        g.dragBy (dx * (float) i / (float) steps, dy * (float) i / (float) steps);
    g.up ({ dx, dy });
}
} // namespace velto::test
