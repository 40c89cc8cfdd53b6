// Cost of analysing four seconds of a kick for cloning (it runs on the message thread).
#include <benchmark/benchmark.h>

#include "CloneAnalysis.h"
#include "LagCorrelation.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
/** Four seconds at 44.1 kHz of a kick with a slow decay, so most pitch frames pass the gate;
    optionally after some digital silence, whose frames take the plain sum at the silent lags. */
std::vector<float> fourSecondKick (double silenceSeconds = 0.0)
{
    const double sr = 44100.0;
    std::vector<float> v ((size_t) (4 * sr), 0.0f);
    double phase = 0.0;
    for (size_t i = (size_t) (silenceSeconds * sr); i < v.size(); ++i)
    {
        const double tMs = 1000.0 * ((double) i / sr - silenceSeconds);
        phase += (50.0 + 150.0 * std::exp (-tMs / 40.0)) / sr;
        v[i] = (float) (0.9 * std::exp (-tMs / 1200.0) * std::sin (6.283185307179586 * phase));
    }
    return v;
}

void analyse (benchmark::State& state, DifferenceFunction difference, double silenceSeconds)
{
    const auto kick = fourSecondKick (silenceSeconds);
    for (auto _ : state)
        benchmark::DoNotOptimize (analyseCloneSample (kick.data(), (int) kick.size(), 44100.0, difference));
}

/** Four seconds at 44.1 kHz that defeat the transform's accuracy: frames matching themselves
    exactly or nearly at many lags, each of which once took a direct sum. */
enum class Hostile { constant, constantOneUlpNoise, alternatingOneUlpNoise, clicksAfterSilence, clicksAfterDither };

std::vector<float> hostileInput (Hostile kind, double sampleRate = 44100.0)
{
    std::vector<float> v ((size_t) (4 * sampleRate), 0.0f);
    std::mt19937 rng (3);
    std::uniform_int_distribution<int> coin (0, 1);
    std::normal_distribution<float> dither (0.0f, 1e-6f);

    for (size_t i = 0; i < v.size(); ++i)
    {
        const float level = kind == Hostile::alternatingOneUlpNoise && (i & 1) != 0 ? -0.5f : 0.5f;
        switch (kind)
        {
            case Hostile::constant: v[i] = 0.5f; break;
            case Hostile::constantOneUlpNoise:
            case Hostile::alternatingOneUlpNoise: v[i] = coin (rng) != 0 ? std::nextafter (level, 1.0f) : level; break;
            // A click every 4096 samples: every frame looks back into silence (or dither) at most lags.
            case Hostile::clicksAfterSilence: v[i] = i % 4096 < 8 ? 0.9f : 0.0f; break;
            case Hostile::clicksAfterDither: v[i] = i % 4096 < 8 ? 0.9f : dither (rng); break;
        }
    }
    return v;
}

void analyseHostile (benchmark::State& state, Hostile kind, double sampleRate)
{
    const auto x = hostileInput (kind, sampleRate);
    for (auto _ : state)
        benchmark::DoNotOptimize (analyseCloneSample (x.data(), (int) x.size(), sampleRate));
}
} // namespace

BENCHMARK_CAPTURE (analyse, fftCorrelation, &LagCorrelation::differenceFunction, 0.0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyse, fftCorrelationAfterSilence, &LagCorrelation::differenceFunction, 0.1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyse, directSum, &LagCorrelation::directDifferenceFunction, 0.0)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK_CAPTURE (analyseHostile, constant, Hostile::constant, 44100.0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyseHostile, constantOneUlpNoise, Hostile::constantOneUlpNoise, 44100.0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyseHostile, alternatingOneUlpNoise, Hostile::alternatingOneUlpNoise, 44100.0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyseHostile, clicksAfterSilence, Hostile::clicksAfterSilence, 44100.0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyseHostile, clicksAfterDither, Hostile::clicksAfterDither, 44100.0)->Unit (benchmark::kMillisecond);
// The cost grows with the samples in 4 s: the highest rate with a pitch range (sr / 500 below
// the lag limit of 2046) is about 1 MHz.
BENCHMARK_CAPTURE (analyseHostile, constantOneUlpNoiseAt192kHz, Hostile::constantOneUlpNoise, 192000.0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyseHostile, constantOneUlpNoiseAt1MHz, Hostile::constantOneUlpNoise, 1000000.0)->Unit (benchmark::kMillisecond);
