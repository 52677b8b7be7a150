/*
 * Tests the biquad designers by measuring what they do, not by reading their formulas. Each design
 * is fed a unit impulse through one or more BiquadState sections in series. The resulting response
 * is then read with responseDb at chosen frequencies, or checked with decaysToSilence. The cases
 * cover gain at the centre and corners, a cut undoing its equal boost, stability near and above
 * Nyquist and with very low Q, and unusable arguments falling back to the identity.
 */
#include <gtest/gtest.h>
#include "processing/StageTools.h"
#include "tests/support/Response.h"

using namespace velto;
using namespace velto::test;

namespace
{
// Unit impulse through sections in series (double precision, as the stages run them).
std::vector<float> sectionImpulseResponse (std::initializer_list<BiquadCoefficients> sections, double sampleRate,
                                           double seconds = 0.25)
{
    // One state per section, in the same order as the initializer list, so each section keeps its
    // own history from sample to sample.
    std::vector<BiquadState> states (sections.size());
    // The length is truncated: the default 0.25 s at 48000 Hz gives 12000 samples.
    std::vector<float> out ((size_t) (seconds * sampleRate));
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The sample passes through every section in double and is rounded to float only when
        // stored.
        double x = i == 0 ? 1.0 : 0.0;
        size_t k = 0;
        for (const auto& c : sections)
            x = states[k++].process (c, x);
        out[i] = (float) x;
    }
    return out;
}

double largestDeviationFromImpulse (const std::vector<float>& y)
{
    // A perfect cascade leaves exactly 1 at sample 0 and 0 everywhere else. So the worst deviation
    // is the distance from 1 at the start or the largest magnitude after it.
    double worst = std::abs (y[0] - 1.0);
    for (size_t i = 1; i < y.size(); ++i)
        worst = std::max (worst, (double) std::abs (y[i]));
    return worst;
}

using Designer = BiquadCoefficients (*) (double, double, double, double);
} // namespace

TEST (BiquadDesign, PeakKeepsItsAnalogShapeUpToNyquist)
{
    const auto ir = sectionImpulseResponse ({ BiquadCoefficients::peak (48000, 1000, 1, 6) }, 48000);
    EXPECT_NEAR (responseDb (ir, 1000, 48000), 6.0, 0.01);
    EXPECT_NEAR (responseDb (ir, 0, 48000), 0.0, 0.01);
    // The tolerance pins the Nyquist response between 0.008 and 0.014 dB rather than at exactly 0
    // dB.
    EXPECT_NEAR (responseDb (ir, 24000, 48000), 0.011, 0.003);   // no cramping toward Nyquist
}

TEST (BiquadDesign, ShelvesReachHalfTheirGainAtTheCorner)
{
    const auto high = sectionImpulseResponse ({ BiquadCoefficients::highShelf (48000, 6000, 0.7071, 12) }, 48000);
    EXPECT_NEAR (responseDb (high, 100, 48000), 0.0, 0.05);
    // Half of the +12 dB shelf gain, 6 dB, is expected at the 6 kHz corner, within 0.3 dB.
    EXPECT_NEAR (responseDb (high, 6000, 48000), 6.0, 0.3);
    EXPECT_GT (responseDb (high, 20000, 48000), 11.0);

    const auto low = sectionImpulseResponse ({ BiquadCoefficients::lowShelf (48000, 700, 0.7071, -6) }, 48000);
    EXPECT_NEAR (responseDb (low, 10, 48000), -6.0, 0.05);
    // The -6 dB low shelf reads -3 dB at its 700 Hz corner.
    EXPECT_NEAR (responseDb (low, 700, 48000), -3.0, 0.1);
    EXPECT_NEAR (responseDb (low, 15000, 48000), 0.0, 0.05);
}

// A cut followed by the equal boost leaves the signal as it was.
TEST (BiquadDesign, CutUndoesTheEqualBoost)
{
    struct Case { const char* name; Designer design; double fs, f, q, g; };
    const Case cases[] = {
        { "peak 1k", &BiquadCoefficients::peak, 48000, 1000, 1.0, 6 },
        { "peak 14k", &BiquadCoefficients::peak, 44100, 14000, 1.8, 12 },
        { "peak 120 Hz at 192k", &BiquadCoefficients::peak, 192000, 120, 1.8, 12 },
        { "high shelf", &BiquadCoefficients::highShelf, 48000, 9000, 0.7071, 12 },
        { "low shelf", &BiquadCoefficients::lowShelf, 44100, 700, 0.7071, 3 },
    };
    for (const auto& c : cases)
    {
        // Cut and boost share rate, frequency and Q and differ only in the sign of the gain. In
        // series they should leave a unit impulse to within 1e-6.
        const auto cut = c.design (c.fs, c.f, c.q, -c.g), boost = c.design (c.fs, c.f, c.q, c.g);
        EXPECT_LT (largestDeviationFromImpulse (sectionImpulseResponse ({ cut, boost }, c.fs)), 1e-6) << c.name;
    }
}

