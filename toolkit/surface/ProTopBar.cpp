/*
 * Lays out and paints the header strip and turns its button clicks into the public callbacks.
 * resized picks one of two layouts from the component width and the measured title and subtitle
 * widths. It stores logoX, titleX, showSubtitle, showMaker and presetArea. paint reads only those
 * stored values and the buttons' bounds, so it relies on resized having run. BarButton draws
 * itself according to its Kind. The arrows and the preset name are plain mono text. Power shows a
 * dot that lights with the toggle state. A, B and help are tracked labels, and a selected compare
 * button gets an underline.
 */
#include "toolkit/surface/ProTopBar.h"

#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace oruvan::surface
{
using oruvan::ui::drawTracked;
using oruvan::ui::monoFont;
using oruvan::ui::sansFont;
using oruvan::ui::trackedWidth;

const juce::String ProTopBar::makerName { "ORUVAN DSP" };

namespace
{
constexpr float titleSize = 18.0f, titleTracking = 5.4f;
constexpr float subtitleSize = 9.0f, subtitleTracking = 1.6f;
constexpr float makerSize = 11.8f, makerTracking = 3.2f;
constexpr float buttonTextSize = 9.0f, buttonTracking = 1.4f;
// Every button spans y 14 to 42, the same band in which paint draws the mark, the title, the
// subtitle and the maker's name.
constexpr int buttonY = 14, buttonHeight = 28;

const juce::Colour accent (0xFFF0A63C), mainText (0xFFC9CED6), dimText (0xFF6D7683);

// The framework's integer rounding: halves to even.
int rounded (float v) { return juce::roundToInt (v); }
} // namespace

ProTopBar::BarButton::BarButton (const juce::String& text, Kind k) : juce::Button (text), kind (k)
{
    setButtonText (text);
}

void ProTopBar::BarButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Only the power button toggles on click. For the other kinds the toggle state is whatever the
    // owner last set.
    const bool on = getToggleState();
    const auto text = getButtonText();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> b (0.0f, 0.0f, w, h);

    switch (kind)
    {
        case Kind::arrow:
        case Kind::preset:
            // The arrows brighten under the mouse only; the preset name never changes colour.
            g.setColour (kind == Kind::preset || highlighted ? mainText : dimText);
            g.setFont (monoFont (kind == Kind::preset ? 12.0f : 15.0f));
            g.drawText (text, b, juce::Justification::centred, true);
            break;

        case Kind::power:
        {
            // Power text takes the accent while on. When off, it brightens under the mouse.
            const auto textColour = on ? accent : (highlighted ? mainText : dimText);
            if (on)
            {
                g.setColour (juce::Colour (0x40F0A63C));
                // An 11-pixel glow sits behind the 6-pixel dot. Both are centred at x 9.5 (4 + 5.5
                // and 6.5 + 3) and at half the height.
                g.fillEllipse (4.0f, h / 2.0f - 5.5f, 11.0f, 11.0f);
            }
            g.setColour (on ? accent : juce::Colour (0xFF3B434E));
            g.fillEllipse (6.5f, h / 2.0f - 3.0f, 6.0f, 6.0f);
            g.setColour (textColour);
            g.setFont (sansFont (buttonTextSize));
            // The label sits right-aligned in the space right of the dot, with the width clamped
            // at zero on a very narrow button.
            drawTracked (g, text, { 16.0f, 0.0f, juce::jmax (0.0f, w - 16.0f), h }, juce::Justification::centredRight, buttonTracking);
            break;
        }

        case Kind::compare:
        case Kind::help:
        // default also catches any Kind value the switch does not list.
        default:
        {
            // Only a compare button shows selection, so help's toggle state is ignored.
            const bool selected = kind == Kind::compare && on;
            g.setColour (selected ? accent : (highlighted || down ? mainText : dimText));
            g.setFont (sansFont (buttonTextSize));
            drawTracked (g, text, b, juce::Justification::centred, buttonTracking);
            if (selected)
            {
                g.setColour (accent);
                // The underline is 12 px wide, centred, and 1.5 px above the bottom edge.
                g.drawLine (w / 2.0f - 6.0f, h - 1.5f, w / 2.0f + 6.0f, h - 1.5f, 1.5f);
            }
            break;
        }
    }
}

