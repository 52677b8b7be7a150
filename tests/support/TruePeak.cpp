/*
 * Precomputes one Kaiser-windowed sinc kernel for each oversampled fractional position, with the
 * window scaled to 1 at its centre. measure then rebuilds the signal at every oversampled point of
 * the span and takes magnitudes. It lifts each local maximum to the top of a parabola through it
 * and its two neighbours. The Bessel series serves both the window and its normalisation.
 */
#include <algorithm>
#include <cmath>
#include "tests/support/TruePeak.h"

namespace velto::test
{
namespace
{
// Power series of the modified Bessel function of order 0, to full double precision.
double besselI0Series (double x)
{
    double sum = 1.0, term = 1.0;
    const double q = 0.25 * x * x;
    // Each term is the previous one times q/k², so the terms shrink once k passes x/2. The loop
    // stops when a term falls below 1e-17 of the sum, or after 199 terms. With beta 12, q is 36.
    for (int k = 1; k < 200 && term > 1e-17 * sum; ++k)
    {
        term *= q / ((double) k * k);
        sum += term;
    }
    return sum;
}
} // namespace

// halfTaps is rounded up to an even number, so 127 becomes 128. That keeps 2 * halfTaps a multiple
// of four for the unrolled loop in measure.
TruePeakMeter::TruePeakMeter (int os, int halfTapsWanted, double beta) : oversampling (os), halfTaps ((halfTapsWanted + 1) / 2 * 2)
{
    constexpr double pi = 3.14159265358979323846;
    const double norm = besselI0Series (beta);
    const int half = halfTaps;   // even, so the taps come in fours
    kernels.resize ((size_t) os);
    for (int q = 0; q < os; ++q)
    {
        const double frac = (double) q / os;
        auto& kernel = kernels[(size_t) q];
        kernel.resize ((size_t) (2 * half));
        // Tap t weighs the sample at offset t - half + 1 from the sample before the point.
        for (int t = 0; t < 2 * half; ++t)
        {
            const double x = frac - (t - half + 1);
            const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
            // r is the tap's distance divided by half, and the window is zero where |x| reaches
            // half. With half 128 and frac 0.5, tap 127 has x = 0.5 and sits right next to the
            // point.
            const double r = x / half;
            kernel[(size_t) t] = r * r < 1.0 ? sinc * besselI0Series (beta * std::sqrt (1.0 - r * r)) / norm : 0.0;
        }
    }
}

double TruePeakMeter::measure (const float* x, int n, int begin, int end) const
{
    auto sampleAt = [&] (int i) { return i >= 0 && i < n ? (double) x[i] : 0.0; };
    auto valueAt = [&] (long point)   // point counts oversampled steps from sample 0
    {
        if (point < 0)
            return 0.0;
        // With oversampling 16, point 35 is sample 2 at fraction 3/16. Points that fall on a whole
        // sample return that sample without using a kernel.
        const int j = (int) (point / oversampling);
        const int q = (int) (point % oversampling);
        if (q == 0)
            return sampleAt (j);
        const auto& kernel = kernels[(size_t) q];
        const int first = j - halfTaps + 1;
        // Near either end of the signal the taps would leave the array, so this slower loop reads
        // zeros there through sampleAt.
        if (first < 0 || first + 2 * halfTaps > n)
        {
            double v = 0.0;
            for (int t = 0; t < 2 * halfTaps; ++t)
                v += kernel[(size_t) t] * sampleAt (first + t);
            return v;
        }
        // Four running sums so the additions pipeline.
        double v[4] = { 0.0, 0.0, 0.0, 0.0 };
        const float* s = x + first;
        for (int t = 0; t < 2 * halfTaps; t += 4)
            for (int k = 0; k < 4; ++k)
                v[k] += kernel[(size_t) (t + k)] * (double) s[t + k];
        return (v[0] + v[1]) + (v[2] + v[3]);
    };

    // One extra point on each side gives every point of the span two neighbours. For example,
    // begin 0, end 2 and oversampling 16 fill 34 values for points −1 to 32, and centres 0 to 31
    // are tested.
    const long first = (long) begin * oversampling, last = (long) end * oversampling;
    std::vector<double> v ((size_t) (last - first + 2));
    for (long p = first - 1; p <= last; ++p)
        v[(size_t) (p - first + 1)] = std::abs (valueAt (p));

    double peak = 0.0;
    for (size_t i = 1; i + 1 < v.size(); ++i)
    {
        const double l = v[i - 1], c = v[i], r = v[i + 1];
        peak = std::max (peak, c);
        const double curvature = l + r - 2.0 * c;
        // Only a maximum (c not below either neighbour) with negative curvature is refined. For
        // example, l 0.8, c 1.0 and r 0.9 give curvature −0.3 and a vertex of about 1.0042.
        if (c >= l && c >= r && curvature < 0.0)
            peak = std::max (peak, c - (r - l) * (r - l) / (8.0 * curvature));
    }
    return peak;
}
} // namespace velto::test
