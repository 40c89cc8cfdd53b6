// Kick analysis for cloning: the pitch detector, the correlation behind it and the measurements.
#include <gtest/gtest.h>

#include "CloneAnalysis.h"
#include "LagCorrelation.h"
#include "PlainYin.h"
#include "TestSignals.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

using korvane::test::sine;

/** A kick at 0.9 of full scale: the pitch falls from startHz to endHz, the level decays; an
    optional noise burst over the first 5 ms. */
std::vector<float> kick (double sampleRate, double seconds, double endHz, double startHz, double pitchTauMs,
                         double decayTauMs, double clickLevel = 0.0)
{
    return korvane::test::kick (sampleRate, seconds, { endHz, startHz, pitchTauMs, decayTauMs, 0.9, clickLevel });
}

double relativeDifference (double a, double b)
{
    const double scale = std::max (std::abs (a), std::abs (b));
    return scale == 0.0 ? 0.0 : std::abs (a - b) / scale;
}

/** The difference function as the plain sum: each lag's squared differences added in order. */
void plainDifference (const float* x, int firstLag, int lastLag, double* out)
{
    for (int t = firstLag; t <= lastLag; ++t)
    {
        double sum = 0.0;
        for (int j = 0; j < 2048; ++j)
        {
            const double delta = (double) x[j] - (double) x[j + t];
            sum += delta * delta;
        }
        out[t] = sum;
    }
}

/** YIN by the plain sums, step by step: the lag range, the cumulative mean normalised difference
    from the first computed lag, the first lag below 0.15 and the walk down (or the smallest value
    when it is 0.6 or less), and the parabola through the dip. */
float plainYin (const float* x, double sr, float minHz, float maxHz)
{
    const int tauMin = std::max (2, (int) (sr / maxHz));
    const int tauMax = std::min (2046, (int) (sr / minHz));
    if (tauMax <= tauMin)
        return 0.0f;

    std::vector<double> d ((size_t) tauMax + 1, 0.0);
    plainDifference (x, tauMin / 2, tauMax, d.data());
    return korvane::test::plainYinSteps (d, tauMin, tauMax, sr);
}

