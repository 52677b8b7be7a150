/*
 * Tests for the look-and-feel: the colours it sets, how editor instances share one house default
 * installed on the desktop, the fonts and sizes it gives stock components, and how it paints
 * menus, buttons, combo boxes and rotary sliders. Bare instances are built with a tag type so they
 * never touch the desktop default, which keeps the painting tests independent of the sharing
 * rules. Painting is checked either by sampling pixels with a per-channel tolerance, because
 * gradients and antialiasing round, or by comparing whole images with goldens. Tests that open
 * real popup menus use a headless display and a parent component, pump pending messages, and
 * dismiss menus before their look-and-feel is destroyed.
 */
#include <gtest/gtest.h>
#include "tests/support/MessageLoop.h"
#include "tests/support/PaintFixture.h"
#include "tests/support/ScopedDisplay.h"
#include "toolkit/OruvanLookAndFeel.h"
#include "toolkit/ui/Fonts.h"

using velto::test::paintImage;
using velto::test::pixelAt;

namespace
{
bool houseIsDesktopDefault()
{
    // True when the desktop default is any instance of this look-and-feel, not just a particular
    // one.
    return dynamic_cast<OruvanLookAndFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel()) != nullptr;
}

// Channels within a step or two: gradients and antialiasing round.
::testing::AssertionResult near (juce::Colour actual, juce::uint32 expected, int tolerance = 2)
{
    // Each of the four channels is compared separately, so one channel off by more than the
    // tolerance fails; the failure message names both colours.
    const juce::Colour e (expected);
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (d (actual.getAlpha(), e.getAlpha()) <= tolerance && d (actual.getRed(), e.getRed()) <= tolerance
        && d (actual.getGreen(), e.getGreen()) <= tolerance && d (actual.getBlue(), e.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString() << " is not " << e.toString();
}

// A menu item of the given size painted over the menu's own background.
juce::Image menuItem (OruvanLookAndFeel& lf, int width, int height, bool separator, bool active, bool highlighted,
                      bool ticked, bool subMenu, const juce::String& text)
{
    // The item fills the whole image and is drawn over the menu background with no shortcut, icon
    // or text colour, so untouched pixels read 0xFF1D2127.
    return paintImage (width, height, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xFF1D2127));
        lf.drawPopupMenuItem (g, { 0, 0, width, height }, separator, active, highlighted, ticked, subMenu, text, {},
                              nullptr, nullptr);
    });
}

struct RotaryCase
{
    const char* name;
    bool bipolar, inverseArc;
    float onArc, offArc;   // angles (radians) expected inside and outside the value arc
};
} // namespace

TEST (OruvanLookAndFeel, SetsTheTwentyTwoHouseColours)
{
    const std::pair<int, juce::uint32> table[] {
        { 0x1001400, 0xFFF0A63C }, { 0x1001700, 0x00000000 }, { 0x1001500, 0x00000000 }, { 0x1001600, 0x4CF0A63C },
        { 0x1000b00, 0x00000000 }, { 0x1000a00, 0xFFC9CED6 }, { 0x1000c00, 0xFF2E343C }, { 0x1000e00, 0xFF6D7683 },
        { 0x1000700, 0xFF1D2127 }, { 0x1000600, 0xFFC9CED6 }, { 0x1000900, 0x12FFFFFF }, { 0x1000800, 0xFFFFFFFF },
        { 0x1000601, 0xFFAEB5BF }, { 0x1001800, 0xFF1D2127 }, { 0x1001810, 0xFFC9CED6 }, { 0x1001820, 0xFF2E343C },
        { 0x1000102, 0xFFC9CED6 }, { 0x1000103, 0xFFF0A63C }, { 0x1000281, 0xFFC9CED6 }, { 0x1001b00, 0xFF262B32 },
        { 0x1001c00, 0xFFC9CED6 }, { 0x1001c10, 0xFF2E343C },
    };
    // The Bare tag builds an instance that does not install itself as the desktop default.
    OruvanLookAndFeel bare { OruvanLookAndFeel::Bare {} };
    for (const auto& [id, argb] : table)
    {
        SCOPED_TRACE (juce::String::toHexString (id));
        // Each id must be set on the instance itself, not fall back to a default, and must carry
        // exactly this colour.
        EXPECT_TRUE (bare.isColourSpecified (id));
        EXPECT_EQ (bare.findColour (id).getARGB(), argb);
    }
    // The framework's own identifiers are the ones meant.
    EXPECT_EQ (bare.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x12FFFFFFu);
    EXPECT_EQ (bare.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xFF262B32u);
}

