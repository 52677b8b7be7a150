#include <gtest/gtest.h>
#include "processing/dsp/Oversampler.h"
#include "tests/support/Audio.h"

using oruvan::DoublePair;
using Loops = oruvan::Oversampler::Loops;
using namespace velto::test;

namespace
{
// Runs two signals (one per lane) through the oversampler with the given shaper, in blocks of
// the given sizes (cycled), and returns both lanes.
template <typename Shaper>
std::array<std::vector<double>, 2> runPairs (const std::vector<double>& left, const std::vector<double>& right,
                                            const std::vector<int>& blocks, Shaper shaper, Loops loops = Loops::portable)
{
    oruvan::Oversampler os;
    os.prepare (loops);
    EXPECT_EQ (os.getLoops(), loops);
    const int n = (int) left.size();
    std::array<std::vector<double>, 2> out { std::vector<double> ((size_t) n), std::vector<double> ((size_t) n) };
    size_t b = 0;
    for (int start = 0; start < n;)
    {
        const int len = std::min ({ blocks[b++ % blocks.size()], n - start, oruvan::Oversampler::maxBlock });
        DoublePair block[oruvan::Oversampler::maxBlock];
        for (int i = 0; i < len; ++i)
            block[i] = DoublePair { left[(size_t) (start + i)], right[(size_t) (start + i)] };
        os.process (block, len, shaper);
        for (int i = 0; i < len; ++i)
        {
            out[0][(size_t) (start + i)] = block[i][0];
            out[1][(size_t) (start + i)] = block[i][1];
        }
        start += len;
    }
    return out;
}

const auto identity = [] (DoublePair*, int) {};

std::vector<double> sineD (double frequency, double rate, int n, double amplitude)
{
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * std::sin (2.0 * pi * frequency * i / rate);
    return x;
}

// Every build of the loops this processor can run.
std::vector<Loops> builds()
{
    std::vector<Loops> b { Loops::portable };
    if (oruvan::wideArithmeticAvailable())
        b.push_back (Loops::wide);
    if (oruvan::widestArithmeticAvailable())
        b.push_back (Loops::widest);
    return b;
}

// A cubic curve with a gain per base-rate sample (1, 1.1, 1.2, 1, ...), on pairs.
struct GainedCube
{
    void operator() (DoublePair* y, int count) const noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            const double g = 1.0 + 0.1 * ((j / 4) % 3);
            y[j] = y[j] * g - y[j] * y[j] * y[j] * oruvan::both (0.3);
        }
    }
};

#if ORUVAN_WIDE_PATH
// The same curve, also on quads (two quads per base-rate sample) and octets (one per sample).
struct GainedCubeOnQuads : GainedCube
{
    using GainedCube::operator();
    ORUVAN_WIDE_TARGET void operator() (oruvan::DoubleQuad* y, int count) const noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            const double g = 1.0 + 0.1 * ((j / 2) % 3);
            y[j] = y[j] * g - y[j] * y[j] * y[j] * 0.3;
        }
    }
    ORUVAN_WIDEST_TARGET void operator() (oruvan::DoubleOctet* y, int count) const noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            const double g = 1.0 + 0.1 * (j % 3);
            y[j] = y[j] * g - y[j] * y[j] * y[j] * 0.3;
        }
    }
};
#endif
} // namespace

TEST (Oversampler, IdentityImpulsePeaksAt97AndIsSymmetric)
{
    for (Loops loops : builds())
    {
        SCOPED_TRACE ((int) loops);
        for (const auto& blocks : std::vector<std::vector<int>> { { 32 }, { 1 }, { 7, 32, 3 } })
        {
            std::vector<double> left (400, 0.0), right (400, 0.0);
            left[10] = 1.0;
            right[40] = -0.5;
            const auto out = runPairs (left, right, blocks, identity, loops);

            int peak[2] = { 0, 0 };
            for (int lane = 0; lane < 2; ++lane)
                for (int i = 0; i < 400; ++i)
                    if (std::abs (out[(size_t) lane][(size_t) i]) > std::abs (out[(size_t) lane][(size_t) peak[lane]]))
                        peak[lane] = i;
            EXPECT_EQ (peak[0], 10 + 97);
            EXPECT_EQ (peak[1], 40 + 97);

            // Linear phase: the response is symmetric about its peak, and lanes do not leak.
            for (int j = 1; j < 100; ++j)
                ASSERT_NEAR (out[0][(size_t) (107 + j)], out[0][(size_t) (107 - j)], 1e-15) << j;
            for (int i = 0; i < 40 + 97 - 100; ++i)
                ASSERT_EQ (out[1][(size_t) i], 0.0);
        }
    }
}