uint32_t bitsOf (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

/** One 4096-sample frame: a stretch of a signal from `from` on, zero-padded. */
std::vector<float> frameOf (const std::vector<float>& signal, size_t from)
{
    std::vector<float> f (4096, 0.0f);
    for (size_t i = 0; i < 4096 && from + i < signal.size(); ++i)
        f[i] = signal[from + i];
    return f;
}

/** Frames that are hard for a fast difference function, at a rate: energy far above the
    variation (a DC offset, 1-ulp noise), near-matches (periodic with tiny noise, a noise floor
    before an onset), exact matches (silence, a constant), the lowest pitches, denormal levels
    and non-finite samples. */
std::vector<std::pair<std::string, std::vector<float>>> hardFrames (double sr)
{
    std::vector<std::pair<std::string, std::vector<float>>> frames;
    std::mt19937 rng (17);
    std::uniform_int_distribution<int> coin (0, 1);
    std::normal_distribution<double> gauss (0.0, 1.0);

    for (const double dc : { 0.25, -0.5, 0.9 })
    {
        auto k = kick (sr, 0.5, 48.0, 190.0, 35.0, 120.0, 0.2);
        for (auto& v : k)
            v = (float) (v * (1.0 - std::abs (dc)) + dc);
        for (const double at : { 0.0, 0.05, 0.2 })
            frames.push_back ({ "kick on DC " + std::to_string (dc) + " at " + std::to_string (at) + " s",
                                frameOf (k, (size_t) (at * sr)) });
    }

    std::vector<float> dcNoise (4096), alternating (4096);
    for (size_t j = 0; j < 4096; ++j)
    {
        dcNoise[j] = coin (rng) != 0 ? std::nextafter (0.5f, 1.0f) : 0.5f;
        const float level = (j & 1) != 0 ? -0.5f : 0.5f;
        alternating[j] = coin (rng) != 0 ? std::nextafter (level, 1.0f) : level;
    }
    frames.push_back ({ "DC with 1-ulp noise", dcNoise });
    frames.push_back ({ "alternating with 1-ulp noise", alternating });

    for (const int silent : { 300, 2100, 3000 })
    {
        auto k = kick (sr, 0.2, 50.0, 200.0, 40.0, 300.0);
        k.insert (k.begin(), (size_t) silent, 0.0f);
        frames.push_back ({ "kick after " + std::to_string (silent) + " silent samples", frameOf (k, 0) });

        auto floor = k;
        for (size_t i = 0; i < floor.size(); ++i)
            floor[i] = (float) (floor[i] + 1e-6 * gauss (rng));
        frames.push_back ({ "kick after " + std::to_string (silent) + " samples of -120 dB noise", frameOf (floor, 0) });
    }

    for (const double noiseLevel : { 0.0, 1e-9, 1e-7 })
    {
        for (const double hz : { 25.0, 27.5, 31.0, 55.0, 100.0 * 441.0 / 440.0, 250.0 })
        {
            auto x = sine (hz, sr, 4096);
            for (auto& v : x)
                v = (float) (v + noiseLevel * gauss (rng));
            frames.push_back ({ "sine " + std::to_string (hz) + " Hz, noise " + std::to_string (noiseLevel), x });
        }
    }

    // Quiet noise, then a loud tone: the lags comparing noise with noise are tiny against the
    // frame's energy.
    for (const int quiet : { 2200, 3500 })
    {
        std::vector<float> x (4096);
        for (size_t j = 0; j < 4096; ++j)
            x[j] = (int) j < quiet ? (float) (1e-7 * gauss (rng)) : (float) (0.9 * std::sin (twoPi * 100.0 * (double) j / sr));
        frames.push_back ({ "tone after " + std::to_string (quiet) + " samples of quiet noise", x });
    }

    // Exactly periodic: a period of 400 samples repeated.
    std::vector<float> periodic (4096);
    for (size_t j = 0; j < 4096; ++j)
        periodic[j] = (float) std::sin (twoPi * (double) (j % 400) / 400.0);
    frames.push_back ({ "exactly periodic", periodic });

    auto tiny = frameOf (kick (sr, 0.2, 50.0, 120.0, 40.0, 300.0), 0);
    for (auto& v : tiny)
        v *= 1e-38f; // most of them denormal
    frames.push_back ({ "denormal-level kick", tiny });
    frames.push_back ({ "constant", std::vector<float> (4096, 0.3f) });
    frames.push_back ({ "silence", std::vector<float> (4096, 0.0f) });

    auto white = korvane::test::noise (4096, 23);
    frames.push_back ({ "white noise", white });

    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() };
    for (const float special : specials)
    {
        for (const size_t at : { (size_t) 100, (size_t) 3000, (size_t) 4093 })
        {
            auto x = frameOf (kick (sr, 0.2, 50.0, 150.0, 40.0, 300.0), 0);
            x[at] = special;
            frames.push_back ({ std::to_string (special) + " at " + std::to_string (at), x });
        }
    }

    // Several special samples: the same infinity twice makes one lag's sum NaN (inf - inf) and
    // leaves the others infinite; opposite infinities do not; a NaN after an infinity.
    const float inf = std::numeric_limits<float>::infinity();
    struct Special { int at; float value; };
    const std::vector<std::vector<Special>> combinations = {
        { { 500, inf }, { 1500, inf } },     { { 500, inf }, { 1500, -inf } },
        { { 2500, inf }, { 2600, inf } },    { { 2500, -inf }, { 3900, -inf } },
        { { 2500, std::numeric_limits<float>::quiet_NaN() }, { 3000, inf } },
        { { 1000, -inf }, { 1100, inf }, { 1200, -inf } },
    };
    for (const auto& combination : combinations)
    {
        auto x = frameOf (kick (sr, 0.2, 50.0, 150.0, 40.0, 300.0), 0);
        std::string name = "specials";
        for (const auto& special : combination)
        {
            x[(size_t) special.at] = special.value;
            name += " " + std::to_string (special.value) + " at " + std::to_string (special.at);
        }
        frames.push_back ({ name, x });
    }

    std::vector<float> allInfinite (4096, inf), alternatingInfinite (4096);
    for (size_t j = 0; j < 4096; ++j)
        alternatingInfinite[j] = (j & 1) != 0 ? -inf : inf;
    frames.push_back ({ "all infinite", allInfinite });
    frames.push_back ({ "alternating infinities", alternatingInfinite });

    return frames;
}
} // namespace