TEST (OruvanLookAndFeel, EditorsShareOneHouseDefaultUntilTheLastGoes)
{
    auto* frameworkDefault = &juce::Desktop::getInstance().getDefaultLookAndFeel();
    // Precondition: no house default from an earlier test may still be installed, or the counting
    // below goes wrong.
    ASSERT_FALSE (houseIsDesktopDefault());
    {
        // A Bare instance leaves the framework's own desktop default in place.
        OruvanLookAndFeel bare { OruvanLookAndFeel::Bare {} };
        EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), frameworkDefault);
    }

    auto first = std::make_unique<OruvanLookAndFeel>();
    ASSERT_TRUE (houseIsDesktopDefault());
    auto* house = &juce::Desktop::getInstance().getDefaultLookAndFeel();
    EXPECT_NE (house, first.get());   // the default is the shared instance, not an editor's own
    EXPECT_EQ (house->findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xFF1D2127u);

    auto second = std::make_unique<OruvanLookAndFeel>();
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), house);
    // While any editor holds the shared instance, get() returns that same instance every time.
    EXPECT_EQ (OruvanLookAndFeel::HouseDefault::get().get(), OruvanLookAndFeel::HouseDefault::get().get());

    // Resetting one of two editors keeps the house default; only resetting the last one restores
    // the framework's default.
    first.reset();
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), house);
    second.reset();
    EXPECT_FALSE (houseIsDesktopDefault());
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), frameworkDefault);

    // A later editor installs a fresh one.
    OruvanLookAndFeel third;
    EXPECT_TRUE (houseIsDesktopDefault());
}

TEST (OruvanLookAndFeel, TheLastEditorClosesAMenuStillOpenBeforeItsLookGoes)
{
    // A menu inside a parent component needs no native window, so it opens headless too.
    velto::test::ScopedDisplay display;
    juce::Component window;
    window.setBounds (0, 0, 400, 300);
    window.setVisible (true);
    // Two editors are used so the test can show that removing one leaves the menu open.
    auto first = std::make_unique<OruvanLookAndFeel>();
    auto second = std::make_unique<OruvanLookAndFeel>();

    juce::PopupMenu menu;
    menu.addItem (1, "Init (Neutral)");
    menu.addItem (2, "Modern Pop Vocal");
    int result = -1;
    // The callback records the chosen id; -1 means it has not run yet.
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&window).withTargetScreenArea ({ 10, 10, 50, 20 }),
                        [&] (int chosen) { result = chosen; });
    // Showing is asynchronous: the menu window becomes a child only after pending messages run.
    velto::test::dispatchPendingMessages();
    ASSERT_EQ (window.getNumChildComponents(), 1);
    auto* menuWindow = window.getChildComponent (0);
    // The menu window draws with the house look, which is why it must close before that look is
    // destroyed.
    EXPECT_TRUE (dynamic_cast<OruvanLookAndFeel*> (&menuWindow->getLookAndFeel()) != nullptr);

    first.reset();   // another editor still open: the menu stays
    velto::test::dispatchPendingMessages();
    EXPECT_EQ (window.getNumChildComponents(), 1);
    EXPECT_EQ (result, -1);

    second.reset();
    velto::test::dispatchPendingMessages();
    // Removing the last editor dismisses the menu: the window is gone and the callback has run
    // with 0.
    EXPECT_EQ (window.getNumChildComponents(), 0);
    EXPECT_EQ (result, 0);   // dismissed, nothing chosen
    EXPECT_FALSE (houseIsDesktopDefault());
}

