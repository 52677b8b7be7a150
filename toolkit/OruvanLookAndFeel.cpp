/*
 * Builds the house look-and-feel by applying a table of colours to the framework's stock widgets
 * and overriding how buttons, popup menus, combo boxes and rotary sliders are painted. The Bare
 * constructor only applies the colours. The default constructor also takes a share of a single
 * HouseDefault that is held through a static weak pointer. The first share creates that object,
 * and it installs its own Bare look-and-feel as the desktop default. When the last share goes, the
 * object's destructor closes any open menus. The painting code uses palette values, fixed pixel
 * insets and small helpers for strokes, half-pixel rectangles, circles and arcs.
 */
#include "toolkit/OruvanLookAndFeel.h"
#include "toolkit/Palette.h"
#include "toolkit/ui/Fonts.h"

using namespace oruvan;

namespace
{
// The house colours of the framework's stock pieces, in the order they are set.
constexpr std::pair<int, juce::uint32> houseColours[] {
    { juce::Slider::textBoxTextColourId, palette::accent },
    { juce::Slider::textBoxOutlineColourId, 0x00000000 },
    { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
    { juce::Slider::textBoxHighlightColourId, 0x4CF0A63C },
    { juce::ComboBox::backgroundColourId, 0x00000000 },
    { juce::ComboBox::textColourId, palette::text },
    { juce::ComboBox::outlineColourId, palette::hairline },
    { juce::ComboBox::arrowColourId, palette::textDim },
    { juce::PopupMenu::backgroundColourId, palette::menuBackground },
    { juce::PopupMenu::textColourId, palette::text },
    { juce::PopupMenu::highlightedBackgroundColourId, 0x12FFFFFF },
    { juce::PopupMenu::highlightedTextColourId, 0xFFFFFFFF },
    { juce::PopupMenu::headerTextColourId, palette::textHeader },
    { juce::AlertWindow::backgroundColourId, palette::menuBackground },
    { juce::AlertWindow::textColourId, palette::text },
    { juce::AlertWindow::outlineColourId, palette::hairline },
    { juce::TextButton::textColourOffId, palette::text },
    { juce::TextButton::textColourOnId, palette::accent },
    { juce::Label::textColourId, palette::text },
    { juce::TooltipWindow::backgroundColourId, palette::tooltipFill },
    { juce::TooltipWindow::textColourId, palette::text },
    { juce::TooltipWindow::outlineColourId, palette::hairline },
};

// The framework's default sans-serif face, for the stock pieces that are not the product's own.
juce::Font systemFont (float height) { return juce::Font (height, juce::Font::plain); }

// Curved joins and rounded caps are shared by the knob track, the value arc, the pointer and the
// submenu chevron.
juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Moving in by half a pixel puts a 1-pixel outline on pixel centres, so a 100 x 24 button gives
// (0.5, 0.5, 99, 23). The max keeps a zero-sized component from producing a negative width.
juce::Rectangle<float> insetHalf (int width, int height)
{
    return { 0.5f, 0.5f, (float) std::max (0, width - 1), (float) std::max (0, height - 1) };
}

void fillEllipseAbout (juce::Graphics& g, float cx, float cy, float radius)
{
    // fillEllipse takes a top-left corner and a size, so the centre and radius are converted here.
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width)
{
    juce::Path arc;
    // The angles are the slider's rotary angles in radians. The last argument starts a new
    // subpath, so the arc is not joined to anything else.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, roundStroke (width));
}
} // namespace

// ---- the two forms and the shared default -----------------------------------------------------

OruvanLookAndFeel::OruvanLookAndFeel (Bare)
{
    // Colours are set on this instance only. The desktop default gets them because HouseDefault
    // holds its own Bare instance.
    for (const auto& [id, argb] : houseColours)
        setColour (id, juce::Colour (argb));
}

// Delegating applies the colour table before the shared default is taken.
OruvanLookAndFeel::OruvanLookAndFeel() : OruvanLookAndFeel (Bare {})
{
    // If no default-form instance is alive, this creates and installs a new desktop default.
    house = HouseDefault::get();
}

OruvanLookAndFeel::~OruvanLookAndFeel()
{
    // Releasing the share here, in the body, runs HouseDefault's destructor while this object is
    // still whole, if this was the last share.
    house.reset();
}

std::shared_ptr<OruvanLookAndFeel::HouseDefault> OruvanLookAndFeel::HouseDefault::get()
{
    // A weak pointer keeps the static from holding the default alive. Once every share is gone,
    // lock() fails and the next call builds and installs a new one.
    static std::weak_ptr<HouseDefault> shared;
    if (auto live = shared.lock())
        return live;
    // Token is private to HouseDefault, so only get() can build one and so create an instance.
    auto made = std::make_shared<HouseDefault> (Token {});
    shared = made;
    return made;
}

OruvanLookAndFeel::HouseDefault::HouseDefault (Token)
{
    // houseLookAndFeel is a member and is already constructed when the constructor body hands its
    // address to the desktop.
    juce::Desktop::getInstance().setDefaultLookAndFeel (&houseLookAndFeel);
}

OruvanLookAndFeel::HouseDefault::~HouseDefault()
{
    // A menu still open would otherwise outlive the look-and-feel it draws with. The desktop
    // holds its default weakly and falls back to the framework's own once this one is gone.
    juce::PopupMenu::dismissAllActiveMenus();
}

// ---- buttons ----------------------------------------------------------------------------------

void OruvanLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    // The backgroundColour argument is ignored, and every button uses the same fill whatever
    // colour the caller passes.
    const auto r = insetHalf (button.getWidth(), button.getHeight());
    // The field fill brightened by 0.06 when down and by 0.03 under the mouse.
    g.setColour (juce::Colour (down ? 0xFF2A2E34 : highlighted ? 0xFF24282E : palette::fieldFill));
    g.fillRoundedRectangle (r, 4.0f);
    // A toggled-on button gets an accent outline; otherwise the outline is a hairline.
    g.setColour (juce::Colour (button.getToggleState() ? palette::accent : palette::hairline));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

juce::Font OruvanLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return systemFont (11.0f); }

