/*
 * The chain strip. ModuleStrip creates one SectionTile per section, and each tile creates one
 * StageCell per stage of that section. A click on a cell travels up through onOpen, then the
 * tile's onClick, then onSectionClicked with the section's index. setOpenSection goes the other
 * way, marking tiles and cells so they draw highlighted. The strip's 30 Hz timer calls refresh on
 * every cell, and each cell compares the result with its cached values before repainting. A cell's
 * press is classified in mouseDown, as a dot press, an Alt reset or a possible drag; mouseDrag and
 * mouseUp then act on that classification.
 */
#include "editor/ModuleStrip.h"

#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

#include <cmath>

namespace velto
{
namespace
{
// A press that moves less than this (rounded) before its release is a click.
constexpr int dragThreshold = 3;
// Units of horizontal travel that sweep the whole range; Shift makes it four times finer.
constexpr float dragRange = 220.0f;
// With Shift held, 880 units sweep the whole range. For example, 22 units move the amount by 0.1,
// or by 0.025 with Shift.
constexpr float fineFactor = 0.25f;
// Below this normalised amount the bar shows its empty track only.
constexpr float emptyAmount = 0.002f;

const juce::Colour textColour { 0xFFC9CED6 };
const juce::Colour dotOff { 0xFF454D58 };
const juce::Colour barTrack { 0xFF0A0C0F };
const juce::Colour barIdle { 0xFF4A525D };
const juce::Colour arrowColour { 0xFF56606D };
} // namespace

juce::String withoutSignOnZero (const juce::String& text)
{
    const auto first = text[0];
    const bool signed_ = first == '+' || first == '-' || first == (juce::juce_wchar) 0x2212;
    // The sign is dropped only when the text has a leading sign and no digit other than 0. "-0.0"
    // becomes "0.0", while "-0.05" and "+10" are kept as they are.
    if (signed_ && text.containsChar ('0') && ! text.containsAnyOf ("123456789"))
        return text.substring (1);
    return text;
}

juce::String stripValueText (float value, const juce::String& unit)
{
    if (unit == " dB")
        return withoutSignOnZero ((value >= 0.05f ? "+" : "") + juce::String (value, 1)) + unit;
    // Any other unit shows the value rounded to a whole number, so 120.6 reads "121" followed by
    // the unit.
    return juce::String (std::lround (value)) + unit;
}

juce::Colour sectionColour (int section)
{
    const auto& spec = sectionSpec (section);
    return spec.stages.size() == 1 ? stageColour (spec.stages.front().stage) : textColour;
}

//==============================================================================
StageCell::StageCell (juce::AudioProcessorValueTreeState& parameters, int stage)
    : stageIndex (stage), spec (stageSpec (stage)), colour (stageColour (stage)),
      amount (parameters.getParameter (spec.amountId)), state (parameters, stage)
{
    setTitle (spec.tag);
    setTooltip (juce::String (spec.tooltip) + ". Click to open, drag to set the amount, click the dot to switch it on or off");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // shownAmount starts at -1, which no normalised value can equal, so this first refresh always
    // fills the cache.
    refresh();
}

StageCell::~StageCell()
{
    if (dragging && amount != nullptr)
        amount->endChangeGesture();
}

void StageCell::requestRepaint()
{
    ++repaintRequests;
    repaint();
}

void StageCell::refresh()
{
    const float a = amount != nullptr ? amount->getValue() : 0.0f;
    const bool nowOn = state.isOn();
    const bool nowEngaged = state.isEngaged();
    // Exact comparison is used on purpose: any change repaints, and an unchanged cell costs the 30
    // Hz poll nothing.
    if (a == shownAmount && nowOn == on && nowEngaged == engaged)
        return;
    shownAmount = a;
    on = nowOn;
    engaged = nowEngaged;
    requestRepaint();
}

void StageCell::setInOpenSection (bool open)
{
    if (open == inOpenSection)
        return;
    inOpenSection = open;
    requestRepaint();
}

void StageCell::resetAmount()
{
    if (amount == nullptr)
        return;
    // The reset is wrapped in a begin/end pair, so the host records it as one gesture.
    amount->beginChangeGesture();
    amount->setValueNotifyingHost (amount->getDefaultValue());
    amount->endChangeGesture();
}

void StageCell::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    onDot = isOnDot (e.position);
    resetClick = ! onDot && e.mods.isAltDown();
    if (resetClick)
        resetAmount();
    // A drag is measured from the value the parameter had when the button went down.
    dragStartValue = amount != nullptr ? amount->getValue() : 0.0f;
}

