// Tape-style delay: wow and flutter on the delay time, a darkening saturated feedback path.
#include "TapeDelay.h"

#include "FractionalDelayRead.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
namespace
{
constexpr float wowRateHz = 0.5f;
constexpr float flutterRateHz = 6.0f;
constexpr float wowDepth = 0.004f;      // 0.4 % of the delay time
constexpr float flutterDepth = 0.0015f; // 0.15 % of the delay time
} // namespace

void TapeDelay::prepare (double newRate)
{
    rate = newRate > 0.0 ? newRate : 44100.0;
    rateFloat = (float) rate;
    wowIncrement = wowRateHz / rateFloat;
    flutterIncrement = flutterRateHz / rateFloat;

    const int size = std::max (4, (int) (2.5 * rate));
    lineL.assign ((std::size_t) size, 0.0f);
    lineR.assign ((std::size_t) size, 0.0f);
    lineSizeL = size;
    lineSizeR = size;
    reset();
}

void TapeDelay::reset()
{
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    writeIndexL = 0;
    writeIndexR = 0;
    wowPhase = 0.0f;
    flutterPhase = 0.0f;
    toneL = 0.0f;
    toneR = 0.0f;
}

void TapeDelay::process (float* left, float* right)
{
    if (lineL.empty() || lineR.empty())
        return; // not prepared

    const float R = rateFloat;

    wowPhase += wowIncrement;
    if (wowPhase >= 1.0f)
        wowPhase -= 1.0f;

    flutterPhase += flutterIncrement;
    if (flutterPhase >= 1.0f)
        flutterPhase -= 1.0f;

    const float modulation = std::sin (wowPhase * 6.2831855f) * wowDepth
                           + std::sin (flutterPhase * 6.2831855f) * flutterDepth;
    const float delaySamples = (modulation * wowFlutter + 1.0f) * (timeMs * 0.001f * R);

    float sumL = 0.0f, sumR = 0.0f;
    float fbL = 0.0f, fbR = 0.0f;

    for (int i = 1; i <= taps; ++i)
    {
        const float m = std::max (0.0f, (float) i * delaySamples);
        const float tapL = readFractionalDelay (lineL.data(), lineSizeL, writeIndexL, m);
        const float tapR = readFractionalDelay (lineR.data(), lineSizeR, writeIndexR, m);
        sumL += tapL / (float) i;
        sumR += tapR / (float) i;

        if (i == 1)
        {
            // The first tap reads exactly where the feedback does.
            fbL = tapL;
            fbR = tapR;
        }
    }

    if (taps < 1)
    {
        const float m = std::max (0.0f, delaySamples);
        fbL = readFractionalDelay (lineL.data(), lineSizeL, writeIndexL, m);
        fbR = readFractionalDelay (lineR.data(), lineSizeR, writeIndexR, m);
    }

    const float c = tone * 0.75f + 0.2f;
    toneL = (fbL - toneL) * c + toneL;
    toneR = (fbR - toneR) * c + toneR;

    const float l = *left;
    const float r = *right;
    const float k = 3.0f * drive + 1.0f;

    lineL[(std::size_t) writeIndexL] = std::tanh (toneL * k) / k * feedback + l;
    if (++writeIndexL >= lineSizeL)
        writeIndexL = 0;

    lineR[(std::size_t) writeIndexR] = std::tanh (toneR * k) / k * feedback + r;
    if (++writeIndexR >= lineSizeR)
        writeIndexR = 0;

    *left = (sumL - l) * mix + l;
    *right = (sumR - r) * mix + r;
}

void TapeDelay::processMono (float* samples, int numSamples) noexcept
{
    if (lineL.empty())
        return; // not prepared

    float* const line = lineL.data();
    const int size = lineSizeL;
    int writeIndex = writeIndexL;
    float wow = wowPhase, flutter = flutterPhase;
    float toneState = toneL;

    const float timeSamples = timeMs * 0.001f * rateFloat;
    const float depth = wowFlutter;
    const float c = tone * 0.75f + 0.2f;
    const float k = 3.0f * drive + 1.0f;
    const float fbGain = feedback;
    const float wetMix = mix;
    const int numTaps = taps;

    // The delay time depends on the modulation phases alone, so a chunk's delay times are made
    // first, in a loop of sine calls, and the line then runs with one call per sample.
    constexpr int chunk = 32;
    float delays[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = std::min (chunk, numSamples - start);

        for (int s = 0; s < count; ++s)
        {
            wow += wowIncrement;
            if (wow >= 1.0f)
                wow -= 1.0f;

            flutter += flutterIncrement;
            if (flutter >= 1.0f)
                flutter -= 1.0f;

            const float modulation = std::sin (wow * 6.2831855f) * wowDepth
                                   + std::sin (flutter * 6.2831855f) * flutterDepth;
            delays[s] = (modulation * depth + 1.0f) * timeSamples;
        }

        float* const x = samples + start;

        for (int s = 0; s < count; ++s)
        {
            const float delaySamples = delays[s];
            float sum = 0.0f, fb = 0.0f;

            for (int i = 1; i <= numTaps; ++i)
            {
                const float tap = readFractionalDelay (line, size, writeIndex, std::max (0.0f, (float) i * delaySamples));
                sum += tap / (float) i;

                if (i == 1)
                    fb = tap;
            }

            if (numTaps < 1)
                fb = readFractionalDelay (line, size, writeIndex, std::max (0.0f, delaySamples));

            toneState = (fb - toneState) * c + toneState;

            const float l = x[s];
            line[writeIndex] = std::tanh (toneState * k) / k * fbGain + l;
            if (++writeIndex >= size)
                writeIndex = 0;

            x[s] = (sum - l) * wetMix + l;
        }
    }

    writeIndexL = writeIndex;
    wowPhase = wow;
    flutterPhase = flutter;
    toneL = toneState;
}
} // namespace korvane