TEST (OruvanLookAndFeel, FontsOfTheStockPieces)
{
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    const auto menu = lf.getPopupMenuFont();
    // The popup font uses the same typeface and height as the toolkit's sans font at 12.5.
    EXPECT_EQ (menu.getTypefacePtr(), oruvan::ui::sansFont (12.5f).getTypefacePtr());
    EXPECT_FLOAT_EQ (menu.getHeight(), oruvan::ui::sansFont (12.5f).getHeight());

    juce::ComboBox box;
    juce::TextButton button;
    // The framework's default sans face, not the embedded ones.
    EXPECT_EQ (lf.getComboBoxFont (box).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 12.0f);
    // A 40-unit-high text button gets an 11-high font; the popup border is 6 units.
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 40).getHeight(), 11.0f);
    EXPECT_EQ (lf.getPopupMenuBorderSizeWithOptions (juce::PopupMenu::Options()), 6);

    box.setBounds (0, 0, 120, 24);
    juce::Label label;
    lf.positionComboBoxText (box, label);
    // On a 120 × 24 box, the label is inset 8 from the left and 1 from top and bottom and is 96
    // wide, leaving 16 units at the right.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 1, 96, 22));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.0f);
}

TEST (OruvanLookAndFeel, SliderTextBoxIsAccentTextOnNothing)
{
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    juce::Slider slider;
    std::unique_ptr<juce::Label> label (lf.createSliderTextBox (slider));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 12.0f);
    // Idle, the background and outline are transparent and the text uses the accent colour;
    // editing switches to separate field, outline and text colours.
    const std::pair<int, juce::uint32> colours[] {
        { juce::Label::backgroundColourId, 0x00000000 },          { juce::Label::outlineColourId, 0x00000000 },
        { juce::Label::textColourId, 0xFFF0A63C },                { juce::Label::backgroundWhenEditingColourId, 0xFF101317 },
        { juce::Label::outlineWhenEditingColourId, 0xFFA97728 },  { juce::Label::textWhenEditingColourId, 0xFFC9CED6 },
        { juce::TextEditor::highlightColourId, 0x4CF0A63C },      { juce::TextEditor::highlightedTextColourId, 0xFFC9CED6 },
    };
    for (const auto& [id, argb] : colours)
    {
        SCOPED_TRACE (juce::String::toHexString (id));
        EXPECT_EQ (label->findColour (id).getARGB(), argb);
    }
}

TEST (OruvanLookAndFeel, PopupItemsHighlightTickAndSeparate)
{
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    const int w = 200, h = 24;
    const auto plain = menuItem (lf, w, h, false, true, false, false, false, "");
    const auto highlighted = menuItem (lf, w, h, false, true, true, false, false, "");
    const auto inactive = menuItem (lf, w, h, false, false, true, false, false, "");
    const auto ticked = menuItem (lf, w, h, false, true, false, true, false, "");
    const auto separator = menuItem (lf, w, h, true, true, false, false, false, "Ignored");

    // The highlight: 0x12FFFFFF over the menu inside (4, 1, w - 8, h - 2); an inactive item gets none.
    const auto lit = juce::Colour (0xFF1D2127).overlaidWith (juce::Colour (0x12FFFFFF)).getARGB();
    EXPECT_TRUE (near (pixelAt (highlighted, 100, 12), lit));
    // x = 2 lies left of the highlight, which starts 4 units in.
    EXPECT_TRUE (near (pixelAt (highlighted, 2, 12), 0xFF1D2127));
    // An inactive item paints the same as a plain one, even when highlighted.
    EXPECT_EQ (pixelAt (inactive, 100, 12), pixelAt (plain, 100, 12));
    EXPECT_TRUE (near (pixelAt (plain, 100, 12), 0xFF1D2127));

    // A ticked item: an accent dot of diameter 6 at (r.x + 9, cy - 3), r.x = 4, cy = 12.
    EXPECT_TRUE (near (pixelAt (ticked, 16, 12), 0xFFF0A63C, 4));
    // x = 24 is past the dot's right edge at 19.
    EXPECT_TRUE (near (pixelAt (ticked, 24, 12), 0xFF1D2127));

    // A separator: a deep line centred on y = h / 2 and a faint light one centred a unit lower,
    // 10 units in from each side; each straddles two rows.
    const auto brightness = [&] (int x, int y) { return pixelAt (separator, x, y).getPerceivedBrightness(); };
    const float menu = juce::Colour (0xFF1D2127).getPerceivedBrightness();
    // Row 11 holds only the deep line, so it is darker than the menu. Row 13 holds only the light
    // line, so it is brighter. Row 12 mixes both, so it is lighter than row 11.
    EXPECT_LT (brightness (100, 11), menu - 0.02f);
    EXPECT_GT (brightness (100, 13), menu + 0.005f);
    EXPECT_LT (brightness (100, 11), brightness (100, 12));
    // x = 5 and x = 195 fall inside the 10-unit insets, where no line is drawn.
    EXPECT_TRUE (near (pixelAt (separator, 5, 11), 0xFF1D2127));
    EXPECT_TRUE (near (pixelAt (separator, 195, 11), 0xFF1D2127));
    EXPECT_TRUE (near (pixelAt (separator, 100, 6), 0xFF1D2127));   // no text
}

