#include "processing/dsp/BiquadCoefficients.h"

#include <algorithm>
#include <cmath>
#include <juce_core/juce_core.h>

// Magnitude-matched second-order sections: poles by impulse invariance of the analog prototype,
// numerator fitted to the prototype's magnitude at DC, at Nyquist and at one frequency between,
// so boosts and cuts near Nyquist keep their analog shape instead of cramping.

namespace velto
{
namespace
{
constexpr double shelfQ = 0.7071;
constexpr double shelfZeta = 0.7071135624381276;   // 1 / (2 * 0.7071)
constexpr double pi = juce::MathConstants<double>::pi;

// A band centred near or above Nyquist has no sensible fit (the numerator gets clamped and its
// inverse, the cut, blows up). Bands asked for higher are designed here instead, where a peak of any
// gain and Q still fits; every rate from 32 kHz up keeps all of the chain's bands below it.
constexpr double highestDesignFraction = 0.49;

enum class Shape { peak, highShelf, lowShelf };

// |H(jx)|^2 of the analog prototype, x = f / f0.
double prototypeMagnitudeSquared (Shape shape, double x, double A, double q)
{
    const double x2 = x * x;
    switch (shape)
    {
        case Shape::peak:
        {
            const double re = 1.0 - x2;
            const double num = re * re + (x * A / q) * (x * A / q);
            const double den = re * re + (x / (A * q)) * (x / (A * q));
            return num / den;
        }
        case Shape::highShelf:
        {
            const double sa = std::sqrt (A) / shelfQ;
            const double reN = 1.0 - A * x2, reD = A - x2;
            return A * A * (reN * reN + (x * sa) * (x * sa)) / (reD * reD + (x * sa) * (x * sa));
        }
        case Shape::lowShelf:
        {
            const double sa = std::sqrt (A) / shelfQ;
            const double reN = A - x2, reD = 1.0 - A * x2;
            return A * A * (reN * reN + (x * sa) * (x * sa)) / (reD * reD + (x * sa) * (x * sa));
        }
    }
    return 1.0;
}

// Reflects any zero of the numerator that lies on or outside the unit circle to its mirror image
// inside, scaled so the magnitude on the unit circle is unchanged. A strong high-shelf boost near
// Nyquist gets such a zero from the fit; its inverse (the cut) would put a pole there.
void makeNumeratorMinimumPhase (BiquadCoefficients& c)
{
    const double disc = c.b1 * c.b1 - 4.0 * c.b0 * c.b2;
    if (disc < 0.0)
    {
        // Complex pair with |z|^2 = b2 / b0: the reversed polynomial has the same magnitude.
        if (c.b2 > c.b0)
            std::swap (c.b0, c.b2);
        return;
    }

    const double sq = std::sqrt (disc);
    double r1 = (-c.b1 + sq) / (2.0 * c.b0), r2 = (-c.b1 - sq) / (2.0 * c.b0);
    if (std::abs (r1) <= 1.0 && std::abs (r2) <= 1.0)
        return;

    double scale = c.b0;
    for (auto* r : { &r1, &r2 })
    {
        if (std::abs (*r) > 1.0)
        {
            scale *= std::abs (*r);
            *r = 1.0 / *r;
        }
    }
    c.b0 = scale;
    c.b1 = -scale * (r1 + r2);
    c.b2 = scale * r1 * r2;
}

BiquadCoefficients design (Shape shape, double fs, double f0, double q, double gainDb)
{
    if (gainDb == 0.0)
        return {};
    // Nothing sensible can be designed from these; pass the signal unchanged.
    if (! (std::isfinite (fs) && std::isfinite (f0) && std::isfinite (q) && std::isfinite (gainDb))
        || fs <= 0.0 || f0 <= 0.0 || q <= 0.0)
        return {};

    f0 = std::min (f0, highestDesignFraction * fs);
    const double g = std::abs (gainDb);
    const double A = std::pow (10.0, g / 40.0);

    double fp = f0, zeta = 0.0, fm = 0.0;
    switch (shape)
    {
        case Shape::peak:      fp = f0;                zeta = 1.0 / (2.0 * A * q); fm = std::min (f0, 0.45 * fs);       break;
        case Shape::highShelf: fp = f0 * std::sqrt (A); zeta = shelfZeta;          fm = std::min (0.7 * f0, 0.42 * fs); break;
        case Shape::lowShelf:  fp = f0 / std::sqrt (A); zeta = shelfZeta;          fm = std::min (f0, 0.42 * fs);       break;
    }

    const double wp = 2.0 * pi * fp / fs;
    BiquadCoefficients c;
    c.a2 = std::exp (-2.0 * zeta * wp);
    c.a1 = zeta < 1.0 ? -2.0 * std::exp (-zeta * wp) * std::cos (std::sqrt (1.0 - zeta * zeta) * wp)
                      : -2.0 * std::exp (-zeta * wp) * std::cosh (std::sqrt (zeta * zeta - 1.0) * wp);

    const double s = std::sin (pi * fm / fs);
    const double phi1 = s * s, phi0 = 1.0 - phi1, phi2 = 4.0 * phi0 * phi1;

    const double A0 = (1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2);
    const double A1 = (1.0 - c.a1 + c.a2) * (1.0 - c.a1 + c.a2);
    const double A2 = -4.0 * c.a2;

    const double B0 = A0 * prototypeMagnitudeSquared (shape, 0.0, A, q);
    const double B1 = A1 * prototypeMagnitudeSquared (shape, (fs * 0.5) / f0, A, q);
    const double R = (A0 * phi0 + A1 * phi1 + A2 * phi2) * prototypeMagnitudeSquared (shape, fm / f0, A, q);
    const double B2 = (R - B0 * phi0 - B1 * phi1) / phi2;

    const double W = 0.5 * (std::sqrt (B0) + std::sqrt (B1));
    c.b0 = 0.5 * (W + std::sqrt (std::max (W * W + B2, 0.0)));
    c.b1 = 0.5 * (std::sqrt (B0) - std::sqrt (B1));
    c.b2 = -B2 / (4.0 * c.b0);

    if (gainDb > 0.0)
        return c;

    // A cut is the inverse of the equal boost: exact whenever the boost is minimum-phase, else
    // exact in magnitude.
    makeNumeratorMinimumPhase (c);
    return { 1.0 / c.b0, c.a1 / c.b0, c.a2 / c.b0, c.b1 / c.b0, c.b2 / c.b0 };
}
} // namespace

BiquadCoefficients BiquadCoefficients::peak (double sampleRate, double frequency, double q, double gainDb)
{
    return design (Shape::peak, sampleRate, frequency, q, gainDb);
}

BiquadCoefficients BiquadCoefficients::highShelf (double sampleRate, double frequency, double, double gainDb)
{
    return design (Shape::highShelf, sampleRate, frequency, shelfQ, gainDb);
}

BiquadCoefficients BiquadCoefficients::lowShelf (double sampleRate, double frequency, double, double gainDb)
{
    return design (Shape::lowShelf, sampleRate, frequency, shelfQ, gainDb);
}
} // namespace velto
