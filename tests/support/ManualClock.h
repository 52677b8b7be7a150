#pragma once

// A clock the test moves by hand, for components that take an oruvan::ui::MillisecondClock.

#include "toolkit/ui/Clock.h"

namespace velto::test
{
struct ManualClock
{
    juce::uint32 now = 1000;   // away from 0, so "never" and "at start" differ

    void advance (juce::uint32 ms) { now += ms; }
    // The clock to hand to a component; it reads this object, which must outlive the component.
    oruvan::ui::MillisecondClock clock() { return [this] { return now; }; }
};
} // namespace velto::test
