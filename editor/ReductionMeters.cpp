/*
 * Turns each dynamic stage's published gain reduction into a column that hangs from the top, and
 * repaints only when some column moves. setSources replaces the list and zeroes the shown values.
 * The 30 Hz timer polls every source's reader, lets a rise show at once and a fall ease off, and
 * asks for a repaint only on a change. paint then draws one column per source, columnWidth apart,
 * with a 0 to 12 scale to their right. reductionSources builds the four readers from the
 * processor's stage and bypass pointers.
 */
#include "editor/ReductionMeters.h"

#include "editor/StageModel.h"
#include "processing/LevelerModule.h"
#include "processing/PunchModule.h"
#include "processing/DeEsserModule.h"
#include "processing/GateModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

#include <cmath>

namespace velto
{
namespace
{
// A falling reduction loses this share of its distance to the target per tick.
constexpr float releasePerTick = 0.1f;
// Moves this small are not worth a repaint on their own; a fall that slows to them lands on its
// target instead, so an idle stage reads 0 and not a lingering 0.1.
constexpr float settleDb = 0.01f;
// Values at or below this read "0" in the dim colour.
constexpr float shownFloorDb = 0.05f;
// Columns start here, below the title and the value row. With a meter height of h − 52 they end at
// h − 18, just above the stage names at h − 14.
constexpr float top = 34.0f;

const juce::Colour dimText { 0xFF6D7683 };
const juce::Colour track { 0xFF07090B };
const juce::Colour tick { 0x99000000 };

juce::String minusSign()
{
    return juce::String::charToString ((juce::juce_wchar) 0x2212);
}

// The reader keeps the addresses of the processor's pointers and follows them on every call, so a
// stage or bypass set later is picked up. It reads 0 while there is no stage or while the bypass
// is 0.5 or more; a missing bypass counts as running.
template <typename Stage>
std::function<float()> readerOf (Stage* const* stage, std::atomic<float>* const* bypass)
{
    return [stage, bypass] {
        if (*stage == nullptr || (*bypass != nullptr && (*bypass)->load (std::memory_order_relaxed) >= 0.5f))
            return 0.0f;
        return (*stage)->reductionDb.load (std::memory_order_relaxed);
    };
}
} // namespace

ReductionMeters::ReductionMeters()
{
    // Clicks pass through to whatever lies below the meters.
    setInterceptsMouseClicks (false, false);
    // The release is set per tick, so this rate also fixes how fast a column falls.
    startTimerHz (30);
}

ReductionMeters::~ReductionMeters()
{
    stopTimer();
}

void ReductionMeters::setSources (std::vector<Source> newSources)
{
    sources = std::move (newSources);
    // Values are sized to the new list so every index lines up with its source, and start at 0
    // until the next tick reads them.
    values.assign (sources.size(), 0.0f);
    repaint();
}

void ReductionMeters::timerCallback()
{
    bool moved = false;
    // Both sizes bound the loop because either public vector can be changed directly.
    for (size_t i = 0; i < sources.size() && i < values.size(); ++i)
    {
        const float v = sources[i].reader ? std::abs (sources[i].reader()) : 0.0f;
        const float old = values[i];
        // A rise jumps straight to the reading. A fall closes a tenth of the gap, so 6 dB heading
        // for 0 shows 5.4 on the next tick.
        float next = v > old ? v : old + (v - old) * releasePerTick;
        // Near the target the tenth becomes tiny: from 0.08 toward 0 the step is 0.008, at most
        // settleDb, so the value lands on 0 exactly.
        if (std::abs (next - old) <= settleDb)
            next = v;
        // A non-finite reading keeps the old value, and an unchanged value causes no repaint.
        if (next != old && std::isfinite (next))
        {
            values[i] = next;
            moved = true;
        }
    }
    if (moved)
    {
        ++repaintRequests;
        repaint();
    }
}

void ReductionMeters::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float meterH = h - 52.0f;

    g.setFont (oruvan::ui::sansFont (9.0f));
    g.setColour (dimText);
    oruvan::ui::drawTracked (g, "REDUCTION", { 0.0f, 0.0f, w, 14.0f }, juce::Justification::centredLeft, 1.4f);

    const auto labelFont = oruvan::ui::sansFont (8.5f);
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const auto& source = sources[i];
        const float value = i < values.size() ? values[i] : 0.0f;
        const float left = (float) i * columnWidth;
        const float cx = left + columnWidth * 0.5f;
        const bool open = isOpenSection && isOpenSection (source.stage);
        const auto colour = stageColour (source.stage).withAlpha (open ? 0.95f : 0.78f);

        g.setColour (track);
        g.fillRoundedRectangle ({ cx - 6.0f, top, 12.0f, meterH }, 1.5f);
        // The fill is the value over 12 dB, clamped: 3 dB fills a quarter, and 15 dB fills the
        // whole column.
        const float f = juce::jlimit (0.0f, 1.0f, value / fullScaleDb);
        if (f > 0.0f)
        {
            g.setColour (colour);
            g.fillRoundedRectangle ({ cx - 6.0f, top, 12.0f, f * meterH }, 1.5f);
        }
        g.setColour (tick);
        for (int level : { 3, 6, 9 })
            g.fillRect (juce::Rectangle<float> (cx - 6.0f, (float) juce::roundToInt (top + (float) level * meterH / fullScaleDb), 12.0f, 1.0f));

        g.setFont (labelFont);
        g.setColour (dimText);
        g.drawText (source.label, juce::Rectangle<float> (left, h - 14.0f, columnWidth, 12.0f), juce::Justification::centred, false);
        if (value > shownFloorDb)
        {
            g.setColour (colour);
            g.drawText (juce::String (value, 1), juce::Rectangle<float> (left, 18.0f, columnWidth, 12.0f), juce::Justification::centred, false);
        }
        else
        {
            // The colour is still dimText from the stage name, so a settled stage's "0" reads dim.
            g.drawText ("0", juce::Rectangle<float> (left, 18.0f, columnWidth, 12.0f), juce::Justification::centred, false);
        }
    }

    // Each 12-pixel label box starts 6 pixels above its level (28 + 6 is top), so the text centres
    // on the 0, 6 and 12 dB positions.
    const float x = (float) sources.size() * columnWidth + 4.0f;
    g.setFont (oruvan::ui::monoFont (9.0f));
    g.setColour (dimText);
    g.drawText ("0", juce::Rectangle<float> (x, 28.0f, scaleWidth, 12.0f), juce::Justification::centredLeft, false);
    g.drawText (minusSign() + "6", juce::Rectangle<float> (x, 28.0f + meterH / 2.0f, scaleWidth, 12.0f), juce::Justification::centredLeft, false);
    g.drawText (minusSign() + "12", juce::Rectangle<float> (x, 28.0f + meterH, scaleWidth, 12.0f), juce::Justification::centredLeft, false);
}

// The number after each name is the stage that picks the column's colour and is passed to
// isOpenSection.
std::vector<ReductionMeters::Source> reductionSources (VeltoAudioProcessor& p)
{
    // The readers hold the addresses of the processor's own pointers, which it sets once it has
    // built its stages.
    return {
        { "GATE", 1, readerOf (&p.gateStage, &p.gateBypass) },
        { "FET", 3, readerOf (&p.punchStage, &p.punchBypass) },
        { "OPTO", 4, readerOf (&p.levelerStage, &p.levelerBypass) },
        { "DS", 6, readerOf (&p.deEsserStage, &p.deEsserBypass) },
    };
}
} // namespace velto
