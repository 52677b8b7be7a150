/*
 * Checks WindowSize's width and height rules against fixed screen layouts. Every test but the last
 * fills the `screens` hook with a lambda that returns a chosen display list and mouse position, so
 * the results do not depend on the machine running them. The cases cover the usable screen that is
 * picked, the fit and default widths, clamping between the 590 minimum and the fit width, choosing
 * the display under the mouse or the one with the nearest centre, and heights taken from the
 * design aspect. The last test leaves the hook empty and checks only that the real desktop gives
 * positive sizes.
 */
#include <gtest/gtest.h>
#include "toolkit/surface/WindowSize.h"

using oruvan::WindowSize;

namespace
{
WindowSize::Display display (int x, int y, int w, int h, int userW, int userH, bool isMain = false)
{
    // The user area shares the display's origin, so a case only varies the usable width and
    // height.
    return { { x, y, w, h }, { x, y, userW, userH }, isMain };
}

WindowSize sizeOn (std::vector<WindowSize::Display> displays, juce::Point<float> mouse = { 10.0f, 10.0f })
{
    WindowSize size;
    // The lambda captures copies of the list and the point, so the returned object does not refer
    // to the caller's arguments.
    size.screens = [displays, mouse] { return WindowSize::Screens { displays, mouse }; };
    return size;
}
} // namespace

TEST (WindowSize, WidthRulesForTypicalScreens)
{
    struct Case
    {
        const char* name;
        std::vector<WindowSize::Display> displays;
        WindowSize::Size usable;
        int fit, defaultWidth;
    };
    const Case cases[] {
        // fit = trunc (1180 x 757 / 766); default = 0.7 x 1180 (0.6 x 875 - 118 is too little)
        { "laptop 1440 x 875", { display (0, 0, 1440, 900, 1440, 875, true) }, { 1440, 875 }, 1166, 826 },
        { "1920 x 1080", { display (0, 0, 1920, 1080, 1920, 1080, true) }, { 1920, 1080 }, 1481, 826 },
        { "2560 x 1415", { display (0, 0, 2560, 1440, 2560, 1415, true) }, { 2560, 1415 }, 1997, 1126 },
        // no display: 2360 x 1532, the design size is the default
        { "no display", {}, { 2360, 1532 }, 2178, 1180 },
        // too small for even the smallest window
        { "800 x 500", { display (0, 0, 800, 500, 800, 500, true) }, { 800, 500 }, 590, 826 },
        { "huge", { display (0, 0, 5120, 2880, 5120, 2880, true) }, { 5120, 2880 }, 2360, 1180 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto size = sizeOn (c.displays);
        // `==` is used rather than EXPECT_EQ, and the streamed width and height show the actual
        // size when it fails.
        EXPECT_TRUE (size.usableScreen() == c.usable) << size.usableScreen().width << "x" << size.usableScreen().height;
        EXPECT_EQ (size.fitWidth(), c.fit);
        EXPECT_EQ (size.defaultWidth(), c.defaultWidth);
    }
}

TEST (WindowSize, ClampKeepsTheMinimumEvenOnASmallScreen)
{
    const auto laptop = sizeOn ({ display (0, 0, 1440, 900, 1440, 875, true) });
    // 590 is the smallest width allowed, and 1166 is this laptop's fit width, so requests are held
    // between the two.
    EXPECT_EQ (laptop.clampWidth (300), 590);
    EXPECT_EQ (laptop.clampWidth (590), 590);
    EXPECT_EQ (laptop.clampWidth (1000), 1000);
    EXPECT_EQ (laptop.clampWidth (1400), 1166);

    const auto tiny = sizeOn ({ display (0, 0, 640, 400, 640, 400, true) });
    // A 640 x 400 screen would fit less than 590, yet the fit width stays at the minimum, so
    // clamping gives 590 either way.
    EXPECT_EQ (tiny.fitWidth(), 590);
    EXPECT_EQ (tiny.clampWidth (100), 590);
    EXPECT_EQ (tiny.clampWidth (700), 590);
}

TEST (WindowSize, TheDisplayUnderTheMouseOrTheNearestOne)
{
    const auto left = display (0, 0, 1440, 900, 1440, 875, true);
    const auto right = display (1440, 0, 1920, 1080, 1920, 1040);

    EXPECT_EQ (sizeOn ({ left, right }, { 100.0f, 100.0f }).usableScreen().width, 1440);
    EXPECT_EQ (sizeOn ({ left, right }, { 2000.0f, 100.0f }).usableScreen().width, 1920);
    // The right edge belongs to the next display; a mouse position is rounded first.
    EXPECT_EQ (sizeOn ({ left, right }, { 1439.4f, 100.0f }).usableScreen().width, 1440);
    EXPECT_EQ (sizeOn ({ left, right }, { 1439.6f, 100.0f }).usableScreen().width, 1920);
    // Outside every display: the nearest centre (left's is at (720, 450), right's at (2400, 540)).
    EXPECT_EQ (sizeOn ({ left, right }, { 700.0f, 2000.0f }).usableScreen().width, 1440);
    EXPECT_EQ (sizeOn ({ left, right }, { 2400.0f, -900.0f }).usableScreen().width, 1920);

    // Two displays with their centres equally far: the later one in the list.
    const auto a = display (0, 0, 1000, 800, 1000, 780, true);
    const auto b = display (2000, 0, 1000, 800, 1000, 760);
    const juce::Point<float> between (1500.0f, 400.0f);
    // The two user heights differ only so the test can tell which display was picked.
    EXPECT_EQ (sizeOn ({ a, b }, between).usableScreen().height, 760);
    EXPECT_EQ (sizeOn ({ b, a }, between).usableScreen().height, 780);
}

TEST (WindowSize, HeightKeepsTheDesignAspectAndApplyResizesInPlace)
{
    WindowSize size;
    EXPECT_EQ (size.heightFor (1180), 766);
    // 590 x 766 / 1180 = 383 exactly.
    EXPECT_EQ (size.heightFor (590), 383);
    EXPECT_EQ (size.heightFor (826), 536);   // 536.2
    EXPECT_EQ (size.heightFor (2360), 1532);

    juce::Component editor;
    editor.setBounds (30, 40, 100, 100);
    size.target = &editor;
    // The editor keeps its position at (30, 40), and only its width and height change.
    size.applyWidth (826);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (30, 40, 826, 536));
}

TEST (WindowSize, TheDesktopIsAskedWhenNoScreensAreGiven)
{
    // Headless there may be no display; either way a usable size comes back.
    WindowSize size;
    // With `screens` unset, the size is asked of the real desktop.
    const auto screen = size.usableScreen();
    EXPECT_GT (screen.width, 0);
    EXPECT_GT (screen.height, 0);
    EXPECT_GE (size.fitWidth(), 590);
}
