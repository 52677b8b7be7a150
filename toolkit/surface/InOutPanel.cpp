/*
 * Builds the IN-OUT section from two rows. Each row owns a fader, a value box that mirrors it, and
 * two bar meters that read the RMS and peak fields of one StereoLevel. The constructor adds every
 * row control as a child and starts a timer at the meter tick rate. Each tick rebuilds both rows'
 * peak text and repaints only when one of them changed. resized and paint share rowTop and the
 * same 42-pixel row step, so the painted name and peak text line up with the laid-out controls.
 * The fader follows a parameter only after the owner calls Row::attach.
 */
#include "toolkit/surface/InOutPanel.h"

#include "toolkit/surface/Plate.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace oruvan::surface
{
namespace
{
const juce::String minus = juce::String::charToString (0x2212);
} // namespace

juce::String peakReadingText (float m)
{
    // Values at or below -99 dB read as minus "inf". Otherwise the sign is built by hand and the
    // magnitude is given one decimal: -3.26 becomes minus + "3.3". A value such as -0.04 builds
    // minus + "0.0", and that string goes through stripSignOfZero.
    if (m <= -99.0f)
        return minus + "inf";
    return oruvan::ui::stripSignOfZero ((m >= 0.0f ? juce::String ("+") : minus) + juce::String (std::abs (m), 1));
}

InOutPanel::Row::Row (juce::String rowName, oruvan::StereoLevel& level)
    : name (std::move (rowName)),
      fader (juce::Colour (0xFFF0A63C), {}),
      valueBox (fader, "dB", false),
      meterLeft (level.rmsL, level.peakL),
      meterRight (level.rmsR, level.peakR)
{
    valueBox.setAlignRight (true);
    meterLeft.setConsumePeak (true);
    meterRight.setConsumePeak (true);
}

void InOutPanel::Row::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    // A repeated attach replaces the earlier attachment, because the new one is built before the
    // old one is released.
    auto next = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, fader);
    attachment = std::move (next);
    // This is set after the attachment, which installs the parameter's own text functions on the
    // slider, so this formatter replaces them. updateText shows the new text at once.
    fader.textFromValueFunction = [] (double v) { return oruvan::ui::signedDbText (v); };
    fader.updateText();
    fader.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    fader.setCentreZero (true);
}

juce::String InOutPanel::Row::getPeakReading() const
{
    // The louder side is whichever meter holds the higher peak in dB.
    return peakReadingText (juce::jmax (meterLeft.getPeakDb(), meterRight.getPeakDb()));
}

InOutPanel::InOutPanel (oruvan::StereoLevel& input, oruvan::StereoLevel& output) : in ("IN", input), out ("OUT", output)
{
    for (auto* row : { &in, &out })
    {
        addAndMakeVisible (row->fader);
        addAndMakeVisible (row->valueBox);
        addAndMakeVisible (row->meterLeft);
        addAndMakeVisible (row->meterRight);
    }
    // The panel itself ignores clicks, but its children still receive them.
    setInterceptsMouseClicks (false, true);
    startTimerHz (oruvan::ui::BarMeter::tickHz);
}

InOutPanel::~InOutPanel()
{
    // The timer is stopped before the rows are destroyed, because timerCallback reads them.
    stopTimer();
}

int InOutPanel::rowTop() const noexcept
{
    // 77 is the span from the IN row's top to the bottom of the OUT row's right meter (42 + 30 +
    // 5). For a height of 200 the result is 40 + (200 - 40 - 77) / 2 = 40 + 41 = 81, using integer
    // division. A panel shorter than 117 gives a top above the header's bottom.
    return headerHeight + (getHeight() - headerHeight - 77) / 2;
}

void InOutPanel::resized()
{
    const auto y0 = rowTop();
    int offset = 0;
    for (auto* row : { &in, &out })
    {
        const auto y = y0 + offset;
        // The fader sits one pixel above the row top and overlaps the value box, which starts at x
        // 238.
        row->fader.setBounds (34, y - 1, 212, 24);
        row->valueBox.setBounds (238, y, 62, 22);
        row->meterLeft.setBounds (44, y + 25, 192, 5);
        row->meterRight.setBounds (44, y + 30, 192, 5);
        // This step must match the one in paint, or the painted names drift away from the faders.
        offset += 42;
    }
}

void InOutPanel::paint (juce::Graphics& g)
{
    // The title band is a fixed 300 pixels wide, whatever the panel's width.
    drawPanelTitle (g, { 0.0f, 0.0f, 300.0f, (float) headerHeight }, "IN-OUT");

    int ry = rowTop();
    for (const auto* row : { &in, &out })
    {
        g.setColour (juce::Colour (0xFFC9CED6));
        g.setFont (oruvan::ui::sansFont (11.0f));
        // The name fills the 44 pixels left of the meters, which start at x 44.
        oruvan::ui::drawTracked (g, row->name, { 0.0f, (float) ry, 44.0f, 22.0f }, juce::Justification::centredLeft, 2.2f);
        g.setColour (juce::Colour (0xFF6D7683));
        g.setFont (oruvan::ui::monoFont (10.0f));
        // The peak text sits beside the meters (y + 25 to y + 35) and is right-aligned to x 300,
        // the value box's right edge.
        g.drawText (row->peakText, juce::Rectangle<float> (236.0f, (float) ry + 23.0f, 64.0f, 14.0f), juce::Justification::centredRight, false);
        ry += 42;
    }
}

void InOutPanel::timerCallback()
{
    // The text is compared first, so an unchanged reading costs no repaint.
    bool changed = false;
    for (auto* row : { &in, &out })
    {
        auto text = row->getPeakReading();
        if (text != row->peakText)
        {
            row->peakText = std::move (text);
            changed = true;
        }
    }
    // The title and names are not redrawn at the meter rate.
    if (changed)
        repaint();
}
} // namespace oruvan::surface
