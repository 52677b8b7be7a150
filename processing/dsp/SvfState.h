#pragma once



namespace velto
{
// Trapezoidal state-variable filter, one channel.
struct SvfState
{
    double s1 = 0.0, s2 = 0.0;

    struct Outputs { double low, band, high; };

    // g = tan(pi fc / fs), k = 1 / Q
    Outputs process (double x, double g, double k) noexcept
    {
        const double band = (s1 + g * (x - s2)) / (1.0 + g * (g + k));
        const double low = s2 + g * band;
        s1 = 2.0 * band - s1;
        s2 = 2.0 * low - s2;
        return { low, band, x - k * band - low };
    }

    void reset() noexcept { s1 = s2 = 0.0; }
};
} // namespace velto
