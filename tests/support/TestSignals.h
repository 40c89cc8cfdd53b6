// Test signals shared by the engine and processor tests.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace korvane::test
{
/** amplitude * sin (2 pi hz n / rate) for n from 0, computed in double and stored as float. */
inline std::vector<float> sine (double hz, double rate, int numSamples, double amplitude = 0.8)
{
    constexpr double twoPi = 6.283185307179586;
    std::vector<float> v ((size_t) numSamples);

    for (size_t n = 0; n < v.size(); ++n)
        v[n] = (float) (amplitude * std::sin (twoPi * hz * (double) n / rate));

    return v;
}
/** The shape of a synthetic kick: a sine whose pitch falls exponentially from startHz to endHz
    under an exponentially decaying level, with a noise burst over its first 5 ms, after an
    optional stretch of digital silence. */
struct KickShape
{
    double endHz = 50.0;
    double startHz = 150.0;
    double pitchTauMs = 30.0;
    double decayTauMs = 200.0;
    double amplitude = 0.8;
    double clickLevel = 0.0;
    double silenceFirst = 0.0; // seconds
};

/** `seconds` of a kick at a rate, computed in double and stored as float. */
inline std::vector<float> kick (double sampleRate, double seconds, const KickShape& shape)
{
    constexpr double twoPi = 6.283185307179586;
    std::vector<float> v ((size_t) (sampleRate * seconds), 0.0f);
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    double phase = 0.0;
    const auto start = (size_t) (sampleRate * shape.silenceFirst);

    for (size_t i = start; i < v.size(); ++i)
    {
        const double tMs = 1000.0 * (double) (i - start) / sampleRate;
        phase += (shape.endHz + (shape.startHz - shape.endHz) * std::exp (-tMs / shape.pitchTauMs)) / sampleRate;
        double s = shape.amplitude * std::exp (-tMs / shape.decayTauMs) * std::sin (twoPi * phase);
        if (tMs < 5.0)
            s += shape.clickLevel * noise (rng);
        v[i] = (float) s;
    }

    return v;
}
} // namespace korvane::test
