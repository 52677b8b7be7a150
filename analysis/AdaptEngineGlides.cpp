#include "analysis/AdaptEngine.h"

#include <cstring>

// The glides and the offsets bookkeeping: how the engine moves its managed parameters (inside host
// change gestures) and how it learns the user's trims of them.

namespace
{
float realValue (const juce::RangedAudioParameter& param)
{
    return param.convertFrom0to1 (param.getValue());
}
} // namespace

AdaptEngine::Managed* AdaptEngine::findManaged (const char* id) const noexcept
{
    for (auto& record : managed)
        if (std::strcmp (record->id, id) == 0)
            return record.get();
    return nullptr;
}

void AdaptEngine::animateTo (const std::vector<std::pair<const char*, float>>& targets, bool setBaseline)
{
    for (const auto& [id, value] : targets)
    {
        auto* record = findManaged (id);
        if (record == nullptr || record->param == nullptr)
            continue;

        float target = value;
        if (setBaseline)
        {
            record->baseline = value;
            record->hasBaseline = true;
            target = value + record->offset.load();
        }

        const auto& range = record->param->getNormalisableRange();
        record->from = realValue (*record->param);
        record->to = juce::jlimit (range.start, range.end, target);
        if (! record->gliding.exchange (true))
            record->param->beginChangeGesture();
    }

    glideStartMs = clock();
    gliding = true;
    startTimerHz (glideTimerHz);
}

void AdaptEngine::cancelGlides()
{
    for (auto& record : managed)
        if (record->gliding.exchange (false))
            record->param->endChangeGesture();
    gliding = false;

    const auto s = state.load();
    if (s != ListenState::Listening && s != ListenState::Analysing)
        stopTimer();
}

void AdaptEngine::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Compares against the table's texts in place: no string is built, nothing is allocated.
    for (auto& record : managed)
    {
        if (parameterID != record->id)
            continue;
        if (record->hasBaseline.load() && ! record->gliding.load())
            record->offset = newValue - record->baseline.load();
        return;
    }
}