TEST (OruvanLookAndFeel, PopupTextColourAndTheTextWidthLimit)
{
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    // Text starts at x = 28; count bright pixels and take the brightest colour found.
    const auto brightest = [] (const juce::Image& image)
    {
        // Starting from the background means an image with no text returns exactly the background
        // colour.
        juce::Colour best (0xFF1D2127);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = image.getPixelAt (x, y);
        return best;
    };
    // Plain text is light grey, highlighted text is white, and inactive text is a dimmer grey.
    EXPECT_TRUE (near (brightest (menuItem (lf, 200, 24, false, true, false, false, false, "HHHH")), 0xFFC9CED6, 3));
    EXPECT_TRUE (near (brightest (menuItem (lf, 200, 24, false, true, true, false, false, "HHHH")), 0xFFFFFFFF, 3));
    EXPECT_TRUE (near (brightest (menuItem (lf, 200, 24, false, false, true, false, false, "HHHH")), 0xFF98A1AD, 3));

    // 42 units wide (54 with a sub-menu mark) leaves the text no room.
    const auto none = juce::Colour (0xFF1D2127);
    // At 42 units wide nothing is drawn; 60 leaves room for at least some text.
    EXPECT_EQ (brightest (menuItem (lf, 42, 24, false, true, false, false, false, "HHHH")), none);
    EXPECT_NE (brightest (menuItem (lf, 60, 24, false, true, false, false, false, "HHHH")), none);
    const auto narrowWithMark = menuItem (lf, 54, 24, false, true, false, false, true, "HHHH");
    for (int x = 0; x < 30; ++x)   // the mark sits at the right; nothing at the text's place
        for (int y = 0; y < 24; ++y)
            ASSERT_EQ (pixelAt (narrowWithMark, x, y), none) << x << "," << y;
}

TEST (OruvanLookAndFeel, MenuBackgroundWithTopHighlightAndOutline)
{
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    const auto paintMenu = [&] (int w, int h)
    {
        return paintImage (w, h, [&] (juce::Graphics& g)
                           { lf.drawPopupMenuBackgroundWithOptions (g, w, h, juce::PopupMenu::Options()); });
    };
    const auto menu = paintMenu (100, 200);
    // The outermost column on both sides is the dark outline.
    EXPECT_TRUE (near (pixelAt (menu, 0, 100), 0xFF0A0C0F));
    EXPECT_TRUE (near (pixelAt (menu, 99, 100), 0xFF0A0C0F));
    // Inside, the fill runs from a lighter shade near the top to a darker one near the bottom.
    EXPECT_TRUE (near (pixelAt (menu, 50, 2), 0xFF22262D, 3));
    EXPECT_TRUE (near (pixelAt (menu, 50, 197), 0xFF1A1D22, 3));
    // Row 1 is brighter than row 2, which shows a highlight line along the top edge.
    EXPECT_GT (pixelAt (menu, 50, 1).getPerceivedBrightness(), pixelAt (menu, 50, 2).getPerceivedBrightness());
    // Two units wide: no room for the highlight; the pixels are the outline only.
    const auto narrow = paintMenu (2, 10);
    EXPECT_TRUE (near (pixelAt (narrow, 0, 1), 0xFF0A0C0F));
    EXPECT_TRUE (near (pixelAt (narrow, 1, 1), 0xFF0A0C0F));
}

