// Stereo peak limiter with instant attack, exponential release and a short look-ahead delay.
#pragma once

#include <cstddef>
#include <vector>

namespace korvane
{
/** Limits a left and a right sample in place to +-ceiling, delayed by the look-ahead.

    Settings are public fields; after changing releaseMs call updateRelease().
*/
struct PeakLimiter
{
    double rate = 44100.0;
    float ceiling = 1.0f;
    float releaseMs = 100.0f;
    float inputGain = 1.0f;
    float releaseCoef = 0.0f;
    float gain = 1.0f;
    int lookahead = 0;
    int writeIndex = 0;
    std::vector<float> delayL, delayR;
    std::vector<float> peakWindow;
    int peakIndex = 0;

    void prepare (double newRate, float lookaheadMs);
    void updateRelease();
    void reset();
    void process (float* left, float* right);

    /** Runs a mono signal in place: each output equals the left output of process() with that
        sample fed to both channels. The right delay line is left as it is. */
    void processMono (float* samples, int numSamples) noexcept;
};
} // namespace korvane
