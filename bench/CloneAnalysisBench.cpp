// Cost of analysing four seconds of a kick for cloning (it runs on the message thread).
#include <benchmark/benchmark.h>

#include "CloneAnalysis.h"
#include "LagCorrelation.h"

#include <cmath>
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
} // namespace

BENCHMARK_CAPTURE (analyse, fftCorrelation, &LagCorrelation::differenceFunction, 0.0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyse, fftCorrelationAfterSilence, &LagCorrelation::differenceFunction, 0.1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyse, directSum, &LagCorrelation::directDifferenceFunction, 0.0)->Unit (benchmark::kMillisecond)->Iterations (2);