// The cascade's pass band ripples by up to 2e-6 (about 7.6e-7 from each pass through the 31-tap
// stage), relative to the level: a full-scale sine comes out within 2e-6 of its delayed self.
TEST (Oversampler, SineComesOutDelayedBy97UpTo20kHz)
{
    const double rate = 48000.0;
    const int n = 4096;
    struct Case { double left, right; };
    for (Loops loops : builds())
    {
        for (auto c : { Case { 50.0, 1000.0 }, { 5000.0, 10000.0 }, { 15000.0, 18000.0 }, { 19500.0, 20000.0 } })
        {
            const auto l = sineD (c.left, rate, n, 1.0), r = sineD (c.right, rate, n, 1.0);
            const auto out = runPairs (l, r, { 32 }, identity, loops);
            double worst = 0.0;
            for (int i = 400; i < n; ++i)
            {
                worst = std::max (worst, std::abs (out[0][(size_t) i] - l[(size_t) (i - 97)]));
                worst = std::max (worst, std::abs (out[1][(size_t) i] - r[(size_t) (i - 97)]));
            }
            EXPECT_LT (worst, 2e-6) << c.left << " / " << c.right << " Hz, loops " << (int) loops;
        }
    }
}

TEST (Oversampler, HalfBandStagesRejectImages)
{
    // Doubling the rate leaves an image of f at (low rate - f) for the filter to remove.
    auto imageDb = [] (auto& stage, double f, double lowRate)
    {
        const int n = 32 * 60;   // whole periods of both tones in the settled half
        const auto x = sineD (f, lowRate, n, 1.0);
        std::vector<float> up ((size_t) (2 * n));
        for (int start = 0; start < n; start += 32)
        {
            DoublePair in[32], out[64];
            for (int i = 0; i < 32; ++i)
                in[i] = DoublePair { x[(size_t) (start + i)], 0.0 };
            stage.up (in, out, 32);
            for (int i = 0; i < 64; ++i)
                up[(size_t) (2 * start + i)] = (float) out[i][0];
        }
        const float* settled = up.data() + n;
        const double image = toneAmplitude (settled, n, lowRate - f, 2.0 * lowRate);
        const double wanted = toneAmplitude (settled, n, f, 2.0 * lowRate);
        return 20.0 * std::log10 (image / wanted);
    };

    // 48 -> 96 kHz: a 20 kHz tone's image at 28 kHz; 96 -> 192 kHz: its image at 76 kHz.
    oruvan::oversampling::Stage<89, 32> a;
    oruvan::oversampling::Stage<15, 32> b;
    a.reset();
    b.reset();
    EXPECT_LT (imageDb (a, 20000.0, 48000.0), -125.0);
    EXPECT_LT (imageDb (b, 20000.0, 96000.0), -115.0);
}

// The wide loops sum in another order and fuse multiply-adds; what comes out is the same signal.
// The AVX-512 build sums every output as the AVX2 one does, so the two give the same bits, and a
// shaper that takes quads or octets sees the samples of the same base-rate samples as one that
// takes pairs.
TEST (Oversampler, WideAndPortableLoopsAgree)
{
#if ORUVAN_WIDE_PATH
    if (! oruvan::wideArithmeticAvailable())
        GTEST_SKIP() << "no AVX2 and FMA here";
    const auto l = sineD (3000.0, 48000.0, 3000, 0.9), r = sineD (7100.0, 48000.0, 3000, 0.7);
    const std::vector<int> blocks { 32, 5, 1, 12 };
    const auto portable = runPairs (l, r, blocks, GainedCube {}, Loops::portable);
    const auto wide = runPairs (l, r, blocks, GainedCube {}, Loops::wide);
    const auto wideOnQuads = runPairs (l, r, blocks, GainedCubeOnQuads {}, Loops::wide);
    for (int lane = 0; lane < 2; ++lane)
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (wide[(size_t) lane][i], portable[(size_t) lane][i], 1e-13) << i;
            ASSERT_EQ (wideOnQuads[(size_t) lane][i], wide[(size_t) lane][i]) << i;
        }

    if (oruvan::widestArithmeticAvailable())
    {
        const auto widest = runPairs (l, r, blocks, GainedCubeOnQuads {}, Loops::widest);
        for (int lane = 0; lane < 2; ++lane)
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_EQ (widest[(size_t) lane][i], wide[(size_t) lane][i]) << i;
    }
#else
    GTEST_SKIP() << "the portable loops are the only ones here";
#endif
}

// Every build sums each output in one order whatever the block sizes: blocks that leave spare
// outputs in the wide loops' last pass give the same bits as whole blocks.
TEST (Oversampler, BlockSizesDoNotChangeTheBits)
{
    const auto l = sineD (2500.0, 48000.0, 2000, 0.8), r = sineD (9100.0, 48000.0, 2000, 0.6);
    const auto cube = [] (DoublePair* y, int count)
    {
        for (int j = 0; j < count; ++j)
            y[j] = y[j] - y[j] * y[j] * y[j] * oruvan::both (0.3);
    };
    for (Loops loops : builds())
    {
        SCOPED_TRACE ((int) loops);
        const auto whole = runPairs (l, r, { 32 }, cube, loops);
        const auto split = runPairs (l, r, { 7, 32, 3, 1, 12, 9 }, cube, loops);
        for (int lane = 0; lane < 2; ++lane)
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_EQ (split[(size_t) lane][i], whole[(size_t) lane][i]) << i;
    }
}
