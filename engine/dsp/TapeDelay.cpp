// Tape-style delay: wow and flutter on the delay time, a darkening saturated feedback path.
#include "TapeDelay.h"

#include "FractionalDelayRead.h"
#include "Units.h"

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

/** Advances the wow and flutter phases one sample; returns their relative change of the delay
    time at full depth. */
inline float nextModulation (float& wow, float& flutter, float wowIncrement, float flutterIncrement)
{
    wow += wowIncrement;
    if (wow >= 1.0f)
        wow -= 1.0f;

    flutter += flutterIncrement;
    if (flutter >= 1.0f)
        flutter -= 1.0f;

    return std::sin (wow * twoPi) * wowDepth + std::sin (flutter * twoPi) * flutterDepth;
}

/** The settings one channel's step uses, fixed for a sample or a block. */
struct EchoSettings
{
    int taps;
    float toneCoef;  // the feedback low-pass's coefficient
    float driveGain; // the feedback saturation's input gain
    float feedback;
    float mix;
};

/** One channel's sample: sums the taps at multiples of delaySamples, darkens and saturates the
    first tap's distance into the feedback written with the input, and returns the mixed output. */
inline float channelStep (float* line, int size, int& writeIndex, float& toneState,
                          float in, float delaySamples, const EchoSettings& e)
{
    float sum = 0.0f, fb = 0.0f;

    for (int i = 1; i <= e.taps; ++i)
    {
        const float tap = readFractionalDelay (line, size, writeIndex, std::max (0.0f, (float) i * delaySamples));
        sum += tap / (float) i;

        // The first tap reads exactly where the feedback does.
        if (i == 1)
            fb = tap;
    }

    if (e.taps < 1)
        fb = readFractionalDelay (line, size, writeIndex, std::max (0.0f, delaySamples));

    toneState = (fb - toneState) * e.toneCoef + toneState;

    const float k = e.driveGain;
    line[writeIndex] = std::tanh (toneState * k) / k * e.feedback + in;
    if (++writeIndex >= size)
        writeIndex = 0;

    return (sum - in) * e.mix + in;
}
} // namespace

inline float TapeDelay::timeInSamples() const
{
    return timeMs * 0.001f * rateFloat;
}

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

    const float modulation = nextModulation (wowPhase, flutterPhase, wowIncrement, flutterIncrement);
    const float delaySamples = (modulation * wowFlutter + 1.0f) * timeInSamples();
    const EchoSettings e { taps, tone * 0.75f + 0.2f, 3.0f * drive + 1.0f, feedback, mix };

    // The channels share only the delay time, so each runs its whole step in turn.
    *left = channelStep (lineL.data(), lineSizeL, writeIndexL, toneL, *left, delaySamples, e);
    *right = channelStep (lineR.data(), lineSizeR, writeIndexR, toneR, *right, delaySamples, e);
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

    const float timeSamples = timeInSamples();
    const float depth = wowFlutter;
    const EchoSettings e { taps, tone * 0.75f + 0.2f, 3.0f * drive + 1.0f, feedback, mix };

    // The delay time depends on the modulation phases alone, so a chunk's delay times are made
    // first, in a loop of sine calls, and the line then runs with one call per sample.
    constexpr int chunk = 32;
    float delays[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = std::min (chunk, numSamples - start);

        for (int s = 0; s < count; ++s)
            delays[s] = (nextModulation (wow, flutter, wowIncrement, flutterIncrement) * depth + 1.0f) * timeSamples;

        float* const x = samples + start;

        for (int s = 0; s < count; ++s)
            x[s] = channelStep (line, size, writeIndex, toneState, x[s], delays[s], e);
    }

    writeIndexL = writeIndex;
    wowPhase = wow;
    flutterPhase = flutter;
    toneL = toneState;
}
} // namespace korvane
