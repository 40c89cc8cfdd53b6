// Cost of analysing four seconds of a kick for cloning (it runs on the message thread).
#include <benchmark/benchmark.h>

#include "CloneAnalysis.h"
#include "CloneCostInputs.h"
#include "CloneSampleReader.h"
#include "LagCorrelation.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

/** Four seconds at 44.1 kHz of a kick with a slow decay, so most pitch frames pass the gate;
    optionally after some digital silence, whose frames match themselves exactly at many lags. */
std::vector<float> fourSecondKick (double silenceSeconds = 0.0)
{
    const double sr = 44100.0;
    std::vector<float> v ((size_t) (4 * sr), 0.0f);
    double phase = 0.0;
    for (size_t i = (size_t) (silenceSeconds * sr); i < v.size(); ++i)
    {
        const double tMs = 1000.0 * ((double) i / sr - silenceSeconds);
        phase += (50.0 + 150.0 * std::exp (-tMs / 40.0)) / sr;
        v[i] = (float) (0.9 * std::exp (-tMs / 1200.0) * std::sin (twoPi * phase));
    }
    return v;
}

void analyse (benchmark::State& state, DifferenceFunction difference, double silenceSeconds)
{
    const auto kick = fourSecondKick (silenceSeconds);
    for (auto _ : state)
    {
        if (difference != nullptr)
            benchmark::DoNotOptimize (analyseCloneSample (kick.data(), (int) kick.size(), 44100.0, difference));
        else
            benchmark::DoNotOptimize (analyseCloneSample (kick.data(), (int) kick.size(), 44100.0));
    }
}

/** Four seconds that are hard on the pitch search: every frame passes the gate, and the frames
    match themselves exactly or nearly at many lags, or carry far more energy than variation. */
enum class Hostile
{
    constant,
    constantOneUlpNoise,
    alternatingOneUlpNoise,
    clicksAfterSilence,
    clicksAfterDither,
    lowSine,
    sineWithTinyNoise,
    kickOnDcOffset,
    nonFinite,
    burstsAfterNoiseFloor,
    burstsAfterQuietNoise,
};

std::vector<float> hostileInput (Hostile kind, double sampleRate)
{
    std::vector<float> v ((size_t) (4 * sampleRate), 0.0f);
    std::mt19937 rng (3);
    std::uniform_int_distribution<int> coin (0, 1);
    std::normal_distribution<float> dither (0.0f, 1e-6f);
    std::normal_distribution<double> tiny (0.0, 1e-7);

    for (size_t i = 0; i < v.size(); ++i)
    {
        const float level = kind == Hostile::alternatingOneUlpNoise && (i & 1) != 0 ? -0.5f : 0.5f;
        const double t = (double) i / sampleRate;
        switch (kind)
        {
            case Hostile::constant: v[i] = 0.5f; break;
            case Hostile::constantOneUlpNoise:
            case Hostile::alternatingOneUlpNoise: v[i] = coin (rng) != 0 ? std::nextafter (level, 1.0f) : level; break;
            // A click every 4096 samples: every frame looks back into silence (or dither) at most lags.
            case Hostile::clicksAfterSilence: v[i] = i % 4096 < 8 ? 0.9f : 0.0f; break;
            case Hostile::clicksAfterDither: v[i] = i % 4096 < 8 ? 0.9f : dither (rng); break;
            // Full level at the lowest pitch searched: every frame passes the gate, none is cheap.
            case Hostile::lowSine: v[i] = (float) (0.99 * std::sin (twoPi * 25.5 * t)); break;
            case Hostile::sineWithTinyNoise: v[i] = (float) (0.9 * std::sin (twoPi * 100.0 * t) + tiny (rng)); break;
            case Hostile::kickOnDcOffset:
                v[i] = (float) (0.1 + 0.8 * std::exp (-t / 1.5) * std::sin (twoPi * (50.0 * t + 4.0 * (1.0 - std::exp (-t / 0.03)))));
                break;
            // In every frame a stretch of noise far below the rest: the lags comparing noise with
            // noise are tiny against the frame's energy, and decisions near them need direct sums.
            case Hostile::burstsAfterNoiseFloor:
                v[i] = i % 4096 < 2200 ? (float) tiny (rng) : (float) (0.9 * std::sin (twoPi * 100.0 * t));
                break;
            case Hostile::burstsAfterQuietNoise:
                v[i] = i % 4096 < 3500 ? (float) tiny (rng) : (float) (0.9 * std::sin (twoPi * 100.0 * t));
                break;
            // A float file may hold NaNs: with one in every frame, every sum meets one.
            case Hostile::nonFinite:
                v[i] = i % 2000 == 7 ? std::numeric_limits<float>::quiet_NaN() : (float) (0.9 * std::sin (twoPi * 60.0 * t));
                break;
        }
    }
    return v;
}

