#pragma once

// Power of the part of a signal above a frequency, through a steep high-pass (an eighth-order
// Butterworth in double precision), so that a loud low tone leaves nothing behind and what is
// measured is only what lies above the edge.

namespace velto::test
{
// Mean square of the signal above `edgeHz`, in dB relative to a full-scale sine's mean square,
// over [from, n) after running the filter from the start.
double powerAboveDb (const float* x, int n, double sampleRate, double edgeHz, int from = 0);
} // namespace velto::test
