// Multi-voice stereo chorus: sine-modulated taps on one delay line per channel.
#include "StereoChorus.h"

#include "FractionalDelayRead.h"
#include "Units.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
namespace
{
/** A voice's delay in samples at LFO phase t, wrapped once into 0 to 1. */
inline float tapDelay (float t, float depthMs, float baseDelayMs, float rate)
{
    const float wrapped = t >= 1.0f ? t - 1.0f : t;
    return std::max (0.0f, (std::sin (wrapped * twoPi) * depthMs + baseDelayMs) * 0.001f * rate);
}
} // namespace

void StereoChorus::prepare (double newRate)
{
    rate = newRate > 0.0 ? newRate : 44100.0;
    rateFloat = (float) rate;

    // 60 ms covers the longest modulated delay, plus room for the interpolation.
    const int size = std::max (4, 4 + (int) (0.06 * rate));
    lineL.assign ((std::size_t) size, 0.0f);
    lineR.assign ((std::size_t) size, 0.0f);
    lineSizeL = size;
    lineSizeR = size;
    reset();
}

void StereoChorus::reset()
{
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    writeIndexL = 0;
    writeIndexR = 0;
    lfoPhase = 0.0f;
    smoothL = 0.0f;
    smoothR = 0.0f;
}

void StereoChorus::process (float* left, float* right)
{
    if (lineL.empty() || lineR.empty())
        return; // not prepared

    const float l = *left;
    const float r = *right;

    lineL[(std::size_t) writeIndexL] = l;
    if (++writeIndexL >= lineSizeL)
        writeIndexL = 0;

    lineR[(std::size_t) writeIndexR] = r;
    if (++writeIndexR >= lineSizeR)
        writeIndexR = 0;

    const int n = voices;
    float sumL = 0.0f, sumR = 0.0f;

    // With no stereo offset the right taps sit exactly where the left ones do.
    const bool sharedPhase = stereoOffset * 0.5f == 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float t = (float) i / (float) n + lfoPhase;
        const float mL = tapDelay (t, depthMs, baseDelayMs, rateFloat);
        const float mR = sharedPhase ? mL : tapDelay (stereoOffset * 0.5f + t, depthMs, baseDelayMs, rateFloat);

        sumL += readFractionalDelay (lineL.data(), lineSizeL, writeIndexL, mL);
        sumR += readFractionalDelay (lineR.data(), lineSizeR, writeIndexR, mR);
    }

    // Without voices there is no wet signal (and no division by zero).
    const float wetL = n > 0 ? sumL / (float) n : 0.0f;
    const float wetR = n > 0 ? sumR / (float) n : 0.0f;
    smoothL = (wetL - smoothL) * 0.45f + smoothL;
    smoothR = (wetR - smoothR) * 0.45f + smoothR;

    lfoPhase += lfoRateHz / rateFloat;
    if (lfoPhase >= 1.0f)
        lfoPhase -= 1.0f;

    *left = (smoothL - l) * mix + l;
    *right = (smoothR - r) * mix + r;
}

void StereoChorus::processMono (float* samples, int numSamples) noexcept
{
    if (lineL.empty())
        return; // not prepared

    float* const line = lineL.data();
    const int size = lineSizeL;
    int writeIndex = writeIndexL;
    float phase = lfoPhase;
    float smooth = smoothL;

    const int n = voices;
    const float phaseStep = lfoRateHz / rateFloat;
    const float depth = depthMs;
    const float baseDelay = baseDelayMs;
    const float wetMix = mix;

    // The tap delays depend on the modulation phase alone, so a chunk's delays are made first,
    // in a loop of sine calls, and the delay line then runs without calls in its way.
    constexpr int maxVoices = 4;
    constexpr int chunk = 32;
    float offsets[maxVoices] {};
    float delays[chunk][maxVoices];
    float phases[chunk];

    for (int i = 0; i < n && i < maxVoices; ++i)
        offsets[i] = (float) i / (float) n;

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = std::min (chunk, numSamples - start);

        for (int s = 0; s < count; ++s)
        {
            phases[s] = phase;

            for (int i = 0; i < n && i < maxVoices; ++i)
                delays[s][i] = tapDelay (offsets[i] + phase, depth, baseDelay, rateFloat);

            phase += phaseStep;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }

        float* const x = samples + start;

        for (int s = 0; s < count; ++s)
        {
            const float l = x[s];
            line[writeIndex] = l;
            if (++writeIndex >= size)
                writeIndex = 0;

            float sum = 0.0f;

            for (int i = 0; i < n; ++i)
            {
                const float m = i < maxVoices ? delays[s][i]
                                              : tapDelay ((float) i / (float) n + phases[s], depth, baseDelay, rateFloat);
                sum += readFractionalDelay (line, size, writeIndex, m);
            }

            const float wet = n > 0 ? sum / (float) n : 0.0f;
            smooth = (wet - smooth) * 0.45f + smooth;
            x[s] = (smooth - l) * wetMix + l;
        }
    }

    writeIndexL = writeIndex;
    lfoPhase = phase;
    smoothL = smooth;
}
} // namespace korvane
