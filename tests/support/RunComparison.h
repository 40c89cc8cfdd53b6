// Compares a unit's run-at-once entry point with its plain per-sample path, bit for bit.
#pragma once

#include "SameBits.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace korvane::test
{
/** Runs `block` through `plain` sample by sample and through `run` at once; returns how many
    outputs differ in any bit. */
inline int countMismatchesInRun (std::vector<float>& block,
                                 const std::function<float (float)>& plain,
                                 const std::function<void (float*, int)>& run)
{
    auto expected = block;
    for (auto& x : expected)
        x = plain (x);

    const auto length = (int) block.size();
    run (block.data(), length);

    int mismatches = 0;
    for (int n = 0; n < length; ++n)
        mismatches += sameBits (block[(size_t) n], expected[(size_t) n]) ? 0 : 1;

    return mismatches;
}

/** Feeds the same signal to `plain` sample by sample and to `run` in runs of varying length
    (1 to several hundred samples), calling `beforeRun` with the run's number before each run so
    the caller can change settings on both units as an owner would. The signal alternates loud
    tones with noise, quiet noise, tones fading by 60 dB over their run, and silence. Returns
    how many outputs differ in any bit. */
inline int countRunMismatches (const std::function<void (int run)>& beforeRun,
                               const std::function<float (float)>& plain,
                               const std::function<void (float*, int)>& run,
                               float amplitude, int numRuns = 80, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    int mismatches = 0;
    long position = 0;

    for (int r = 0; r < numRuns; ++r)
    {
        const int length = 1 + (r * 97 + 13) % 450;
        std::vector<float> block ((size_t) length);

        for (auto& x : block)
        {
            const auto t = (double) position++;
            const auto fade = std::pow (10.0, -3.0 * (double) (&x - block.data()) / length);

            switch (r % 5)
            {
                case 0:  x = amplitude * (float) std::sin (t * 0.0021) + 0.05f * amplitude * noise (random); break;
                case 1:  x = amplitude * noise (random); break;
                case 2:  x = 1e-3f * noise (random); break;
                case 3:  x = amplitude * (float) (fade * std::sin (t * 0.05)); break;
                default: x = 0.0f; break;
            }
        }

        beforeRun (r);
        mismatches += countMismatchesInRun (block, plain, run);
    }

    return mismatches;
}

/** Noise runs for countNoiseRunMismatches(): run r has 1 + (r * lengthStep) % lengthModulo
    samples, uniform in [low, high). */
struct NoiseRuns
{
    int numRuns;
    int lengthStep, lengthModulo;
    float low, high;
    unsigned seed;
};

/** As countRunMismatches(), on runs of plain noise. */
inline int countNoiseRunMismatches (const std::function<void (int run)>& beforeRun,
                                    const std::function<float (float)>& plain,
                                    const std::function<void (float*, int)>& run,
                                    const NoiseRuns& runs)
{
    std::mt19937 random (runs.seed);
    std::uniform_real_distribution<float> noise (runs.low, runs.high);
    int mismatches = 0;

    for (int r = 0; r < runs.numRuns; ++r)
    {
        beforeRun (r);

        std::vector<float> block ((size_t) (1 + (r * runs.lengthStep) % runs.lengthModulo));
        for (auto& x : block)
            x = noise (random);

        mismatches += countMismatchesInRun (block, plain, run);
    }

    return mismatches;
}
} // namespace korvane::test
