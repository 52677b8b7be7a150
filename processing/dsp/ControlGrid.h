#pragma once

#include <cstddef>

namespace velto
{
// Stages recompute their control values every this many samples, whatever the host's blocks.
constexpr int controlGrid = 32;

// A control value interpolated linearly across one 32-sample grid period. retarget() starts
// from the previous period's end value, not from where the running value got to; next() adds the
// increment before the value is used, so the 32nd sample sees the new end value.
template <typename T>
struct GridValue
{
    T value {}, end {}, increment {};

    void snap (T v) noexcept { value = end = v; increment = T {}; }

    void retarget (T newEnd) noexcept
    {
        value = end;
        increment = (newEnd - end) * T (0.03125);
        end = newEnd;
    }

    T next() noexcept { return value += increment; }
    bool isMoving() const noexcept { return increment != T {}; }
};
} // namespace velto
