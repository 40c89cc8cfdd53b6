// Stereo feed-forward compressor with a quadratic soft knee and linked peak or RMS detection.
#include "SoftKneeCompressor.h"

#include "DynamicsTime.h"

#include <cmath>

namespace korvane
{
void SoftKneeCompressor::prepare (double newRate)
{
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

void SoftKneeCompressor::process (float* left, float* right)
{
    float d = (std::abs (*right) + std::abs (*left)) * 0.5f;

    if (rmsDetect)
    {
        meanSquare = d * d * 0.01f + meanSquare * 0.99f;
        d = std::sqrt (meanSquare);
    }

    const float k = d > envelope ? attackCoef : releaseCoef;
    envelope = (envelope - d) * k + d;

    if (thresholdDb != cachedThresholdDb || kneeDb != cachedKneeDb)
    {
        cachedThresholdDb = thresholdDb;
        cachedKneeDb = kneeDb;

        // 0.999 (-0.009 dB) keeps a margin far wider than the rounding of log10f, so an
        // envelope below it always lands below the knee, where the gain change is 0.
        const float quietDb = thresholdDb - std::abs (kneeDb * 0.5f);
        quietEnvelope = quietDb > -170.0f ? 0.999f * std::pow (10.0f, quietDb / 20.0f) : 0.0f;
    }

    float g = 0.0f;

    if (! (envelope < quietEnvelope))
    {
        const float level = envelope > 1e-9f ? 20.0f * std::log10 (envelope) : -180.0f;
        const float over = level - thresholdDb;
        const float h = kneeDb * 0.5f;

        if (kneeDb > 0.0f && -h < over && over < h)
            g = (1.0f / ratio - 1.0f) * ((over + h) * (over + h)) / (2.0f * kneeDb);
        else if (over >= h)
            g = (1.0f / ratio - 1.0f) * over;
    }

    const float totalDb = g + makeupDb;

    if (totalDb != cachedTotalDb)
    {
        cachedTotalDb = totalDb;
        cachedGain = std::pow (10.0f, totalDb / 20.0f);
    }

    const float gain = cachedGain;
    *right = (gain * *right - *right) * mix + *right;
    *left = (gain * *left - *left) * mix + *left;
}
} // namespace korvane
