/*
 * Builds the controls of one processing stage from a per-stage table and binds each to its
 * parameter through an attachment: knobs with value boxes, a listen switch, or segmented
 * selectors. The constructor fills items from controlsOf, layoutGrid places header-row items right
 * to left along the top and the rest in centred columns, and paint draws the titles, group
 * dividers and captions around them. A timer callback polls the stage's on state and each
 * caption's companion frequency text, dims the controls through applyOpacity and repaints only
 * what changed.
 */
#include "editor/StageBlock.h"

#include "editor/ModuleStrip.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/LedButton.h"
#include "toolkit/ui/SegmentedControl.h"
#include "toolkit/ui/TrackedText.h"

#include <cmath>

namespace velto
{
namespace
{
const juce::Colour titleOff { 0xFF59616C };
const juce::Colour dimText { 0xFF6D7683 };
const juce::Colour captionText { 0xFFC9CED6 };
// grooveDark and grooveLight are drawn one pixel apart to give each column divider a cut-in edge.
const juce::Colour grooveDark { 0xFF08090B };
const juce::Colour grooveLight { 0x12FFFFFF };

// Mouse travel in screen points that sweeps a knob's whole range, whatever the window size.
constexpr float knobTravel = 190.0f;

bool isFrequency (const juce::String& id)
{
    // Frequency parameters are known only by this suffix, so any id ending in "_freq" gets the Hz
    // formatter and the "k" parser.
    return id.endsWith ("_freq");
}

juce::String knobText (const juce::String& id, const juce::String& unit, double v)
{
    // Examples: a "_freq" id at 2500 gives "2.5 kHz"; a dB knob at 3.04 gives "+3.0" and at 0.04
    // gives "0.0" with no plus; a "%" knob at 42.6 rounds to "43".
    if (isFrequency (id))
        return hzText (v);
    if (unit == "dB")
        return withoutSignOnZero ((v > 0.05 ? "+" : "") + juce::String (v, 1));
    return juce::String (std::lround (v));
}

double knobValue (const juce::String& id, const juce::String& text)
{
    // getDoubleValue reads the leading number, so "2.5k" gives 2.5 and the k or K scales it to
    // 2500; on a non-frequency id the letter is ignored.
    auto v = text.getDoubleValue();
    if (isFrequency (id) && text.containsAnyOf ("kK"))
        v *= 1000.0;
    return v;
}
} // namespace

juce::String hzText (double hz)
{
    // 1250 gives "1.25" and so "1.25 kHz"; 2000 gives "2.00", loses its zeros and then the dot,
    // giving "2 kHz"; 12500 uses one decimal, "12.5 kHz". The zero loop halts at the dot, so 10000
    // ends as "10", not "1".
    if (hz >= 1000.0)
    {
        auto text = juce::String (hz / 1000.0, hz < 10000.0 ? 2 : 1);
        while (text.endsWithChar ('0'))
            text = text.dropLastCharacters (1);
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
        return text + " kHz";
    }
    // Below 1 kHz the value is rounded to whole hertz, so 999.6 reads "1000 Hz".
    return juce::String (std::lround (hz)) + " Hz";
}

const std::vector<StageBlock::ParamSpec>& controlsOf (int stage)
{
    using P = StageBlock::ParamSpec;
    constexpr int knob = StageBlock::knob, bipolar = StageBlock::bipolarKnob, led = StageBlock::ledToggle,
                  choice = StageBlock::choiceSelector;
    // One row list per stage, in stage order; built once on first call, so the returned reference
    // stays valid. A row naming a frequency id such as eq_mud_freq shows that parameter's reading
    // beside its caption, and a "|"-separated string replaces a choice parameter's own labels.
    static const std::vector<std::vector<P>> table {
        { { "hpf_freq", "FREQ", knob }, { "hpf_slope", "SLOPE", choice, "", 0, nullptr, 2, "12 dB|24 dB" } },
        { { "gate_amount", "AMOUNT", knob, "%" }, { "gate_thresh", "THRESHOLD", knob, "dB" } },
        { { "eq_amount", "AMOUNT", knob, "%" },
          { "eq_mud_gain", "MUD", bipolar, "dB", 1, "eq_mud_freq" },
          { "eq_nasal_gain", "NASAL", bipolar, "dB", 1, "eq_nasal_freq" },
          { "eq_harsh_gain", "HARSH", bipolar, "dB", 1, "eq_harsh_freq" } },
        { { "punch_amount", "AMOUNT", knob, "%" }, { "punch_mix", "MIX", knob, "%" } },
        { { "lev_amount", "AMOUNT", knob, "%" }, { "lev_mix", "MIX", knob, "%" } },
        { { "sat_drive", "DRIVE", knob, "%" }, { "sat_tone", "TONE", bipolar, "", 1 }, { "sat_mix", "MIX", knob, "%", 1 } },
        { { "ds_amount", "AMOUNT", knob, "%" }, { "ds_freq", "FREQ", knob }, { "ds_listen", "SOLO S", led, "", 0, nullptr, 2 } },
        { { "air_gain", "AIR", knob, "dB" }, { "air_freq", "FREQ", knob }, { "presence_gain", "PRESENCE", knob, "dB" } },
        { { "fx_delay_style", "DELAY", choice, "", 0, nullptr, 1 },
          { "fx_delay_sync", "TIME", choice },
          { "fx_delay_amt", "AMOUNT", knob, "%" },
          { "fx_verb_style", "REVERB", choice, "", 1 },
          { "fx_verb_amt", "AMOUNT", knob, "%", 1 },
          { "fx_duck", "DUCK", knob, "%", 2 },
          { "fx_mix", "MIX", knob, "%", 2 } },
    };
    // Out-of-range stages clamp to the nearest end rather than indexing past the table.
    return table[(size_t) juce::jlimit (0, numStages - 1, stage)];
}

StageBlock::StageBlock (juce::AudioProcessorValueTreeState& params, SectionStage place, float windowScale, bool hint)
    : parameters (params), stageIndex (place.stage), spec (stageSpec (place.stage)), colour (stageColour (place.stage)),
      columnPitch (place.columnPitch), showHint (hint), scale (windowScale), stage (params, place.stage)
{
    for (const auto& row : controlsOf (stageIndex))
    {
        auto item = std::make_unique<Item>();
        item->spec = row;
        // Every row becomes an item even if no control is made for it, so items keep the table's
        // order, which the layout and paint depend on.
        if (row.kind == knob || row.kind == bipolarKnob)
        {
            makeKnob (*item);
        }
        else if (row.kind == ledToggle)
        {
            auto button = std::make_unique<oruvan::ui::LedButton> (row.label, oruvan::ui::LedButton::Role::engaged, 9.0f, 1.2f, 4.0f);
            button->setClickingTogglesState (true);
            // The table's only switch is the de-esser's listen.
            button->setTooltip ("SOLO S: hear only what the de-esser removes");
            item->buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, row.id, *button);
            item->control = std::move (button);
        }
        else if (auto* choiceParam = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (row.id)))
        {
            // With "12 dB|24 dB" the selector shows two labels; choiceCount then sizes it, 64 px
            // per label in the header and 19 px per label in a column.
            const auto labels = row.choices != nullptr ? juce::StringArray::fromTokens (row.choices, "|", "") : choiceParam->choices;
            auto selector = std::make_unique<oruvan::ui::SegmentedControl> (*choiceParam, labels, colour);
            // Header selectors run horizontally; column selectors stack vertically.
            selector->setVertical (row.placement != headerRow);
            item->choiceCount = labels.size();
            item->control = std::move (selector);
        }
        if (item->control != nullptr)
            addAndMakeVisible (*item->control);
        // Filled now so the first paint shows the frequency text without waiting for a timer tick.
        item->hzValueText = companionText (*item);
        items.push_back (std::move (item));
    }
    // The on state must be read before applyOpacity, which dims by it.
    on = stage.isOn();
    applyOpacity();
    repaint();
}

