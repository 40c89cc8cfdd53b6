// Stereo peak limiter with instant attack, exponential release and a short look-ahead delay.
#include "PeakLimiter.h"

#include "DynamicsTime.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
void PeakLimiter::prepare (double newRate, float lookaheadMs)
{
    rate = newRate > 0.0 ? newRate : 44100.0;

    // Negative or NaN look-ahead times end up at the minimum of one sample.
    const double samples = (double) lookaheadMs * 0.001 * rate;
    // Look-ahead in whole samples, truncated: 1.5 ms at 48000 Hz gives 72. Anything below 2
    // samples, including negative values and NaN (which fails the comparison), gives 1.
    lookahead = samples >= 2.0 ? (int) samples : 1;

    // Each line holds lookahead + 1 slots. Reading the slot just after the write position returns
    // the sample written lookahead steps earlier.
    delayL.assign ((std::size_t) lookahead + 1, 0.0f);
    delayR.assign ((std::size_t) lookahead + 1, 0.0f);
    // The window also has lookahead + 1 entries. It covers the sample leaving the delay and every
    // newer one, so the gain is already down when a peak comes out.
    peakWindow.assign ((std::size_t) lookahead + 1, 0.0f);
    updateRelease();
    reset();
}

void PeakLimiter::updateRelease()
{
    releaseCoef = timeConstantFactor (releaseMs, rate);
}

void PeakLimiter::reset()
{
    std::fill (delayL.begin(), delayL.end(), 0.0f);
    std::fill (delayR.begin(), delayR.end(), 0.0f);
    std::fill (peakWindow.begin(), peakWindow.end(), 0.0f);
    writeIndex = 0;
    peakIndex = 0;
    gain = 1.0f;
}

void PeakLimiter::process (float* left, float* right)
{
    if (delayL.empty())
        return; // not prepared

    const float l = inputGain * *left;
    const float r = inputGain * *right;
    delayL[(std::size_t) writeIndex] = l;
    delayR[(std::size_t) writeIndex] = r;

    // Both channels share one peak entry, so the gain reduction is linked across channels.
    peakWindow[(std::size_t) peakIndex] = std::max (std::abs (r), std::abs (l));
    float peak = 0.0f;

    for (const float p : peakWindow)
        peak = std::max (peak, p);

    // Gain that brings the window's peak to the ceiling, for example 0.5 for a peak of 2 with a
    // ceiling of 1.
    const float target = peak > ceiling ? ceiling / peak : 1.0f;

    // Instant attack: a lower target is taken at once. Otherwise the distance to the target
    // shrinks by releaseCoef each sample.
    if (gain > target)
        gain = target;
    else
        gain = (gain - target) * releaseCoef + target;

    int next = writeIndex + 1;

    if (next >= (int) delayL.size())
        next = 0;

    const float outL = gain * delayL[(std::size_t) next];
    const float outR = gain * delayR[(std::size_t) next];
    writeIndex = next;

    // Both indices start at 0 and wrap at the same size, so they advance in step.
    if (++peakIndex >= (int) peakWindow.size())
        peakIndex = 0;

    *left = std::min (std::max (outL, -ceiling), ceiling);
    *right = std::min (std::max (outR, -ceiling), ceiling);
}

void PeakLimiter::processMono (float* samples, int numSamples) noexcept
{
    if (delayL.empty())
        return; // not prepared

    float* const line = delayL.data();
    float* const window = peakWindow.data();
    const int lineSize = (int) delayL.size();
    const int windowSize = (int) peakWindow.size();
    const float limit = ceiling;
    const float input = inputGain;
    const float release = releaseCoef;
    float g = gain;
    // The state is kept in locals for the loop and written back after it.
    int w = writeIndex, p = peakIndex;

    for (int n = 0; n < numSamples; ++n)
    {
        const float l = input * samples[n];
        line[w] = l;
        // Equal channels give |l|, as process() does when both inputs are the same.
        window[p] = std::max (std::abs (l), std::abs (l));

        float peak = 0.0f;
        for (int i = 0; i < windowSize; ++i)
            peak = std::max (peak, window[i]);

        const float target = peak > limit ? limit / peak : 1.0f;

        if (g > target)
            g = target;
        else
            g = (g - target) * release + target;

        if (++w >= lineSize)
            w = 0;

        const float out = g * line[w];

        if (++p >= windowSize)
            p = 0;

        samples[n] = std::min (std::max (out, -limit), limit);
    }

    gain = g;
    writeIndex = w;
    peakIndex = p;
}
} // namespace korvane
