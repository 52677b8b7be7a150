#pragma once



namespace velto
{
// Second-order section {b0, b1, b2, a1, a2} with a0 = 1.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static BiquadCoefficients peak (double sampleRate, double frequency, double q, double gainDb);
    static BiquadCoefficients highShelf (double sampleRate, double frequency, double q, double gainDb);
    static BiquadCoefficients lowShelf (double sampleRate, double frequency, double q, double gainDb);

    bool isIdentity() const noexcept { return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0; }
};
} // namespace velto