TEST (OruvanLookAndFeel, RotaryValueArcStartsAtItsOrigin)
{
    // A 100 x 100 slider: R = 46 about (50, 50), arcs at radius 45, angles from -2.5 to 2.5,
    // value 0.75 at angle 1.25.
    const RotaryCase cases[] {
        { "from the start", false, false, -2.0f, 2.0f },
        { "bipolar", true, false, 0.6f, -0.6f },
        { "inverse", false, true, 2.0f, 0.6f },
        { "both: bipolar wins", true, true, 0.6f, 2.0f },
    };
    // The value angle is -2.5 + 0.75 × 5 = 1.25. From the start, the arc spans -2.5..1.25;
    // bipolar, it spans 0..1.25; inverse, it spans 1.25..2.5; with both keys set, the bipolar span
    // is drawn.
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lf);
        slider.setRotaryParameters (-2.5f, 2.5f, true);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.75);
        slider.setBounds (0, 0, 100, 100);
        if (c.bipolar)
            slider.getProperties().set ("bipolar", false);   // only the key's presence counts
        if (c.inverseArc)
            slider.getProperties().set ("inverseArc", 0);
        const auto image = velto::test::paintComponent (slider);
        const auto at = [&] (float angle)
        {
            // Subtracting 0.5 before rounding picks the pixel that contains the geometric point,
            // because pixel centres sit at half-units.
            return pixelAt (image, juce::roundToInt (50.0f + 45.0f * std::sin (angle) - 0.5f),
                            juce::roundToInt (50.0f - 45.0f * std::cos (angle) - 0.5f));
        };
        EXPECT_TRUE (near (at (c.onArc), 0xFFF0A63C, 6));
        // Off the arc, the track colour shows.
        EXPECT_TRUE (near (at (c.offArc), 0xFF2E343C, 6));

        // Disabling does not change an image that is already painted; only a fresh paint shows the
        // dimmed arc colour.
        slider.setEnabled (false);
        EXPECT_TRUE (near (at (c.onArc), 0xFFF0A63C, 6));   // the old image
        const auto disabled = velto::test::paintComponent (slider);
        EXPECT_TRUE (near (pixelAt (disabled, juce::roundToInt (50.0f + 45.0f * std::sin (c.onArc) - 0.5f),
                                    juce::roundToInt (50.0f - 45.0f * std::cos (c.onArc) - 0.5f)), 0xFFA97728, 6));
        // Clears the slider's reference to the look-and-feel before the slider is destroyed at the
        // end of the iteration.
        slider.setLookAndFeel (nullptr);
    }
}

TEST (OruvanLookAndFeel, ButtonShowsToggleByOutlineAndDownOverHighlight)
{
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    juce::TextButton button;
    button.setBounds (0, 0, 60, 24);
    const auto paintButton = [&] (bool highlighted, bool down)
    {
        return paintImage (60, 24, [&] (juce::Graphics& g)
        {
            // The red passed as the background colour never appears in the pixels checked; the
            // fill follows the button's state.
            lf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        });
    };
    // The centre fill gets a step lighter for normal, hovered and pressed; with zero tolerance,
    // these shades are exact.
    EXPECT_TRUE (near (pixelAt (paintButton (false, false), 30, 12), 0xFF1E2228, 0));
    EXPECT_TRUE (near (pixelAt (paintButton (true, false), 30, 12), 0xFF24282E, 0));
    EXPECT_TRUE (near (pixelAt (paintButton (true, true), 30, 12), 0xFF2A2E34, 0));
    // The top row is the outline; toggling on turns it to the accent while the fill stays the
    // same.
    EXPECT_TRUE (near (pixelAt (paintButton (false, false), 30, 0), 0xFF2E343C, 1));
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (pixelAt (paintButton (false, false), 30, 0), 0xFFF0A63C, 1));
    EXPECT_TRUE (near (pixelAt (paintButton (false, false), 30, 12), 0xFF1E2228, 0));
}

