#pragma once

// An independent true-peak meter for tests: the band-limited signal through the samples is
// evaluated between them with a long Kaiser-windowed sinc, and each local maximum is refined by a
// parabola through its neighbours. Much longer and finer than any interpolator a stage would run.

#include <cmath>
#include <vector>

namespace velto::test
{
struct TruePeakMeter
{
    // halfTaps samples on each side of a point; `oversampling` points per sample.
    explicit TruePeakMeter (int oversampling = 16, int halfTaps = 128, double kaiserBeta = 12.0);

    // Largest magnitude of the reconstructed signal between samples begin and end (exclusive),
    // reading samples outside that span (zeros beyond the signal).
    double measure (const float* x, int numSamples, int begin, int end) const;

    int oversampling, halfTaps;
    std::vector<std::vector<double>> kernels;   // one per fractional point, 2 * halfTaps taps
};

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }
} // namespace velto::test