TEST (LagCorrelation, DirectSumIsThePlainSum)
{
    // Several lags per pass must not change a single bit of any lag's sum.
    for (const double sr : { 44100.0, 192000.0 })
    {
        for (const auto& [name, x] : hardFrames (sr))
        {
            SCOPED_TRACE (name);
            std::vector<double> multi (2047, -1.0), plain (2047, -2.0);
            LagCorrelation::directDifferenceFunction (x.data(), 3, 2046, multi.data());
            plainDifference (x.data(), 3, 2046, plain.data());
            ASSERT_EQ (std::memcmp (multi.data() + 3, plain.data() + 3, 2044 * sizeof (double)), 0);
        }
    }
}

TEST (LagCorrelation, BoundsEncloseThePlainSum)
{
    for (const double sr : { 8000.0, 44100.0, 192000.0 })
    {
        for (const auto& [name, x] : hardFrames (sr))
        {
            SCOPED_TRACE (name);
            std::vector<double> lower (2047, -1.0), upper (2047, -1.0), plain (2047, 0.0);
            LagCorrelation().differenceBounds (x.data(), 1, 2046, lower.data(), upper.data());
            plainDifference (x.data(), 1, 2046, plain.data());

            double energy = 0.0;
            for (const float v : x)
                if (std::isfinite (v))
                    energy += (double) v * v;

            for (int t = 1; t <= 2046; ++t)
            {
                const auto i = (size_t) t;
                // A sum that meets a NaN or an infinity is given exactly, NaN as NaN.
                if (! std::isfinite (plain[i]))
                {
                    ASSERT_EQ (std::isnan (plain[i]), std::isnan (lower[i])) << "lag " << t;
                    ASSERT_EQ (std::isnan (plain[i]), std::isnan (upper[i])) << "lag " << t;
                    if (! std::isnan (plain[i]))
                    {
                        ASSERT_EQ (lower[i], plain[i]) << "lag " << t;
                        ASSERT_EQ (upper[i], plain[i]) << "lag " << t;
                    }
                    continue;
                }

                ASSERT_LE (lower[i], plain[i]) << "lag " << t;
                ASSERT_GE (upper[i], plain[i]) << "lag " << t;
                // Tight enough to settle ordinary decisions: a small part of the frame's energy.
                ASSERT_LE (upper[i] - lower[i], 1e-9 * energy) << "lag " << t;
                if (plain[i] == 0.0)
                {
                    ASSERT_EQ (upper[i], 0.0) << "lag " << t;
                }
            }
        }
    }
}

TEST (LagCorrelation, ExactMatchesAreKnownExactly)
{
    // Kick after 2205 silent samples: the window of 2048 shifted by t < 158 sees only silence, so
    // those differences are exactly zero. A constant frame matches itself at every lag.
    std::vector<float> late (4096, 0.0f);
    const auto tone = sine (60.0, 44100.0, 4096 - 2205);
    std::copy (tone.begin(), tone.end(), late.begin() + 2205);

    struct Case { const char* name; std::vector<float> x; int zeroUpTo; };
    const Case cases[] = { { "leading silence", late, 157 }, { "constant", std::vector<float> (4096, 0.7f), 2046 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<double> lower (2047, -1.0), upper (2047, -1.0);
        LagCorrelation().differenceBounds (c.x.data(), 1, 2046, lower.data(), upper.data());

        for (int t = 1; t <= c.zeroUpTo; ++t)
        {
            ASSERT_EQ (lower[(size_t) t], 0.0) << "lag " << t;
            ASSERT_EQ (upper[(size_t) t], 0.0) << "lag " << t;
        }
    }
}

TEST (DetectPitchYin, IdenticalToThePlainSumsOnHardFrames)
{
    for (const double sr : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& [name, x] : hardFrames (sr))
        {
            SCOPED_TRACE (testing::Message() << sr << " Hz rate, " << name);
            const float fast = detectPitchYin (x.data(), sr, 25.0f, 500.0f);
            EXPECT_EQ (bitsOf (fast), bitsOf (plainYin (x.data(), sr, 25.0f, 500.0f))) << fast;
        }
    }
}


