// Stereo feed-forward compressor with a quadratic soft knee and linked peak or RMS detection.
#include "SoftKneeCompressor.h"

#include "DynamicsTime.h"

#include <cmath>

namespace korvane
{
void SoftKneeCompressor::prepare (double newRate)
{
    // Coefficients follow from the rate, so they are recomputed here before the detector states
    // are cleared.
    rate = newRate > 0.0 ? newRate : 44100.0;
    updateCoefficients();
    envelope = 0.0f;
    meanSquare = 0.0f;
}

void SoftKneeCompressor::updateCoefficients()
{
    attackCoef = timeConstantFactor (attackMs, rate);
    releaseCoef = timeConstantFactor (releaseMs, rate);
}

void SoftKneeCompressor::reset()
{
    envelope = 0.0f;
    meanSquare = 0.0f;
}

void SoftKneeCompressor::updateQuietEnvelope()
{
    // The caches start as NaN, which compares unequal to everything, so the first call always
    // computes.
    if (thresholdDb != cachedThresholdDb || kneeDb != cachedKneeDb)
    {
        cachedThresholdDb = thresholdDb;
        cachedKneeDb = kneeDb;

        // 0.999 (-0.009 dB) keeps a margin far wider than the rounding of log10f, so an
        // envelope below it always lands below the knee, where the gain change is 0.
        const float quietDb = thresholdDb - std::abs (kneeDb * 0.5f);
        // Example: threshold -18 dB and knee 6 dB give quietDb -21, so quietEnvelope is about
        // 0.999 * 0.0891 = 0.0890; below -170 dB it is 0 and no envelope is skipped.
        quietEnvelope = quietDb > -170.0f ? 0.999f * std::pow (10.0f, quietDb / 20.0f) : 0.0f;
    }
}

float SoftKneeCompressor::gainFor (float totalDb)
{
    if (totalDb != cachedTotalDb)
    {
        cachedTotalDb = totalDb;
        cachedGain = std::pow (10.0f, totalDb / 20.0f);
    }

    return cachedGain;
}

void SoftKneeCompressor::process (float* left, float* right)
{
    // Both channels feed one detector, so they get the same gain and the stereo image stays put.
    float d = (std::abs (*right) + std::abs (*left)) * 0.5f;

    if (rmsDetect)
    {
        // One-pole smoothing of the squared level with a fixed 0.01 weight that does not depend on
        // the rate.
        meanSquare = d * d * 0.01f + meanSquare * 0.99f;
        d = std::sqrt (meanSquare);
    }

    const float k = d > envelope ? attackCoef : releaseCoef;
    // The same as k * envelope + (1 - k) * d, with the attack coefficient while the level rises.
    envelope = (envelope - d) * k + d;

    updateQuietEnvelope();

    float g = 0.0f;

    if (! (envelope < quietEnvelope))
    {
        // The floor at -180 dB keeps log10 away from 0.
        const float level = envelope > 1e-9f ? 20.0f * std::log10 (envelope) : -180.0f;
        const float over = level - thresholdDb;
        const float h = kneeDb * 0.5f;

        // Inside the knee g grows quadratically from 0 at over = -h to slope * h at over = h; with
        // ratio 4 and knee 6, over = 0 gives -0.75 * 9 / 12 = -0.5625 dB.
        if (kneeDb > 0.0f && -h < over && over < h)
            g = (1.0f / ratio - 1.0f) * ((over + h) * (over + h)) / (2.0f * kneeDb);
        else if (over >= h)
            g = (1.0f / ratio - 1.0f) * over;
    }

    // Makeup is added in decibels before the conversion; mix then blends the gained and the dry
    // sample.
    const float gain = gainFor (g + makeupDb);
    *right = (gain * *right - *right) * mix + *right;
    *left = (gain * *left - *left) * mix + *left;
}

void SoftKneeCompressor::processMono (float* samples, int numSamples) noexcept
{
    // Settings are read once per block, so changes made during the block take effect at the next
    // call.
    updateQuietEnvelope();

    const float quiet = quietEnvelope;
    const float threshold = thresholdDb;
    const float knee = kneeDb;
    const float h = knee * 0.5f;
    const float slope = 1.0f / ratio - 1.0f;
    const float kneeSpan = 2.0f * knee;
    const float makeup = makeupDb;
    const float wetShare = mix;
    const float attack = attackCoef, release = releaseCoef;
    float env = envelope;

    for (int n = 0; n < numSamples; ++n)
    {
        const float x = samples[n];
        // Written as the two-channel average of |x| and |x| to equal |x| exactly, as process()
        // computes with both channels fed x.
        float d = (std::abs (x) + std::abs (x)) * 0.5f;

        if (rmsDetect)
        {
            meanSquare = d * d * 0.01f + meanSquare * 0.99f;
            d = std::sqrt (meanSquare);
        }

        env = (env - d) * (d > env ? attack : release) + d;

        float g = 0.0f;

        if (! (env < quiet))
        {
            const float level = env > 1e-9f ? 20.0f * std::log10 (env) : -180.0f;
            const float over = level - threshold;

            if (knee > 0.0f && -h < over && over < h)
                g = slope * ((over + h) * (over + h)) / kneeSpan;
            else if (over >= h)
                g = slope * over;
        }

        const float gain = gainFor (g + makeup);
        samples[n] = (gain * x - x) * wetShare + x;
    }

    // The envelope runs in a local and is stored back once; meanSquare is updated in place.
    envelope = env;
}
} // namespace korvane