void StageCell::mouseDrag (const juce::MouseEvent& e)
{
    if (onDot || resetClick || amount == nullptr)
        return;
    const auto moved = e.position - e.mouseDownPosition;
    if (! dragging)
    {
        // A press that has moved less than 3 rounded units is still a click. No gesture opens
        // until the threshold is passed.
        if (juce::roundToInt (moved.getDistanceFromOrigin()) < dragThreshold)
            return;
        dragging = true;
        amount->beginChangeGesture();
    }
    const float k = e.mods.isShiftDown() ? fineFactor : 1.0f;
    // The total offset since the press is used, not the per-event delta, so the value does not
    // drift. For example, start 0.5 and 44 units right give 0.7, or 0.55 with Shift, limited to
    // 0..1.
    const float value = dragStartValue + (float) juce::roundToInt (moved.x) * k / dragRange;
    amount->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
}

void StageCell::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        if (amount != nullptr)
            amount->endChangeGesture();
        dragging = false;
        // A finished drag ends here without also counting as a click.
        return;
    }
    if (resetClick)
        return;
    const auto p = e.position;
    // A release outside the cell cancels the click.
    if (p.x < 0.0f || p.y < 0.0f || p.x >= (float) getWidth() || p.y >= (float) getHeight())
        return;
    if (onDot)
    {
        // The dot toggles only when both the press and the release land on it.
        if (isOnDot (p))
            state.toggle();
        return;
    }
    if (onOpen)
        onOpen();
}

void StageCell::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isOnDot (e.position))
        resetAmount();
}

void StageCell::paint (juce::Graphics& g)
{
    const auto c = dotCentre();
    // Cells outside the open section are drawn at 75 % opacity.
    const float a = inOpenSection ? 1.0f : 0.75f;

    // There are three dot looks: a grey fill when the stage is off, a hollow ring when it is on
    // but not engaged, and a full fill when it is engaged, which gets a halo in the open section.
    if (! on)
    {
        g.setColour (dotOff);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (c));
    }
    else if (! engaged)
    {
        g.setColour (colour.withAlpha (a));
        g.drawEllipse (juce::Rectangle<float> (5.2f, 5.2f).withCentre (c), 1.1f);
    }
    else
    {
        if (inOpenSection)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x4C));
            g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (c));
        }
        g.setColour (colour.withAlpha (a));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (c));
    }

    // shownAmount is clamped to 0 so the initial -1 never reaches the conversion to parameter
    // units.
    const float plain = amount != nullptr ? amount->convertFrom0to1 (juce::jmax (0.0f, shownAmount)) : 0.0f;
    g.setFont (oruvan::ui::monoFont (11.0f));
    g.setColour (on ? textColour : textColour.withAlpha (0.45f));
    // The value text sits 18 units above the bar and starts 14 units into it, which keeps it clear
    // of the dot at bar.x + 4.5.
    g.drawText (stripValueText (plain, spec.unit),
                juce::Rectangle<float> (bar.getX() + 14.0f, bar.getY() - 18.0f, juce::jmax (0.0f, bar.getWidth() - 14.0f), 14.0f),
                juce::Justification::centredLeft, false);

    g.setColour (barTrack);
    g.fillRoundedRectangle (bar, 2.0f);
    if (shownAmount > emptyAmount)
    {
        g.setColour ((engaged ? colour : barIdle).withAlpha (inOpenSection ? 1.0f : 0.6f));
        // A bar at least 4 units wide keeps small amounts visible. Below 0.002, only the track is
        // shown.
        g.fillRoundedRectangle (bar.withWidth (juce::jmax (4.0f, bar.getWidth() * shownAmount)), 2.0f);
    }
}

//==============================================================================
SectionTile::SectionTile (juce::AudioProcessorValueTreeState& parameters, int section)
    : sectionIndex (section), colour (sectionColour (section))
{
    for (const auto& s : sectionSpec (section).stages)
    {
        cells.push_back (std::make_unique<StageCell> (parameters, s.stage));
        // Any cell's click opens the whole tile's section.
        cells.back()->onOpen = [this] {
            if (onClick)
                onClick();
        };
        addAndMakeVisible (*cells.back());
    }
}