TEST (DetectPitchYin, SilentFirstHalfGivesNoPitch)
{
    // With x[0..2047] silent, d(t) is the energy of x[t..t+2047], which never falls as t grows;
    // so each d(t) is at least the mean of d(o)..d(t) and every normalised value is 1 or more,
    // above the 0.6 limit: no pitch, whatever follows the silence.
    struct Case { double sampleRate; int silent; };
    const Case cases[] = { { 44100, 2048 }, { 44100, 2205 }, { 44100, 3000 }, { 44100, 3800 }, { 48000, 2500 }, { 96000, 2100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz rate, " << c.silent << " silent samples");
        std::vector<float> x (4096, 0.0f);
        double phase = 0.0;
        for (int i = c.silent; i < 4096; ++i)
        {
            const double tMs = 1000.0 * (i - c.silent) / c.sampleRate;
            phase += (50.0 + 150.0 * std::exp (-tMs / 40.0)) / c.sampleRate;
            x[(size_t) i] = (float) (0.9 * std::exp (-tMs / 300.0) * std::sin (twoPi * phase));
        }

        EXPECT_EQ (detectPitchYin (x.data(), c.sampleRate, 25.0f, 500.0f), 0.0f);
    }
}

TEST (DetectPitchYin, FindsTheFundamentalOfSteadySines)
{
    struct Case { double sampleRate; double hz; };
    const Case cases[] = { { 44100, 55 }, { 44100, 110 }, { 44100, 440 }, { 48000, 47.5 }, { 48000, 300 }, { 96000, 60 }, { 96000, 480 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz rate, " << c.hz << " Hz");
        const auto x = sine (c.hz, c.sampleRate, 4096);
        const float fast = detectPitchYin (x.data(), c.sampleRate, 25.0f, 500.0f);
        const float direct = detectPitchYin (x.data(), c.sampleRate, 25.0f, 500.0f, &LagCorrelation::directDifferenceFunction);

        EXPECT_NEAR (fast, c.hz, 0.002 * c.hz);
        EXPECT_LE (relativeDifference (fast, direct), 1e-6);
    }
}

TEST (DetectPitchYin, GivesZeroWithoutAConvincingLag)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> noise (4096);
    for (auto& s : noise)
        s = uniform (rng);

    EXPECT_EQ (detectPitchYin (noise.data(), 44100.0, 25.0f, 500.0f), 0.0f);

    // An empty lag range: both limits give the same lag.
    const auto x = sine (100.0, 44100.0, 4096);
    EXPECT_EQ (detectPitchYin (x.data(), 44100.0, 100.0f, 100.0f), 0.0f);

    // At 96 kHz the lag limit of 2046 puts the lowest detectable pitch at about 46.9 Hz.
    const auto low = sine (40.0, 96000.0, 4096);
    EXPECT_GT (std::abs (detectPitchYin (low.data(), 96000.0, 25.0f, 500.0f) - 40.0f), 1.0f);
}

TEST (GoertzelPower, MeasuresASineThroughTheHannWindow)
{
    // A sine of amplitude A seen through a Hann window of N samples has a spectral peak of
    // A / 2 x sum(w) = A / 2 x (N - 1) / 2, so its power is (A (N - 1) / 4)^2.
    const double a = 0.5;
    const auto x = sine (1000.0, 48000.0, 4096, a);
    const double expected = std::pow (a * 4095.0 / 4.0, 2.0);
    EXPECT_NEAR (goertzelPower (x.data(), 48000.0, 1000.0f), expected, 0.01 * expected);

    // Far from the sine there is almost nothing; outside (0, 0.45 x rate) exactly nothing.
    EXPECT_LT (goertzelPower (x.data(), 48000.0, 3000.0f), 1e-4 * expected);
    EXPECT_EQ (goertzelPower (x.data(), 48000.0, 0.0f), 0.0);
    EXPECT_EQ (goertzelPower (x.data(), 48000.0, -10.0f), 0.0);
    EXPECT_EQ (goertzelPower (x.data(), 48000.0, 21600.0f), 0.0);
}

TEST (AnalyseCloneSample, RefusesWhatCannotBeMeasured)
{
    const auto tone = sine (100.0, 44100.0, 44100);
    std::vector<float> quiet = sine (100.0, 44100.0, 44100, 5e-5);

    struct Case { const char* name; const float* data; int n; double rate; };
    const Case cases[] = {
        { "null", nullptr, 44100, 44100.0 },
        { "4095 samples", tone.data(), 4095, 44100.0 },
        { "rate 0", tone.data(), 44100, 0.0 },
        { "negative rate", tone.data(), 44100, -44100.0 },
        { "peak below 1e-4", quiet.data(), 44100, 44100.0 },
        { "three frames only", tone.data(), 4096 + 2 * 512, 44100.0 }, // envelope fine, 3 pitches
    };

    std::vector<float> silence (44100, 0.0f);
    EXPECT_FALSE (analyseCloneSample (silence.data(), 44100, 44100.0).valid);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (analyseCloneSample (c.data, c.n, c.rate).valid);
    }

    EXPECT_TRUE (analyseCloneSample (tone.data(), 4096 + 3 * 512, 44100.0).valid); // four frames
}