TEST (OruvanLookAndFeel, ComboBoxFieldOutlineAndArrow)
{
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    juce::ComboBox box;
    box.setBounds (0, 0, 120, 24);
    const auto image = paintImage (120, 24, [&] (juce::Graphics& g)
    {
        lf.drawComboBox (g, 120, 24, false, 0, 0, 120, 24, box);
    });
    // Checks the flat field fill, the outline on the top row, and the arrow's grey at a point
    // inside it, with a wider tolerance there for the arrow's antialiased edges.
    EXPECT_TRUE (near (pixelAt (image, 40, 12), 0xFF1E2228, 0));
    EXPECT_TRUE (near (pixelAt (image, 40, 0), 0xFF2E343C, 1));
    EXPECT_TRUE (near (pixelAt (image, 107, 10), 0xFF6D7683, 8));   // inside the arrow at (107, 11)
}

TEST (OruvanLookAndFeel, APopupMenuLooksTheHouseWay)
{
    // A menu laid out as the framework lays one out: the border, a section header, items of the
    // framework's ideal height, a separator.
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    const juce::PopupMenu::Options options;
    struct Item { const char* text; bool separator, active, highlighted, ticked, subMenu; const char* shortcut; };
    const Item items[] {
        { "Init (Neutral)", false, true, false, true, false, "" },
        { "Modern Pop Vocal", false, true, true, false, false, "" },
        { "Warm & Intimate", false, true, false, false, false, "" },
        { "", true, true, false, false, false, "" },
        { "Bright & Present", false, false, false, false, false, "" },
        { "Save current size as default", false, true, false, false, false, "Ctrl+S" },
        { "Factory", false, true, false, false, true, "" },
    };
    // Heights come from the look-and-feel's own ideal sizes, so the image matches what the
    // framework would lay out.
    const int width = 280, border = lf.getPopupMenuBorderSizeWithOptions (options);
    int itemHeight = 0, separatorHeight = 0, ignoredWidth = 0;
    lf.getIdealPopupMenuItemSize ("Modern Pop Vocal", false, -1, ignoredWidth, itemHeight);
    lf.getIdealPopupMenuItemSize ("", true, -1, ignoredWidth, separatorHeight);
    const int headerHeight = itemHeight;
    // The total height is the border above and below, one header, and each item or separator.
    int height = 2 * border + headerHeight;
    for (const auto& item : items)
        height += item.separator ? separatorHeight : itemHeight;

    const auto image = paintImage (width, height, [&] (juce::Graphics& g)
    {
        lf.drawPopupMenuBackgroundWithOptions (g, width, height, options);
        int y = border;
        // The header spans the full width; items are inset by the border on each side.
        lf.drawPopupMenuSectionHeaderWithOptions (g, { 0, y, width, headerHeight }, "Presets", options);
        y += headerHeight;
        for (const auto& item : items)
        {
            const int h = item.separator ? separatorHeight : itemHeight;
            lf.drawPopupMenuItem (g, { border, y, width - 2 * border, h }, item.separator, item.active,
                                  item.highlighted, item.ticked, item.subMenu, item.text,
                                  juce::String (juce::CharPointer_UTF8 (item.shortcut)), nullptr, nullptr);
            y += h;
        }
    });
    EXPECT_TRUE (velto::test::matchesGolden (image, "toolkit/popup-menu"));
}

TEST (OruvanLookAndFeel, RotaryAtItsOriginHasNoValueArcButAPointer)
{
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setRotaryParameters (-2.5f, 2.5f, true);
    slider.setRange (0.0, 1.0);
    // 0.001 maps to -2.5 + 0.001 × 5 = -2.495 rad, so the value sits at the start.
    slider.setValue (0.001);   // within 0.01 rad of the start
    slider.setBounds (0, 0, 100, 100);
    const auto polar = [] (float radius, float angle)
    {
        return juce::Point<int> (juce::roundToInt (50.0f + radius * std::sin (angle) - 0.5f),
                                 juce::roundToInt (50.0f - radius * std::cos (angle) - 0.5f));
    };
    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        slider.setEnabled (enabled);
        const auto image = velto::test::paintComponent (slider);
        // -2.4 rad lies just past the value angle, where an arc would be drawn; it shows the track
        // colour.
        const auto track = polar (45.0f, -2.4f);
        EXPECT_TRUE (near (pixelAt (image, track.x, track.y), 0xFF2E343C, 6));
        // The pointer from 0.52 to 0.8 of the body radius (41) along the value angle.
        const auto pointer = polar (0.66f * 41.0f, -2.5f);
        // The pointer has the same colour whether the slider is enabled or disabled.
        EXPECT_TRUE (near (pixelAt (image, pointer.x, pointer.y), 0xFFD7DBE1, 6));
    }
    slider.setLookAndFeel (nullptr);
}

