#include "bench/SpeechSignal.h"
#include <cmath>
#include <random>

namespace velto::bench
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Two-pole resonator at a formant frequency and bandwidth.
struct Resonator
{
    double a1 = 0.0, a2 = 0.0, gain = 0.0, y1 = 0.0, y2 = 0.0;

    void set (double frequency, double bandwidth, double sampleRate)
    {
        const double r = std::exp (-pi * bandwidth / sampleRate);
        a1 = 2.0 * r * std::cos (2.0 * pi * frequency / sampleRate);
        a2 = -r * r;
        gain = 1.0 - r;
    }

    double process (double x)
    {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Vowel formants (F1, F2, F3 in Hz) the syllables cycle through.
constexpr double vowels[][3] = { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 530, 1840, 2480 },
                                 { 300, 870, 2240 }, { 660, 1720, 2410 } };
} // namespace

SpeechSignal makeSpeechSignal (double sampleRate, double seconds)
{
    const auto n = (size_t) (seconds * sampleRate);
    SpeechSignal s { std::vector<float> (n), std::vector<float> (n) };

    std::mt19937 random (12345);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    Resonator formants[3];
    double hissLow = 0.0, phase = 0.0, peak = 1.0e-9;
    std::vector<double> mono (n);

    const double syllable = 0.25;   // seconds per syllable
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / sampleRate;
        const auto index = (size_t) (t / syllable);
        const double local = std::fmod (t, syllable) / syllable;   // 0..1 inside the syllable

        if (i % 32 == 0)
            for (int f = 0; f < 3; ++f)
                formants[f].set (vowels[index % 5][f], 60.0 + 40.0 * f, sampleRate);

        // Every seventh syllable is a pause; every third ends in a sibilant.
        const bool pause = index % 7 == 6;
        const bool sibilant = index % 3 == 2 && local > 0.6;
        const double voicedEnvelope = pause ? 0.0 : std::sin (pi * std::min (1.0, local / (sibilant ? 0.6 : 1.0)));
        const double level = 0.5 + 0.5 * std::sin (2.0 * pi * 0.3 * t);   // phrases rise and fall

        // Glottal pulses at a gliding pitch of 110..220 Hz.
        const double pitch = 165.0 + 55.0 * std::sin (2.0 * pi * 0.7 * t);
        phase += pitch / sampleRate;
        double pulse = 0.0;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            pulse = 1.0;
        }
        double voiced = 0.0;
        for (auto& f : formants)
            voiced += f.process (pulse);

        // Sibilants: noise with its low part removed (energy mostly above 4 kHz).
        const double noise = uniform (random);
        hissLow += 0.35 * (noise - hissLow);
        const double hiss = sibilant ? (noise - hissLow) * std::sin (pi * (local - 0.6) / 0.4) : 0.0;

        mono[i] = level * (voicedEnvelope * voiced * 6.0 + 0.25 * hiss) + 0.0005 * noise;
        peak = std::max (peak, std::abs (mono[i]));
    }

    // Peak at -6 dBFS; the right channel is a slightly different take of the same voice.
    const double scale = 0.5 / peak;
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = (float) (mono[i] * scale);
        s.right[i] = (float) (mono[i >= 24 ? i - 24 : i] * scale * 0.9);
    }
    return s;
}
} // namespace velto::bench