TEST (AnalyseCloneSample, SteadySineHasNoPitchDrop)
{
    const auto x = sine (55.0, 44100.0, 2 * 44100);
    const auto r = analyseCloneSample (x.data(), (int) x.size(), 44100.0);

    ASSERT_TRUE (r.valid);
    EXPECT_NEAR (r.f0, 55.0f, 0.1f);
    // 55 Hz is MIDI note 33 exactly; 0.1 Hz off would be 3.1 cents.
    EXPECT_NEAR (r.fineCents, 0.0f, 3.2f);
    EXPECT_EQ (r.pitchAmount, 0.0f);
    EXPECT_EQ (r.pitchTimeMs, 60.0f);
    EXPECT_EQ (r.decayMs, 500.0f);          // a flat envelope gives no falling fit
    EXPECT_EQ (r.clickPercent, 0.0f);       // sample-to-sample change of a low sine is tiny
    EXPECT_LT (r.harmonics, 1.0f);
    EXPECT_LT (r.toneHz, 3000.0f);
}

TEST (AnalyseCloneSample, HarmonicsCompareOvertonesWithTheFundamental)
{
    // Second harmonic at half the fundamental's amplitude: sqrt (H / F) = 0.5, so 140 x 0.5 = 70.
    auto x = sine (55.0, 44100.0, 44100);
    const auto second = sine (110.0, 44100.0, 44100, 0.4);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += second[i];

    const auto r = analyseCloneSample (x.data(), (int) x.size(), 44100.0);
    ASSERT_TRUE (r.valid);
    EXPECT_NEAR (r.f0, 55.0f, 0.2f);
    EXPECT_NEAR (r.harmonics, 70.0f, 2.0f);
}