StageBlock::~StageBlock()
{
    stopTimer();
    // Last first; each item lets go of its attachments before its controls.
    while (! items.empty())
        items.pop_back();
}

void StageBlock::makeKnob (Item& item)
{
    const juce::String id (item.spec.id);
    const juce::String unit (item.spec.unit);
    auto knobControl = std::make_unique<oruvan::surface::ProKnob> (colour);
    knobControl->setBipolar (item.spec.kind == bipolarKnob);
    knobControl->setTitle (item.spec.label);
    item.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, id, *knobControl);
    knobControl->textFromValueFunction = [id, unit] (double v) { return knobText (id, unit, v); };
    knobControl->valueFromTextFunction = [id] (const juce::String& text) { return knobValue (id, text); };
    // Double-click returns the knob to the parameter's default, converted from its normalised form
    // to the knob's range.
    if (auto* p = parameters.getParameter (id))
        knobControl->setDoubleClickReturnValue (true, p->convertFrom0to1 (p->getDefaultValue()));
    // At scale 1 a full sweep takes 190 points, at scale 2 it takes 95; the 0.1 floor caps it at
    // 1900 for a zero or negative scale.
    knobControl->setMouseDragSensitivity (juce::roundToInt (knobTravel / juce::jmax (scale, 0.1f)));
    knobControl->updateText();

    item.valueBox = std::make_unique<oruvan::surface::ProValueBox> (*knobControl, unit, true);
    item.valueBox->setAccent (colour);
    // Only frequency boxes accept the extra characters a "2.5k" entry needs.
    if (isFrequency (id))
        item.valueBox->setAllowedCharacters (oruvan::surface::ProValueBox::frequencyCharacters);
    addAndMakeVisible (*item.valueBox);
    item.control = std::move (knobControl);
}

