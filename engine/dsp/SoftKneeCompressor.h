// Stereo feed-forward compressor with a quadratic soft knee and linked peak or RMS detection.
#pragma once

#include <limits>

namespace korvane
{
/** Compresses a left and a right sample in place by one gain derived from both channels.

    Settings are public fields; after changing attackMs or releaseMs call updateCoefficients().
*/
struct SoftKneeCompressor
{
    double rate = 44100.0;
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float kneeDb = 6.0f;
    float attackMs = 10.0f;
    float releaseMs = 120.0f;
    float makeupDb = 0.0f;
    float mix = 1.0f;
    bool rmsDetect = false;
    float attackCoef = 0.0f, releaseCoef = 0.0f;
    float envelope = 0.0f;
    float meanSquare = 0.0f;

    void prepare (double newRate);
    void updateCoefficients();
    void reset();
    void process (float* left, float* right);

    /** Runs a mono signal in place: each output equals the left output of process() with that
        sample fed to both channels. */
    void processMono (float* samples, int numSamples) noexcept;

private:
    void updateQuietEnvelope();
    float gainFor (float totalDb);

    // Caches that spare a log and a power per sample; they depend only on settings and
    // on the exact gain in decibels, so the output is the same as recomputing every sample.
    float cachedTotalDb = std::numeric_limits<float>::quiet_NaN();
    float cachedGain = 1.0f;
    float cachedThresholdDb = std::numeric_limits<float>::quiet_NaN();
    float cachedKneeDb = std::numeric_limits<float>::quiet_NaN();
    float quietEnvelope = 0.0f; // envelopes below this are certainly below the knee
};
} // namespace korvane