TEST (AnalyseCloneSample, MeasuresTheDecayAndPitchDropOfASyntheticKick)
{
    // 50 Hz settling from 200 Hz (24 semitones) with a 40 ms time constant; level time constant
    // 150 ms, so the level falls by 60 dB in 150 x ln 1000 = 1036 ms. Envelope blocks are
    // 44 samples (0.998 ms) but are read as milliseconds, so the decay reads 0.2 % longer.
    const double sr = 44100.0;
    const auto x = kick (sr, 3.0, 50.0, 200.0, 40.0, 150.0, 0.5);
    const auto r = analyseCloneSample (x.data(), (int) x.size(), sr);

    ASSERT_TRUE (r.valid);
    EXPECT_NEAR (r.f0, 50.0f, 0.5f);
    EXPECT_NEAR (r.decayMs, 150.0 * std::log (1000.0) * 44.1 / 44.0, 0.06 * 1036.0);
    EXPECT_EQ (r.sustainPercent, 0.0f);
    EXPECT_LT (r.attackMs, 10.0f);
    // A 4096-sample frame averages the pitch over ~90 ms, which smears the fast early drop: the
    // fit sees a slower, smaller drop than the true one, but a clear one.
    EXPECT_GT (r.pitchAmount, 6.0f);
    EXPECT_GT (r.pitchTimeMs, 20.0f);
    EXPECT_LT (r.pitchTimeMs, 150.0f);
    EXPECT_GT (r.clickPercent, 50.0f);     // noise burst in the first 5 ms
}

TEST (AnalyseCloneSample, SustainAndToneOfASteady440HzSine)
{
    const double sr = 44100.0;
    const auto x = sine (440.0, sr, 44100);
    const auto r = analyseCloneSample (x.data(), (int) x.size(), sr);
    ASSERT_TRUE (r.valid);

    // Each 1 ms block spans 0.44 periods, so its peak is within 7 % of the sine's.
    EXPECT_GT (r.sustainPercent, 93.0f);

    // Tone: for a steady sine the share above the 3 kHz one-pole low-pass is |1 - H| at 440 Hz,
    // with H (z) = c / (1 - (1 - c) / z).
    const double c = 1.0 - std::exp (-2.0 * 3.141592653589793 * 3000.0 / sr);
    const std::complex<double> z = std::polar (1.0, twoPi * 440.0 / sr);
    const double share = std::abs (1.0 - c / (1.0 - (1.0 - c) / z));
    const double expectedTone = 2000.0 * std::pow (9.0, std::min (1.0, 3.0 * share));
    EXPECT_NEAR (r.toneHz, expectedTone, 0.01 * expectedTone);
}