void StageBlock::setScale (float newScale)
{
    scale = newScale;
    // Only slider controls carry a drag sensitivity; switches and selectors are left as they are.
    for (auto& item : items)
        if (auto* k = dynamic_cast<juce::Slider*> (item->control.get()))
            k->setMouseDragSensitivity (juce::roundToInt (knobTravel / juce::jmax (scale, 0.1f)));
}

StageBlock::Item* StageBlock::itemFor (const juce::String& parameterId)
{
    // Returns the first item with that id, or nullptr when the stage has none.
    for (auto& item : items)
        if (parameterId == item->spec.id)
            return item.get();
    return nullptr;
}

juce::String StageBlock::companionText (const Item& item) const
{
    if (item.spec.hzParamId == nullptr)
        return {};
    auto* p = parameters.getParameter (item.spec.hzParamId);
    // The linked parameter's current value is formatted in hertz, so a mud gain row shows
    // eq_mud_freq at 250 as "250 Hz".
    return p != nullptr ? hzText (p->convertFrom0to1 (p->getValue())) : juce::String();
}

void StageBlock::applyOpacity()
{
    const float alpha = on ? 1.0f : offAlpha;
    for (auto& item : items)
    {
        // Header-row controls stay fully opaque while the stage is off; only the column controls
        // dim to offAlpha.
        if (item->spec.placement == headerRow)
            continue;
        if (item->control != nullptr)
            item->control->setAlpha (alpha);
        if (item->valueBox != nullptr)
            item->valueBox->setAlpha (alpha);
    }
}

void StageBlock::resized()
{
    layoutGrid();
}

void StageBlock::layoutGrid()
{
    const int w = getWidth();

    // Header items go right to left from 16 px in: on an 800 px block a two-label selector spans
    // 656 to 784, and the next item ends 16 px left of that.
    int x = w - 16;
    for (auto& item : items)
    {
        if (item->spec.placement != headerRow || item->control == nullptr)
            continue;
        const bool led = item->spec.kind == ledToggle;
        const int width = led ? 96 : item->choiceCount * 64;
        const int height = led ? 21 : 22;
        item->control->setBounds (x - width, 9, width, height);
        x -= width + 16;
    }

    struct Column
    {
        std::vector<Item*> items;
        int group = 0;
    };
    std::vector<Column> columns;
    const Item* previous = nullptr;
    for (auto& item : items)
    {
        if (item->spec.placement == headerRow)
            continue;
        // An item joins the column before it when that previous item is marked as sharing its
        // column; otherwise it opens a new column carrying its own group.
        if (previous != nullptr && previous->spec.placement == sharesColumn && ! columns.empty())
            columns.back().items.push_back (item.get());
        else
            columns.push_back ({ { item.get() }, item->spec.group });
        previous = item.get();
    }

    dividers.clear();
    const int n = (int) columns.size();
    // Columns are centred as a block: three 120 px columns on an 800 px block start at 220, 340
    // and 460.
    const int x0 = w / 2 - (n * columnPitch) / 2;
    for (int i = 0; i < n; ++i)
    {
        const int cx = x0 + i * columnPitch;
        // A divider marks the left edge of a column whose group differs from the one before it.
        if (i >= 1 && columns[(size_t) i].group != columns[(size_t) i - 1].group)
            dividers.push_back (cx);
        const int c = cx + columnPitch / 2;
        auto& first = *columns[(size_t) i].items.front();
        // Only a column's first item gets a caption area; a second item in a shared column keeps
        // an empty one and paint skips it.
        first.captionArea = { cx, 50, columnPitch, 16 };

        // Selectors are centred on y = 120, the centre of the 100 px knob at y 70; three labels
        // give h = 57 and y = 91.5, which rounds to 92.
        const auto selectorBox = [] (const Item& item) {
            const int h = item.choiceCount * 19;
            // Halves go to the even neighbour (72.5 gives 72).
            return std::make_pair ((int) std::nearbyint (120.0 - h / 2.0), h);
        };
        if (first.spec.kind == choiceSelector)
        {
            const auto [y, h] = selectorBox (first);
            // A two-item column sets the first selector left of centre and the second to its
            // right; only first-item selectors get placed, so a second item in any other column
            // keeps its bounds.
            if (columns[(size_t) i].items.size() == 2)
            {
                first.control->setBounds (c - 64, y, 68, h);
                auto& second = *columns[(size_t) i].items[1];
                const auto [y2, h2] = selectorBox (second);
                if (second.control != nullptr)
                    second.control->setBounds (c + 11, y2, 52, h2);
            }
            else if (first.control != nullptr)
            {
                first.control->setBounds (c - 40, y, 80, h);
            }
        }
        else
        {
            if (first.control != nullptr)
                first.control->setBounds (c - 50, 70, 100, 100);
            if (first.valueBox != nullptr)
                first.valueBox->setBounds (c - 36, 176, 72, 22);
        }
    }
}

