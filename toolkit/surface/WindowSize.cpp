/*
 * Works out the editor's window width limits and its default width from the usable area of the
 * display under the mouse, and applies a width to the target at the design aspect ratio.
 * usableScreen picks the display, reading the injected screens function or the live desktop.
 * fitWidth, clampWidth and defaultWidth all build on it, and applyWidth uses heightFor to keep the
 * ratio. Each call reads the screens again, so results follow the mouse and any display change.
 */
#include "toolkit/surface/WindowSize.h"

namespace oruvan
{
namespace
{
// Room the host's window frame and title bar take above and below the editor.
constexpr double frameAllowance = 118.0;

// Nearest integer, halves to even.
int rounded (double v) { return juce::roundToInt (v); }
} // namespace

WindowSize::Screens WindowSize::desktopScreens()
{
    Screens screens;
    auto& desktop = juce::Desktop::getInstance();
    for (const auto& d : desktop.getDisplays().displays)
        screens.displays.push_back ({ d.totalArea, d.userArea, d.isMain });
    screens.mouse = desktop.getMainMouseSource().getScreenPosition();
    return screens;
}

WindowSize::Size WindowSize::usableScreen() const
{
    // A screens function set by a test wins over the live desktop.
    const auto s = screens ? screens() : desktopScreens();
    const auto sizeOf = [] (const Display& d) { return Size { d.userArea.getWidth(), d.userArea.getHeight() }; };
    // The mouse is rounded to whole pixels to match the integer rectangles; right and bottom edges
    // are exclusive, so x == getRight() falls outside that display.
    const int px = rounded (s.mouse.x), py = rounded (s.mouse.y);

    const Display* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const auto& d : s.displays)
    {
        const auto& t = d.totalArea;
        if (t.getX() <= px && px < t.getRight() && t.getY() <= py && py < t.getBottom())
            return sizeOf (d);
        const double distance = std::hypot ((double) px - t.toDouble().getCentreX(),
                                            (double) py - t.toDouble().getCentreY());
        // With "<=", a later display at the same distance replaces an earlier one.
        if (distance <= nearestDistance)
        {
            nearest = &d;
            nearestDistance = distance;
        }
    }
    if (nearest != nullptr)
        return sizeOf (*nearest);

    for (const auto& d : s.displays)
        if (d.isMain)
            return sizeOf (d);

    // Example: 2360 wide and 766 * 2360 / 1180 = 1532 high.
    return { maxWidth, rounded ((double) baseHeight * maxWidth / baseWidth) };
}

int WindowSize::fitWidth() const
{
    const auto screen = usableScreen();
    // Example: a 1440 x 900 area gives 1180 * (900 - 118) / 766 = 1204.7 against 1440. Truncation
    // makes it 1204, so the window stays inside the area.
    const double fit = std::min ((double) baseWidth * (screen.height - frameAllowance) / baseHeight,
                                 (double) screen.width);
    return juce::jlimit (minWidth, maxWidth, (int) std::trunc (fit));
}

int WindowSize::clampWidth (int w) const
{
    // fitWidth is never below minWidth, so the result always lies in [minWidth, fitWidth()].
    return w < minWidth ? minWidth : std::min (w, fitWidth());
}

int WindowSize::defaultWidth() const
{
    const auto screen = usableScreen();
    // Example: 1440 x 900 gives min (0.732, (540 - 118) / 766 = 0.551), raised to 0.7, so the
    // width is 826.
    const double scale = juce::jlimit (0.7, 1.0, std::min (0.6 * screen.width / baseWidth,
                                                           (0.6 * screen.height - frameAllowance) / baseHeight));
    return std::max (minWidth, rounded (scale * baseWidth));
}

int WindowSize::heightFor (int w) const
{
    // Example: 826 * 766 / 1180 = 536.2, so the height is 536.
    return rounded ((double) w * baseHeight / baseWidth);
}

void WindowSize::applyWidth (int w) const
{
    // Without a target nothing happens; only the size changes, never the position.
    if (target != nullptr)
        target->setBounds (target->getX(), target->getY(), w, heightFor (w));
}
} // namespace oruvan