TEST (AnalyseCloneSample, SameResultsAsThePlainSumsBitForBit)
{
    struct Case { std::string name; std::vector<float> x; double sr; };
    std::vector<Case> cases;
    cases.push_back ({ "sine 55 Hz", sine (55.0, 44100.0, 88200), 44100.0 });
    cases.push_back ({ "kick 44.1 kHz", kick (44100.0, 2.0, 45.0, 180.0, 30.0, 200.0, 0.3), 44100.0 });
    cases.push_back ({ "kick 48 kHz", kick (48000.0, 1.5, 60.0, 240.0, 50.0, 300.0), 48000.0 });
    cases.push_back ({ "kick 96 kHz", kick (96000.0, 1.0, 70.0, 150.0, 20.0, 100.0, 0.2), 96000.0 });

    // 100 ms of digital silence before the kick: the first frames look into silence only.
    auto late = kick (44100.0, 1.9, 50.0, 200.0, 40.0, 300.0);
    late.insert (late.begin(), 4410, 0.0f);
    cases.push_back ({ "kick after silence", late, 44100.0 });

    // The same after a noise floor at -100 and -120 dB, as a recording might have: at the onset,
    // lags comparing noise with noise come within rounding distance of zero without being zero.
    for (const double floorDb : { -100.0, -120.0 })
    {
        std::mt19937 rng (11);
        std::normal_distribution<double> gauss (0.0, std::pow (10.0, floorDb / 20.0));
        auto noisy = late;
        for (auto& s : noisy)
            s = (float) (s + gauss (rng));
        cases.push_back ({ floorDb > -110.0 ? "kick after -100 dB noise" : "kick after -120 dB noise", noisy, 44100.0 });
    }

    // A constant: every lag matches exactly, and no pitch is found.
    cases.push_back ({ "constant", std::vector<float> (22050, 0.5f), 44100.0 });

    // Kicks in 32-bit float on a constant DC offset that decay within some 70 ms: the offset keeps
    // the frames after the kick above the gate, where they hold far more energy than variation,
    // so their difference values are tiny against the frame's energy.
    struct OffsetKick { double sr, endHz, startHz, pitchTauMs, decayTauMs, offset; };
    const OffsetKick offsetKicks[] = { { 44100.0, 113.0, 480.0, 21.0, 74.0, 0.16 },
                                       { 48000.0, 73.0, 108.0, 33.0, 53.0, 0.26 },
                                       { 96000.0, 56.0, 390.0, 9.4, 70.0, -0.23 },
                                       { 16000.0, 72.0, 256.0, 81.0, 51.0, 0.17 } };
    // NaNs and infinities scattered through a float file: frames whose sums meet them.
    auto special = kick (44100.0, 1.0, 50.0, 200.0, 40.0, 300.0);
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() };
    for (size_t i = 3000, k = 0; i < special.size(); i += 2999, ++k)
        special[i] = specials[k % 3];
    cases.push_back ({ "kick with NaNs and infinities", special, 44100.0 });

    for (const auto& k : offsetKicks)
    {
        auto x = kick (k.sr, 1.5, k.endHz, k.startHz, k.pitchTauMs, k.decayTauMs);
        for (auto& v : x)
            v += (float) k.offset;
        cases.push_back ({ "kick on a DC offset at " + std::to_string (k.sr) + " Hz", x, k.sr });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fast = analyseCloneSample (c.x.data(), (int) c.x.size(), c.sr);
        const auto direct = analyseCloneSample (c.x.data(), (int) c.x.size(), c.sr, &LagCorrelation::directDifferenceFunction);

        ASSERT_EQ (fast.valid, direct.valid);
        const std::pair<float, float> fields[] = {
            { fast.f0, direct.f0 }, { fast.fineCents, direct.fineCents }, { fast.pitchAmount, direct.pitchAmount },
            { fast.pitchTimeMs, direct.pitchTimeMs }, { fast.attackMs, direct.attackMs }, { fast.decayMs, direct.decayMs },
            { fast.sustainPercent, direct.sustainPercent }, { fast.clickPercent, direct.clickPercent },
            { fast.harmonics, direct.harmonics }, { fast.toneHz, direct.toneHz },
        };
        for (size_t i = 0; i < std::size (fields); ++i)
            EXPECT_EQ (bitsOf (fields[i].first), bitsOf (fields[i].second)) << "field " << i;
    }
}

TEST (AnalyseCloneSample, NonFiniteSamplesGiveFiniteSettings)
{
    // A float file may hold infinities or NaNs. Ratios such as inf / inf are NaN, and the clamps
    // (the low end when below it, otherwise the smaller of the high end and the value) turn a
    // NaN into the high end, so every setting that reaches a parameter stays a number.
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() };

    for (const float special : specials)
    {
        SCOPED_TRACE (special);
        auto x = kick (44100.0, 2.0, 50.0, 200.0, 40.0, 300.0);
        for (size_t i = 0; i < x.size(); i += 997)
            x[i] = special;

        const auto r = analyseCloneSample (x.data(), (int) x.size(), 44100.0);
        const float fields[] = { r.f0, r.fineCents, r.pitchAmount, r.pitchTimeMs, r.attackMs, r.decayMs,
                                 r.sustainPercent, r.clickPercent, r.harmonics, r.toneHz };
        for (size_t i = 0; i < std::size (fields); ++i)
            EXPECT_TRUE (std::isfinite (fields[i])) << "field " << i;
    }
}