// ---- popup menus ------------------------------------------------------------------------------

juce::Font OruvanLookAndFeel::getPopupMenuFont() { return ui::sansFont (12.5f); }

// 6 pixels is the inset between the menu's edge and its items.
int OruvanLookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) { return 6; }

void OruvanLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                            const juce::PopupMenu::Options&)
{
    // A vertical gradient, lighter at the top and darker at the bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF22262D), 0.0f, 0.0f,
                                             juce::Colour (0xFF1A1D22), 0.0f, (float) height, false));
    g.fillRect (0, 0, width, height);
    // This is true only for widths of 3 or more, so the 1-pixel highlight line under the top edge
    // always has a width of at least 1.
    if (width - 1 > 1)
    {
        g.setColour (juce::Colour (0x0FFFFFFF));
        g.fillRect (1, 1, width - 2, 1);
    }
    g.setColour (juce::Colour (palette::deepOutline));
    // The outline is drawn last so that it covers the edges of the gradient and the highlight
    // line.
    g.drawRect (0, 0, width, height, 1);
}

void OruvanLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                               const juce::String& sectionName,
                                                               const juce::PopupMenu::Options&)
{
    g.setFont (ui::sansFont (10.5f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // Headers are upper-cased, inset 14 pixels on each side and 4 from the top, and fitted to one
    // line. The max calls keep a very small area from going negative.
    g.drawFittedText (sectionName.toUpperCase(),
                      { area.getX() + 14, area.getY() + 4, std::max (0, area.getWidth() - 28),
                        std::max (0, area.getHeight() - 4) },
                      juce::Justification::centredLeft, 1);
}

void OruvanLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // A separator is a dark line with a faint light line just below it, inset 10 pixels at
        // each end.
        const int y = area.getY() + area.getHeight() / 2;
        const float x1 = (float) area.getX() + 10.0f, x2 = (float) area.getRight() - 10.0f;
        g.setColour (juce::Colour (palette::deepOutline));
        g.drawLine (x1, (float) y, x2, (float) y, 1.0f);
        g.setColour (juce::Colour (0x0FFFFFFF));
        g.drawLine (x1, (float) (y + 1), x2, (float) (y + 1), 1.0f);
        return;
    }

    // The item's rectangle is 4 pixels in from each side and 1 from the top and bottom. The
    // highlight fills it, and the tick, icon and chevron are placed within it.
    const juce::Rectangle<int> r (area.getX() + 4, area.getY() + 1, std::max (0, area.getWidth() - 8),
                                  std::max (0, area.getHeight() - 2));
    const int cy = r.getY() + r.getHeight() / 2;

    if (isActive && isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), 3.0f);
    }

    // An explicit item colour wins. Then inactive items use the inactive grey, highlighted items
    // the highlighted text colour, and the rest the normal text colour.
    const auto colour = textColour != nullptr ? *textColour
                      : ! isActive            ? juce::Colour (palette::textInactive)
                      : isHighlighted         ? findColour (juce::PopupMenu::highlightedTextColourId)
                                              : findColour (juce::PopupMenu::textColourId);
    g.setColour (colour);
    g.setFont (getPopupMenuFont());

    // A ticked item shows an accent dot in place of its icon. The text colour is restored after
    // the dot so the label and chevron use it.
    if (isTicked)
    {
        g.setColour (juce::Colour (palette::accent));
        g.fillEllipse ((float) r.getX() + 9.0f, (float) cy - 3.0f, 6.0f, 6.0f);
        g.setColour (colour);
    }
    else if (icon != nullptr)
    {
        // The icon is centred in a 16-pixel-wide column at the left of the item.
        icon->drawWithin (g, juce::Rectangle<float> ((float) r.getX() + 4.0f, (float) r.getY() + 2.0f, 16.0f,
                                                     (float) r.getHeight() - 4.0f),
                          juce::RectanglePlacement::centred, 1.0f);
    }

    if (hasSubMenu)
    {
        // The chevron points right, 12 pixels from the right edge, and is drawn in the text
        // colour.
        const float ax = (float) (r.getRight() - 12), y = (float) cy;
        juce::Path mark;
        mark.startNewSubPath (ax - 3.0f, y - 4.0f);
        mark.lineTo (ax + 1.0f, y);
        mark.lineTo (ax - 3.0f, y + 4.0f);
        g.strokePath (mark, roundStroke (1.4f));
    }

    // The text starts 28 pixels in, past the tick or icon column, and leaves 46 pixels on the
    // right when there is a chevron, 34 otherwise. A 200-pixel item without a submenu gets 200 - 8
    // - 34 = 158.
    const juce::Rectangle<int> textArea (area.getX() + 28, r.getY(),
                                         std::max (0, area.getWidth() - 8 - (hasSubMenu ? 46 : 34)), r.getHeight());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    // The shortcut is right-aligned in the same area as the label.
    if (shortcutKeyText.isNotEmpty())
        g.drawText (shortcutKeyText, textArea.toFloat(), juce::Justification::centredRight, true);
}

