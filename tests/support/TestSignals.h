// Test signals shared by the engine and processor tests.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace korvane::test
{
constexpr double pi = 3.141592653589793;

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** amplitude * sin (2 pi hz n / rate) for n from 0, computed in double and stored as float. */
inline std::vector<float> sine (double hz, double rate, int numSamples, double amplitude = 0.8)
{
    constexpr double twoPi = 6.283185307179586;
    std::vector<float> v ((size_t) numSamples);

    for (size_t n = 0; n < v.size(); ++n)
        v[n] = (float) (amplitude * std::sin (twoPi * hz * (double) n / rate));

    return v;
}

/** Uniform white noise between -amplitude and +amplitude, the same for the same seed. */
inline std::vector<float> noise (int length, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) length);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

/** A signal for the module slots that visits every regime their shortcuts and units care about,
    at a slot rate: a 55 Hz sine decaying from 2.5 (far past full scale) to a quiet tail, digital
    silence, quiet noise over a loud 110 Hz sine, noise swelling at 3 Hz, and short noise bursts
    between long silences, for the tails of the delays and the reverb. */
inline std::vector<float> slotSignal (double rate)
{
    constexpr double twoPi = 6.283185307179586;
    std::vector<float> v;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int n = 0; n < 12000; ++n)
        v.push_back (2.5f * (float) (std::exp (-n / 3000.0) * std::sin (twoPi * 55.0 * n / rate)));
    for (int n = 0; n < 3000; ++n)
        v.push_back (0.0f);
    for (int n = 0; n < 5000; ++n)
        v.push_back (0.05f * noise (rng) + 0.8f * (float) std::sin (twoPi * 110.0 * n / rate));
    for (int n = 0; n < 4000; ++n)
        v.push_back (0.3f * noise (rng) * (float) std::sin (twoPi * 3.0 * n / rate));
    // Long enough for the reverb's tank to sound through its 161 ms pre-delay.
    for (int n = 0; n < 40000; ++n)
        v.push_back (n % 9000 < 300 ? 0.5f * noise (rng) : 0.0f);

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