TEST (AnalyseCloneSample, EnvelopeMeasuresFollowTheirFormulas)
{
    // At 8 kHz a block is 8 samples and the click window 96. A square wave of 100 Hz (sign turning
    // every 40 samples, 5 blocks) whose level is constant within each block has exactly that level
    // as its block peak, so attack, decay, sustain, click and tone can be worked out from the levels.
    const double sr = 8000.0;
    const int blocks = 1000, n = 8 * blocks;

    struct Case { const char* name; float floor; };
    const Case cases[] = { { "decaying to silence", 0.0f }, { "settling at 0.3", 0.3f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> level ((size_t) blocks);
        for (int k = 0; k < 11; ++k)
            level[(size_t) k] = 0.08f * (float) (k + 1);
        level[11] = 0.998f;   // just below 0.999 of the peak
        level[12] = 0.9992f;  // the first block at or above it: attack 12 ms
        level[13] = 1.0f;     // the peak
        for (int k = 14; k < blocks; ++k)
            level[(size_t) k] = (float) (c.floor + (1.0 - c.floor) * std::exp (-(k - 13) / 150.0));

        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = ((i / 40) % 2 == 0 ? 1.0f : -1.0f) * level[(size_t) (i / 8)];

        const auto r = analyseCloneSample (x.data(), n, sr);
        ASSERT_TRUE (r.valid);

        EXPECT_EQ (r.attackMs, 12.0f);

        // Decay: least-squares line through (j - 12, ln level) while the level is at least 0.003.
        double k = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int j = 12; j < blocks && level[(size_t) j] >= 0.003f; ++j)
        {
            const double px = j - 12, py = std::log ((double) level[(size_t) j]);
            k += 1; sx += px; sy += py; sxx += px * px; sxy += px * py;
        }
        const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx);
        const double decay = std::min (2000.0, std::max (20.0, 6.907755 / -slope));
        EXPECT_NEAR (r.decayMs, decay, 1e-4 * decay);

        // Sustain: block floor (6 x 1000 / 10) = 600, against the peak of 1, when above a quarter.
        const float e = level[600];
        EXPECT_FLOAT_EQ (r.sustainPercent, e > 0.25f ? 100.0f * e : 0.0f);

        // Click over samples 1 to 95.
        double change = 0, all = 0;
        for (int j = 1; j < 96; ++j)
        {
            change += std::abs ((double) x[(size_t) j] - x[(size_t) j - 1]);
            all += std::abs ((double) x[(size_t) j]);
        }
        const double click = std::min (100.0, std::max (0.0, (change / all - 0.05) * 260.0));
        EXPECT_NEAR (r.clickPercent, click, 1e-4 * click);

        // Tone: share of the signal left above a one-pole low-pass at 3 kHz.
        const double cut = 1.0 - std::exp (-twoPi * 3000.0 / sr);
        double lp = 0, high = 0;
        all = 0;
        for (int i = 0; i < n; ++i)
        {
            lp += (x[(size_t) i] - lp) * cut;
            high += std::abs (x[(size_t) i] - lp);
            all += std::abs ((double) x[(size_t) i]);
        }
        const double tone = 2000.0 * std::pow (9.0, std::min (1.0, 3.0 * high / all));
        EXPECT_NEAR (r.toneHz, tone, 1e-4 * tone);

        // 100 Hz is 12 log2 (100 / 440) + 69 = 43.3497, 34.97 cents above note 43; 0.2 Hz is 3.5 cents.
        EXPECT_NEAR (r.f0, 100.0f, 0.2f);
        EXPECT_NEAR (r.fineCents, 34.97f, 3.5f);
        EXPECT_EQ (r.pitchAmount, 0.0f);
        EXPECT_EQ (r.pitchTimeMs, 60.0f);

        // A square wave's harmonics 3 and 5 have a third and a fifth of the fundamental's amplitude:
        // 140 x sqrt (1/9 + 1/25) = 54.4; the decay across the window blurs this a little.
        EXPECT_NEAR (r.harmonics, 54.4f, 2.0f);
    }
}
