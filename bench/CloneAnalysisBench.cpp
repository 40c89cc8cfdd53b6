// Cost of analysing four seconds of a kick for cloning (it runs on the message thread).
#include <benchmark/benchmark.h>

#include "CloneAnalysis.h"
#include "LagCorrelation.h"

#include <cmath>
#include <vector>

namespace
{
/** Four seconds at 44.1 kHz of a kick with a slow decay, so most pitch frames pass the gate. */
std::vector<float> fourSecondKick()
{
    const double sr = 44100.0;
    std::vector<float> v ((size_t) (4 * sr));
    double phase = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double tMs = 1000.0 * (double) i / sr;
        phase += (50.0 + 150.0 * std::exp (-tMs / 40.0)) / sr;
        v[i] = (float) (0.9 * std::exp (-tMs / 1200.0) * std::sin (6.283185307179586 * phase));
    }
    return v;
}

void analyse (benchmark::State& state, DifferenceFunction difference)
{
    const auto kick = fourSecondKick();
    for (auto _ : state)
        benchmark::DoNotOptimize (analyseCloneSample (kick.data(), (int) kick.size(), 44100.0, difference));
}
} // namespace

BENCHMARK_CAPTURE (analyse, fftCorrelation, &LagCorrelation::differenceFunction)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (analyse, directSum, &LagCorrelation::directDifferenceFunction)->Unit (benchmark::kMillisecond)->Iterations (2);