// A strong high-shelf boost near Nyquist fits a numerator with a zero outside the unit circle; the
// cut of the same size must still decay, with the boost's magnitude inverted.
TEST (BiquadDesign, StrongHighShelfCutNearNyquistStaysStable)
{
    for (double g : { 14.0, 18.0, 24.0 })
    {
        // At 48 kHz, 21 kHz lies 3 kHz below Nyquist.
        const auto cut = BiquadCoefficients::highShelf (48000, 21000, 0.7071, -g);
        const auto boost = BiquadCoefficients::highShelf (48000, 21000, 0.7071, g);
        const auto cutIr = sectionImpulseResponse ({ cut }, 48000);
        const auto boostIr = sectionImpulseResponse ({ boost }, 48000);
        // The ASSERT stops this gain's checks if the cut never decays, since its dB readings would
        // then mean nothing.
        ASSERT_TRUE (decaysToSilence (cutIr)) << g << " dB";
        // The probes run up to 23.9 kHz, just under the 24 kHz Nyquist, where the two dB responses
        // must mirror each other.
        for (double f : { 50.0, 5000.0, 15000.0, 21000.0, 23900.0 })
            EXPECT_NEAR (responseDb (cutIr, f, 48000), -responseDb (boostIr, f, 48000), 0.01) << g << " dB at " << f;
    }
}

// Bands asked for at or above Nyquist are designed just below it: stable, with the cut where the
// band can still be heard.
TEST (BiquadDesign, BandsAboveNyquistStayStable)
{
    for (double fs : { 22050.0, 24000.0 })
        for (double g : { -12.0, 12.0 })
        {
            // At 22050 and 24000 Hz, Nyquist is 11025 and 12000 Hz, so the 14 kHz request lies
            // above it.
            const auto peak = sectionImpulseResponse ({ BiquadCoefficients::peak (fs, 14000, 1.8, g) }, fs);
            ASSERT_TRUE (decaysToSilence (peak)) << fs << " " << g;
            // 0.49 of the rate sits just under Nyquist, where the band's full gain is expected
            // within 1 dB.
            EXPECT_NEAR (responseDb (peak, 0.49 * fs, fs), g, 1.0) << fs << " " << g;
            EXPECT_NEAR (responseDb (peak, 1000, fs), 0.0, 0.1) << fs << " " << g;

            const auto shelf = sectionImpulseResponse ({ BiquadCoefficients::highShelf (fs, 16000, 0.7071, g) }, fs);
            ASSERT_TRUE (decaysToSilence (shelf)) << fs << " " << g;
        }
}

// A very wide, very strong peak puts its poles on the real axis.
TEST (BiquadDesign, OverdampedPeakStaysStable)
{
    // Q 0.02 with +24 dB. The one-second response, instead of the 0.25 s default, gives
    // decaysToSilence a longer tail to judge.
    const auto ir = sectionImpulseResponse ({ BiquadCoefficients::peak (48000, 1000, 0.02, 24) }, 48000, 1.0);
    ASSERT_TRUE (decaysToSilence (ir));
    EXPECT_NEAR (responseDb (ir, 1000, 48000), 24.0, 0.1);
}

TEST (BiquadDesign, UnusableArgumentsGiveTheIdentity)
{
    // A NaN gain or frequency, a zero frequency, a zero Q and an infinite sample rate each give
    // the identity instead of a filter.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE (BiquadCoefficients::peak (48000, 1000, 1, nan).isIdentity());
    EXPECT_TRUE (BiquadCoefficients::peak (48000, nan, 1, 6).isIdentity());
    EXPECT_TRUE (BiquadCoefficients::peak (48000, 0, 1, 6).isIdentity());
    EXPECT_TRUE (BiquadCoefficients::peak (48000, 1000, 0, 6).isIdentity());
    EXPECT_TRUE (BiquadCoefficients::highShelf (inf, 1000, 0.7071, 6).isIdentity());
}