TEST (OruvanLookAndFeel, PopupIconIsFittedIntoItsBoxUnlessTheItemIsTicked)
{
    OruvanLookAndFeel lf { OruvanLookAndFeel::Bare {} };
    juce::DrawablePath icon;
    // A 100 × 100 red square, so fitting must shrink it into the box.
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
    icon.setPath (square);
    icon.setFill (juce::Colours::red);
    const auto paintItem = [&] (bool ticked)
    {
        return paintImage (200, 24, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (0xFF1D2127));
            lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, ticked, false, {}, {}, &icon, nullptr);
        });
    };
    // The box is (8, 3, 16, 18): the square becomes 16 x 16, centred, from (8, 4) to (24, 20).
    const auto withIcon = paintItem (false);
    const auto red = juce::Colours::red.getARGB();
    EXPECT_TRUE (near (pixelAt (withIcon, 8, 4), red, 0));
    EXPECT_TRUE (near (pixelAt (withIcon, 23, 19), red, 0));
    // x = 24 and rows 3 and 20 lie just outside the fitted square.
    EXPECT_TRUE (near (pixelAt (withIcon, 24, 12), 0xFF1D2127, 0));
    EXPECT_TRUE (near (pixelAt (withIcon, 16, 3), 0xFF1D2127, 0));
    EXPECT_TRUE (near (pixelAt (withIcon, 16, 20), 0xFF1D2127, 0));

    const auto ticked = paintItem (true);
    // A ticked item draws the accent dot instead of the icon, so the icon's corner stays
    // background.
    EXPECT_TRUE (near (pixelAt (ticked, 8, 4), 0xFF1D2127, 0));
    EXPECT_TRUE (near (pixelAt (ticked, 16, 12), 0xFFF0A63C, 4));
}

TEST (OruvanLookAndFeel, TheFrameworksMenuWindowWearsTheHouseLook)
{
    // The framework lays the menu out (sizes, border, header, separator, sub-menu) and takes the
    // look-and-feel it draws with from the desktop default when the menu has none of its own:
    // while an editor lives, that is the house default.
    velto::test::ScopedDisplay display;
    OruvanLookAndFeel editorLook;
    juce::Component window;
    window.setBounds (0, 0, 400, 300);
    window.setVisible (true);

    juce::PopupMenu factory;
    factory.addItem (10, "Modern Pop Vocal");
    juce::PopupMenu menu;
    // A header, a ticked item, an inactive item, a separator and a sub-menu put every painting
    // path into one window.
    menu.addSectionHeader ("Presets");
    menu.addItem (1, "Init (Neutral)", true, true);
    menu.addItem (2, "Warm & Intimate");
    menu.addItem (3, "Bright & Present", false);
    menu.addSeparator();
    menu.addSubMenu ("Factory", factory);
    menu.addItem (4, "Save current size as default");
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&window).withTargetScreenArea ({ 20, 20, 1, 1 }));
    velto::test::dispatchPendingMessages();
    ASSERT_EQ (window.getNumChildComponents(), 1);
    auto* menuWindow = window.getChildComponent (0);
    EXPECT_EQ (&menuWindow->getLookAndFeel(), &juce::Desktop::getInstance().getDefaultLookAndFeel());
    EXPECT_TRUE (houseIsDesktopDefault());

    // The image is captured before the menu is dismissed, and the dismissal's messages run before
    // the golden comparison, so the menu window is gone before the look and the parent go out of
    // scope.
    const auto image = velto::test::paintComponent (*menuWindow);
    juce::PopupMenu::dismissAllActiveMenus();
    velto::test::dispatchPendingMessages();
    EXPECT_TRUE (velto::test::matchesGolden (image, "toolkit/popup-menu-window"));
}