// ---- combo boxes ------------------------------------------------------------------------------

void OruvanLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto r = insetHalf (width, height);
    g.setColour (juce::Colour (palette::fieldFill));
    g.fillRoundedRectangle (r, 4.0f);
    // hasKeyboardFocus (true) also counts a focused child, such as the editable label.
    g.setColour (juce::Colour (box.hasKeyboardFocus (true) ? palette::accentDark : palette::hairline));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    // The arrow sits 13 pixels from the right edge, just above the middle.
    const float ax = (float) width - 13.0f, ay = (float) height * 0.5f - 1.0f;
    juce::Path arrow;
    arrow.addTriangle (ax - 3.5f, ay - 1.5f, ax + 3.5f, ay - 1.5f, ax, ay + 3.0f);
    g.setColour (juce::Colour (palette::textDim));
    g.fillPath (arrow);
}

juce::Font OruvanLookAndFeel::getComboBoxFont (juce::ComboBox&) { return systemFont (12.0f); }

void OruvanLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label starts 8 pixels in and ends 16 pixels before the right edge, leaving room for the
    // arrow.
    label.setBounds (8, 1, box.getWidth() - 24, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

// ---- sliders ----------------------------------------------------------------------------------

void OruvanLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float start, float end, juce::Slider& slider)
{
    const juce::Rectangle<float> area ((float) x + 4.0f, (float) y + 4.0f, (float) std::max (0, width - 8),
                                       (float) std::max (0, height - 8));
    const float cx = area.getCentreX(), cy = area.getCentreY();
    // R is half the shorter side of the inset area, and the knob body r1 sits 5 pixels inside it.
    // A 60 x 60 slider gives an area of 52, R = 26, r1 = 21, r2 = 19.5 and a track width of 2.6.
    const float R = 0.5f * std::min (area.getWidth(), area.getHeight());
    const float r1 = R - 5.0f;

    g.setColour (juce::Colour (0x59000000));
    // The shadow is the body's circle moved down by a tenth of its radius.
    fillEllipseAbout (g, cx, cy + 0.1f * r1, r1);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A424C), cx, cy - r1, juce::Colour (0xFF15181D), cx,
                                             cy + r1, false));
    fillEllipseAbout (g, cx, cy, r1);

    // The inner face is inset by at least 1.5 pixels, so a thin rim stays visible on small knobs.
    const float r2 = r1 - std::max (1.5f, 0.06f * r1);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2C323B), cx, cy - r2, juce::Colour (0xFF1F242B), cx,
                                             cy + r2, false));
    fillEllipseAbout (g, cx, cy, r2);

    const float track = std::max (2.2f, 0.1f * R);
    g.setColour (juce::Colour (palette::hairline));
    strokeArc (g, cx, cy, R - 1.0f, start, end, track);

    // isEnabled() is false when any parent is disabled.
    const bool enabled = slider.isEnabled();
    const bool hot = enabled && slider.isMouseOverOrDragging();
    // sliderPos runs from 0 to 1, so the angle is a linear blend from the start angle to the end
    // angle.
    const float angle = start + sliderPos * (end - start);
    const auto& properties = slider.getProperties();
    // When both keys are present, "bipolar" wins.
    const float origin = properties.contains ("bipolar")    ? 0.5f * (start + end)
                       : properties.contains ("inverseArc") ? end
                                                            : start;
    // When the value sits within 0.01 radians of the origin, no arc is drawn, so no lone cap dot
    // appears.
    if (std::abs (angle - origin) > 0.01f)
    {
        g.setColour (juce::Colour (! enabled ? palette::accentDark : hot ? palette::accentHover : palette::accent));
        // min and max put the arc's ends in increasing order for values on either side of the
        // origin.
        strokeArc (g, cx, cy, R - 1.0f, std::min (angle, origin), std::max (angle, origin), track);
    }

    // Angles are measured clockwise from the top, so x follows the sine and y follows the negated
    // cosine. The pointer runs from 52% to 80% of the body radius.
    const float s = std::sin (angle), c = std::cos (angle);
    g.setColour (juce::Colour (hot ? 0xFFFFFFFF : 0xFFD7DBE1));
    juce::Path pointer;
    pointer.startNewSubPath (cx + 0.52f * r1 * s, cy - 0.52f * r1 * c);
    pointer.lineTo (cx + 0.8f * r1 * s, cy - 0.8f * r1 * c);
    g.strokePath (pointer, roundStroke (std::max (2.5f, 0.11f * R)));
}

juce::Label* OruvanLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the label, and it is then restyled: transparent at rest, with a dark
    // field and a dark accent outline while it is being edited.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (systemFont (12.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    label->setColour (juce::Label::textColourId, juce::Colour (palette::accent));
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (palette::editingFill));
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (palette::accentDark));
    label->setColour (juce::Label::textWhenEditingColourId, juce::Colour (palette::text));
    label->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x4CF0A63C));
    label->setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (palette::text));
    return label;
}