ProTopBar::ProTopBar (juce::String titleText, juce::String subtitleText)
    : title (std::move (titleText)),
      subtitle (std::move (subtitleText)),
      prevButton (juce::String::charToString (0x2039), BarButton::Kind::arrow),
      presetButton ("Init", BarButton::Kind::preset),
      nextButton (juce::String::charToString (0x203A), BarButton::Kind::arrow),
      aButton ("A", BarButton::Kind::compare),
      bButton ("B", BarButton::Kind::compare),
      helpButton ("?", BarButton::Kind::help),
      powerButton ("PWR", BarButton::Kind::power)
{
    for (auto* b : { &prevButton, &presetButton, &nextButton, &aButton, &bButton, &helpButton, &powerButton })
    {
        addAndMakeVisible (*b);
        b->setWantsKeyboardFocus (false);
    }

    // These titles give accessible names to buttons whose visible texts are symbols or letters.
    prevButton.setTitle ("Previous preset");
    nextButton.setTitle ("Next preset");
    presetButton.setTitle ("Preset");
    aButton.setTitle ("Setting A");
    bButton.setTitle ("Setting B");
    helpButton.setTitle ("Help");
    powerButton.setTitle ("Power");

    // Each lambda checks its std::function first, so a click on an unset callback does nothing.
    prevButton.onClick = [this] { if (onPrev) onPrev(); };
    presetButton.onClick = [this] { if (onPresetMenu) onPresetMenu(); };
    nextButton.onClick = [this] { if (onNext) onNext(); };
    // A and B share onAB and pass their index.
    aButton.onClick = [this] { if (onAB) onAB (0); };
    bButton.onClick = [this] { if (onAB) onAB (1); };
    helpButton.onClick = [this] { if (onHelp) onHelp(); };

    powerButton.setClickingTogglesState (true);
    // Power starts on. dontSendNotification keeps onPower from firing during construction.
    powerButton.setToggleState (true, juce::dontSendNotification);
    // The click has already flipped the state: pass on the one it produced.
    powerButton.onClick = [this] { if (onPower) onPower (powerButton.getToggleState()); };
}

// Example: at width 1000 with inset 68, power widths 52 and buttons 24, power spans 932 to 984,
// help starts at 908, B at 884 and A at 860.
void ProTopBar::placeRightButtons (int powerInset, int powerWidth, int buttonWidth)
{
    // Power at the right, then help, B and A leftwards, edge to edge.
    auto x = getWidth() - powerInset;
    powerButton.setBounds (x, buttonY, powerWidth, buttonHeight);
    for (auto* b : { &helpButton, &bButton, &aButton })
    {
        x -= buttonWidth;
        b->setBounds (x, buttonY, buttonWidth, buttonHeight);
    }
}

void ProTopBar::resized()
{
    const auto w = getWidth();
    const auto tw = trackedWidth (sansFont (titleSize), title, titleTracking);
    const auto sw = trackedWidth (sansFont (subtitleSize), subtitle, subtitleTracking);
    // m is 32 left of where the wide layout's preset field starts. It is the title start 56, plus
    // the title width, a 20 gap and the subtitle width, but never below 408: tw 100 and sw 150
    // give 326, so m is 408.
    const auto m = juce::jmax (408, rounded (56.0f + tw + 20.0f + sw));

    // The bar goes compact when w < m + 420. With m at its floor of 408, that means below 828.
    if (m + 280 > w - 140)
    {
        logoX = 12.0f;
        titleX = 46.0f;
        showSubtitle = false;
        showMaker = false;
        // Compact right side: power inset 54 and width 44, with 18-wide help, B and A.
        placeRightButtons (54, 44, 18);
        const auto ax = aButton.getX();
        // a0 is the title's right edge in the compact layout, where the title starts at 46.
        const auto a0 = rounded (tw + 46.0f);
        // The field stretches to 14 px short of A's left edge, but never below 48. At the floor it
        // can overlap the A button.
        const auto pw = juce::jmax (48, ax - a0 - 14);
        presetArea = { a0 + 8, buttonY, pw, buttonHeight };
        prevButton.setBounds (a0 + 8, buttonY, 16, buttonHeight);
        presetButton.setBounds (a0 + 24, buttonY, pw - 32, buttonHeight);
        // The 16-wide arrows sit at the field's ends, with the name between them. The name runs
        // from a0 + 24 to a0 + pw - 8, where next begins.
        nextButton.setBounds (a0 + 8 + pw - 16, buttonY, 16, buttonHeight);
        return;
    }

    logoX = 16.0f;
    titleX = 56.0f;
    showSubtitle = true;
    placeRightButtons (68, 52, 24);
    const auto ax = aButton.getX();
    const auto mw = trackedWidth (sansFont (makerSize), makerName, makerTracking);
    // The maker's name sits between the preset field and the A button with 16 to spare on each
    // side; the field narrows to make room, and the name goes when even that is not enough.
    const auto pw = (float) (ax - m - 272) >= mw + 32.0f ? 240 : 200;
    // The check is redone with the chosen width, so at 200 the name shows only if it fits in ax -
    // m - 232 less 32.
    showMaker = (float) (ax - m - pw - 32) >= mw + 32.0f;
    presetArea = { m + 32, buttonY, pw, buttonHeight };
    prevButton.setBounds (m + 32, buttonY, 28, buttonHeight);
    presetButton.setBounds (m + 60, buttonY, pw - 56, buttonHeight);
    // The 28-wide arrows sit at the field's ends. The name takes what remains between them, pw -
    // 56.
    nextButton.setBounds (m + 32 + pw - 28, buttonY, 28, buttonHeight);
}

void ProTopBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto o = logoX;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2A3038), 0.0f, 0.0f, juce::Colour (0xFF1F2329), 0.0f, h, false));
    g.fillAll();
    // The edge lines are skipped at zero width.
    if (w > 0.0f)
    {
        g.setColour (juce::Colour (0x0FFFFFFF));
        g.fillRect (0.0f, 1.0f, w, 1.0f);
        g.setColour (juce::Colour (0xFF0A0C0F));
        g.fillRect (0.0f, h - 1.0f, w, 1.0f);
    }

    // The mark: two chevrons pointing at a diamond.
    juce::Path chevrons;
    // The mark is laid out around y 28, the middle of the 14 to 42 button band, and shifted by the
    // layout's logoX.
    chevrons.startNewSubPath (o + 2.8f, 17.36f);
    chevrons.lineTo (o + 11.2f, 28.0f);
    chevrons.lineTo (o + 2.8f, 38.64f);
    chevrons.startNewSubPath (o + 25.2f, 17.36f);
    chevrons.lineTo (o + 16.8f, 28.0f);
    chevrons.lineTo (o + 25.2f, 38.64f);
    g.setColour (accent);
    g.strokePath (chevrons, juce::PathStrokeType (2.52f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    juce::Path diamond;
    diamond.addRectangle (-2.52f, -2.52f, 5.04f, 5.04f);
    // A 5.04 square turned 45 degrees is centred at o + 14, midway between the chevron tips at
    // 11.2 and 16.8.
    diamond.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f).translated (o + 14.0f, 28.0f));
    g.fillPath (diamond);

    const auto titleFont = sansFont (titleSize);
    const auto tw = trackedWidth (titleFont, title, titleTracking);
    g.setFont (titleFont);
    g.setColour (mainText);
    // The extra 6 px keeps the tracked title from clipping at its last glyph.
    drawTracked (g, title, { titleX, 14.0f, tw + 6.0f, 28.0f }, juce::Justification::centredLeft, titleTracking);

    if (showSubtitle)
    {
        g.setFont (sansFont (subtitleSize));
        g.setColour (dimText);
        const auto sx = titleX + tw + 20.0f;
        // The subtitle may run up to the preset field's left edge.
        drawTracked (g, subtitle, { sx, 14.0f, (float) presetArea.getX() - sx, 28.0f }, juce::Justification::centredLeft, subtitleTracking);
    }

    if (showMaker)
    {
        g.setFont (sansFont (makerSize));
        g.setColour (accent);
        const auto left = (float) presetArea.getRight();
        // The maker's name is centred between the preset field's right edge and the A button.
        drawTracked (g, makerName, { left, 14.0f, (float) aButton.getX() - left, 28.0f }, juce::Justification::centred, makerTracking);
    }

    // The preset field is drawn here, under the arrow and name buttons, which paint on top as
    // children.
    const auto field = presetArea.toFloat();
    g.setColour (juce::Colour (0xFF0F1216));
    g.fillRoundedRectangle (field, 5.0f);
    g.setColour (juce::Colour (0xFF0A0C0F));
    g.drawRoundedRectangle (field.getX() + 0.5f, field.getY() + 0.5f, juce::jmax (0.0f, field.getWidth() - 1.0f),
                            juce::jmax (0.0f, field.getHeight() - 1.0f), 5.0f, 1.0f);
    g.setColour (juce::Colour (0xB2000000));
    // A dark line just inside the top edge gives the field a recessed look.
    g.drawLine (field.getX() + 4.0f, field.getY() + 1.6f, field.getRight() - 4.0f, field.getY() + 1.6f, 1.6f);
}
} // namespace oruvan::surface
