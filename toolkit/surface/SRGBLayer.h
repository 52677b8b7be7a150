#pragma once

// Tags the Metal layer behind the editor's native window with the sRGB colour space, so the
// house colours show as drawn on wide-gamut displays; again whenever the editor moves to
// another native window. On macOS only: elsewhere there is no such layer and it does nothing.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace oruvan
{
class SRGBLayer : private juce::ComponentMovementWatcher
{
public:
    explicit SRGBLayer (juce::Component& component);

    // Tags the layer of the window `component` sits in; nothing while it has no native window or
    // the window has no Metal layer. Nothing is undone when the watcher goes.
    void declare();

private:
    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;

    JUCE_DECLARE_NON_COPYABLE (SRGBLayer)
};
} // namespace oruvan
