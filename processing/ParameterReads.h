#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

// How a stage reads its parameters' raw values (at grid points only). A stage built without a
// parameter (tests) sees the fallback.
namespace velto
{
inline float readParam (const std::atomic<float>* p, float fallback = 0.0f) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}

// A switch (a toggle or a two-item choice) is on from above 0.5.
inline bool readSwitch (const std::atomic<float>* p) noexcept
{
    return readParam (p) > 0.5f;
}

// A choice parameter's raw value as an index: nearest integer, ties to even, within the table.
inline int choiceIndex (float raw, int count) noexcept
{
    if (! (raw == raw))
        return 0;
    const float r = std::nearbyint (std::clamp (raw, -1.0f, (float) count));
    return std::clamp ((int) r, 0, count - 1);
}
} // namespace velto