void StageBlock::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.setFont (oruvan::ui::sansFont (12.0f));
    g.setColour (on ? colour : titleOff);
    // The tag's tracked width sets where the title starts, 28 px past the tag.
    const float tagW = oruvan::ui::trackedWidth (g.getCurrentFont(), spec.tag, 2.8f);
    oruvan::ui::drawTracked (g, spec.tag, { 16.0f, 0.0f, tagW + 4.0f, 40.0f }, juce::Justification::centredLeft, 2.8f);

    g.setFont (oruvan::ui::sansFont (9.0f));
    g.setColour (dimText);
    oruvan::ui::drawTracked (g, spec.title, { tagW + 28.0f, 0.0f, 260.0f, 40.0f }, juce::Justification::centredLeft, 1.4f);
    // Each header selector's label is right-aligned in a 160 px box ending 12 px left of the
    // selector.
    for (auto& item : items)
        if (item->spec.placement == headerRow && item->spec.kind == choiceSelector && item->control != nullptr)
            oruvan::ui::drawTracked (g, item->spec.label, { (float) item->control->getX() - 172.0f, 0.0f, 160.0f, 40.0f },
                                     juce::Justification::centredRight, 1.6f);
    if (showHint)
        oruvan::ui::drawTracked (g, spec.hint, { (float) w - 476.0f, 0.0f, 460.0f, 40.0f }, juce::Justification::centredRight, 1.6f);

    for (auto x : dividers)
    {
        g.setColour (grooveDark);
        // The half-pixel offsets centre each one-pixel line on a pixel column so it draws crisp.
        g.drawLine ((float) x + 0.5f, 54.0f, (float) x + 0.5f, (float) h - 14.0f, 1.0f);
        g.setColour (grooveLight);
        g.drawLine ((float) x + 1.5f, 54.0f, (float) x + 1.5f, (float) h - 14.0f, 1.0f);
    }

    const float textAlpha = on ? 1.0f : offAlpha;
    for (auto& item : items)
    {
        const auto r = item->captionArea.toFloat();
        if (r.isEmpty())
            continue;
        const auto labelFont = oruvan::ui::sansFont (11.0f);
        const auto valueFont = oruvan::ui::monoFont (9.0f);
        const float labelW = oruvan::ui::trackedWidth (labelFont, item->spec.label, 2.2f);
        const float valueW = item->hzValueText.isNotEmpty() ? oruvan::ui::trackedWidth (valueFont, item->hzValueText, 0.0f) + 6.0f : 0.0f;
        // Label and Hz text are centred together as one run, with 6 px between them.
        const float x0 = r.getX() + r.getWidth() / 2.0f - (labelW + valueW) / 2.0f;
        g.setFont (labelFont);
        g.setColour (captionText.withMultipliedAlpha (textAlpha));
        oruvan::ui::drawTracked (g, item->spec.label, { x0, r.getY(), labelW + 4.0f, r.getHeight() }, juce::Justification::centredLeft, 2.2f);
        if (item->hzValueText.isNotEmpty())
        {
            g.setFont (valueFont);
            g.setColour (dimText.withMultipliedAlpha (textAlpha));
            g.drawText (item->hzValueText, juce::Rectangle<float> (x0 + labelW + 6.0f, r.getY() + 1.0f, valueW + 4.0f, r.getHeight()),
                        juce::Justification::centredLeft, false);
        }
    }
}

void StageBlock::timerCallback()
{
    // Polled here because the stage exposes no change callback in this file; redraw only happens
    // when the state flips.
    const bool nowOn = stage.isOn();
    if (nowOn != on)
    {
        on = nowOn;
        applyOpacity();
        repaint();
    }
    for (auto& item : items)
    {
        auto text = companionText (*item);
        if (text == item->hzValueText)
            continue;
        item->hzValueText = std::move (text);
        // Only the changed caption is repainted, clipped to the block so an area outside it is
        // skipped.
        const auto area = item->captionArea.getIntersection (getLocalBounds());
        if (! area.isEmpty())
            repaint (area);
    }
}
} // namespace velto