/** A 192 kHz constant with a one-step wobble, read and analysed with one budget as Clone does:
    its pitch frames leave nearly every decision open, so the budget ends the direct sums. */
void analyseWobble (benchmark::State& state)
{
    const auto wav = korvane::test::pitchWobbleWav();
    for (auto _ : state)
    {
        CloneBudget budget;
        const auto sample = CloneSampleReader::read (wav.getData(), wav.getSize(), ".wav", budget);
        benchmark::DoNotOptimize (analyseCloneSample (sample.mono.data(), (int) sample.mono.size(), sample.sampleRate, budget));
    }
}

void analyseHostile (benchmark::State& state, Hostile kind, double sampleRate)
{
    const auto x = hostileInput (kind, sampleRate);
    for (auto _ : state)
        benchmark::DoNotOptimize (analyseCloneSample (x.data(), (int) x.size(), sampleRate));
}
} // namespace

BENCHMARK_CAPTURE (analyse, boundedSearch, nullptr, 0.0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyse, boundedSearchAfterSilence, nullptr, 0.1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyse, directSum, &LagCorrelation::directDifferenceFunction, 0.0)->Unit (benchmark::kMillisecond)->Iterations (2);

#define KORVANE_HOSTILE(kind, rate, name) \
    BENCHMARK_CAPTURE (analyseHostile, name, Hostile::kind, rate)->Unit (benchmark::kMillisecond)

KORVANE_HOSTILE (constant, 44100.0, constant);
KORVANE_HOSTILE (constantOneUlpNoise, 44100.0, constantOneUlpNoise);
KORVANE_HOSTILE (alternatingOneUlpNoise, 44100.0, alternatingOneUlpNoise);
KORVANE_HOSTILE (clicksAfterSilence, 44100.0, clicksAfterSilence);
KORVANE_HOSTILE (clicksAfterDither, 44100.0, clicksAfterDither);
KORVANE_HOSTILE (lowSine, 44100.0, lowSine);
KORVANE_HOSTILE (sineWithTinyNoise, 44100.0, sineWithTinyNoise);
KORVANE_HOSTILE (kickOnDcOffset, 44100.0, kickOnDcOffset);
KORVANE_HOSTILE (nonFinite, 44100.0, nonFinite);
KORVANE_HOSTILE (burstsAfterNoiseFloor, 44100.0, burstsAfterNoiseFloor);
KORVANE_HOSTILE (burstsAfterQuietNoise, 44100.0, burstsAfterQuietNoise);

// The number of frames grows with the rate, and so does the lag range up to 96 kHz.
KORVANE_HOSTILE (constantOneUlpNoise, 192000.0, constantOneUlpNoiseAt192kHz);
KORVANE_HOSTILE (alternatingOneUlpNoise, 192000.0, alternatingOneUlpNoiseAt192kHz);
KORVANE_HOSTILE (clicksAfterSilence, 192000.0, clicksAfterSilenceAt192kHz);
KORVANE_HOSTILE (clicksAfterDither, 192000.0, clicksAfterDitherAt192kHz);
KORVANE_HOSTILE (lowSine, 192000.0, lowSineAt192kHz);
KORVANE_HOSTILE (sineWithTinyNoise, 192000.0, sineWithTinyNoiseAt192kHz);
KORVANE_HOSTILE (kickOnDcOffset, 192000.0, kickOnDcOffsetAt192kHz);
KORVANE_HOSTILE (nonFinite, 192000.0, nonFiniteAt192kHz);
KORVANE_HOSTILE (burstsAfterNoiseFloor, 192000.0, burstsAfterNoiseFloorAt192kHz);
KORVANE_HOSTILE (burstsAfterQuietNoise, 192000.0, burstsAfterQuietNoiseAt192kHz);

// Above 192 kHz up to the highest rate with a pitch range (sr / 500 below the lag limit of 2046,
// about 1 MHz), and one above it.
KORVANE_HOSTILE (lowSine, 768000.0, lowSineAt768kHz);
KORVANE_HOSTILE (constantOneUlpNoise, 768000.0, constantOneUlpNoiseAt768kHz);
KORVANE_HOSTILE (lowSine, 1000000.0, lowSineAt1MHz);
KORVANE_HOSTILE (constantOneUlpNoise, 1000000.0, constantOneUlpNoiseAt1MHz);
KORVANE_HOSTILE (clicksAfterDither, 1000000.0, clicksAfterDitherAt1MHz);
KORVANE_HOSTILE (lowSine, 1536000.0, lowSineAt1536kHz);

BENCHMARK (analyseWobble)->Unit (benchmark::kMillisecond);
