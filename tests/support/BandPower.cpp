/*
 * Measures the power above an edge frequency. The signal runs through four cascaded second-order
 * high-pass sections in double precision, and the squared output is summed from `from` onward and
 * reported in dB against a full-scale sine.
 */
#include <algorithm>
#include <cmath>
#include "tests/support/BandPower.h"

namespace velto::test
{
double powerAboveDb (const float* x, int n, double sampleRate, double edgeHz, int from)
{
    // Quality factors of the four sections of an eighth-order Butterworth.
    constexpr double qs[] = { 0.50979558, 0.60134489, 0.89997622, 2.56291545 };
    struct Section
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
    };
    Section sections[4];
    // Pre-warped bilinear-transform constant; edgeHz must stay below half the rate for it to stay
    // finite and positive.
    const double w = std::tan (3.14159265358979323846 * edgeHz / sampleRate);
    for (int s = 0; s < 4; ++s)
    {
        const double norm = 1.0 / (1.0 + w / qs[s] + w * w);
        sections[s] = { norm, -2.0 * norm, norm, 2.0 * (w * w - 1.0) * norm, (1.0 - w / qs[s] + w * w) * norm };
    }

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        double y = x[i];
        for (auto& s : sections)
        {
            // Transposed direct form II; each section keeps its two state values across samples,
            // starting from zero.
            const double out = s.b0 * y + s.z1;
            s.z1 = s.b1 * y - s.a1 * out + s.z2;
            s.z2 = s.b2 * y - s.a2 * out;
            y = out;
        }
        if (i >= from)
            sum += y * y;
    }
    const double meanSquare = sum / std::max (1, n - from);
    // A full-scale sine has a mean square of 0.5, so it reads 0 dB. Silence hits the 1e-300 floor,
    // -3000 dB. When from >= n, the sum is divided by 1.
    return 10.0 * std::log10 (std::max (meanSquare / 0.5, 1e-300));
}
} // namespace velto::test