void SectionTile::setOpen (bool shouldBeOpen)
{
    if (open == shouldBeOpen)
        return;
    open = shouldBeOpen;
    for (auto& cell : cells)
        cell->setInOpenSection (open);
    repaint();
}

void SectionTile::resized()
{
    const int n = (int) cells.size();
    // An empty section is skipped, which also avoids dividing by zero.
    if (n == 0)
        return;
    const int w = getWidth(), h = getHeight();
    // The bars are spaced across the whole tile: an 8.5 inset and 12-unit gaps. Each bar is then
    // shifted into its cell's coordinates by subtracting x0. With w 180 and n 2: cellW 75.5, and
    // the second cell spans 90..180 with its bar at x 6.
    const float cellW = ((float) juce::jmax (0, w - 1) - 16.0f - 12.0f * (float) (n - 1)) / (float) n;
    const float barY = (float) juce::jmax (0, h - 1) - 12.5f;
    for (int i = 0; i < n; ++i)
    {
        const int x0 = (w * i) / n, x1 = (w * (i + 1)) / n;
        auto& cell = *cells[(size_t) i];
        cell.setBounds (x0, 0, x1 - x0, h);
        cell.bar = { 8.5f + (float) i * (cellW + 12.0f) - (float) x0, barY, cellW, 4.0f };
        cell.repaint();
    }
}

void SectionTile::paint (juce::Graphics& g)
{
    // The half-unit inset keeps the one-unit outline on whole pixels.
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (0, getWidth() - 1), (float) juce::jmax (0, getHeight() - 1));
    if (open)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x14));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 0xA6));
        g.drawRoundedRectangle (r, 5.0f, 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xFF15181D));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (juce::Colour (0xFF0A0C0F));
        g.drawRoundedRectangle (r, 5.0f, 1.0f);
        g.setColour (juce::Colour (0x99000000));
        // A closed tile gets a dark line along its top edge.
        g.drawLine (4.5f, 2.0f, r.getRight() - 4.0f, 2.0f, 1.4f);
    }
    g.setFont (oruvan::ui::sansFont (10.5f));
    g.setColour (open ? colour : textColour);
    oruvan::ui::drawTracked (g, sectionSpec (sectionIndex).name, { 10.5f, 8.5f, r.getWidth() - 14.0f, 14.0f },
                             juce::Justification::centredLeft, 1.8f);
}

//==============================================================================
ModuleStrip::ModuleStrip (juce::AudioProcessorValueTreeState& parameters)
{
    for (int i = 0; i < numSections; ++i)
    {
        tiles.push_back (std::make_unique<SectionTile> (parameters, i));
        // The index is captured by value, so each tile reports its own section.
        tiles.back()->onClick = [this, i] {
            if (onSectionClicked)
                onSectionClicked (i);
        };
        addAndMakeVisible (*tiles.back());
    }
    startTimerHz (30);
}

ModuleStrip::~ModuleStrip()
{
    stopTimer();
}

void ModuleStrip::setOpenSection (int section)
{
    openSection = section;
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i]->setOpen ((int) i == section);
}

StageCell* ModuleStrip::cellFor (int stage) const
{
    for (auto& tile : tiles)
        for (auto& cell : tile->cells)
            if (cell->stageIndex == stage)
                return cell.get();
    // nullptr when no tile holds a cell for that stage.
    return nullptr;
}

void ModuleStrip::timerCallback()
{
    for (auto& tile : tiles)
        for (auto& cell : tile->cells)
            cell->refresh();
}

void ModuleStrip::resized()
{
    // Six tiles and five 14-unit gaps share the width. At the design width of 1132, each tile is
    // (1132 - 70) / 6 = 177.
    const float tileW = (float) (getWidth() - 70) / 6.0f;
    float x = 0.0f;
    for (auto& tile : tiles)
    {
        // The width comes from rounding both ends, so rounding errors do not build up along the
        // row.
        tile->setBounds ((int) x, 0, (int) (x + tileW) - (int) x, getHeight());
        x += 14.0f + tileW;
    }
}

void ModuleStrip::paint (juce::Graphics& g)
{
    g.setColour (arrowColour);
    for (size_t i = 1; i < tiles.size(); ++i)
    {
        const auto b = tiles[i]->getBounds().toFloat();
        // An arrow is centred in each gap, 7 units left of every tile after the first, at half the
        // tile's height.
        drawChainArrow (g, { b.getX() - 7.0f, b.getY() + b.getHeight() * 0.5f }, 1.4f);
    }
}
} // namespace velto
