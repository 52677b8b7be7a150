#pragma once

// The millisecond clock that timed drawing (animations, pulses, progress) reads. Components take
// one so that a test can hand in its own and step it, instead of waiting on the wall clock.

#include <functional>
#include <juce_core/juce_core.h>

namespace oruvan::ui
{
// Returns the framework's 32-bit millisecond counter or a stand-in; an elapsed time is the
// unsigned 32-bit difference of two readings, so the wrap-around is harmless.
using MillisecondClock = std::function<juce::uint32()>;

inline MillisecondClock systemMillisecondClock()
{
    return [] { return juce::Time::getMillisecondCounter(); };
}
} // namespace oruvan::ui
