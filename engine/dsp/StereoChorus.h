// Multi-voice stereo chorus: sine-modulated taps on one delay line per channel.
#pragma once

#include <cstddef>
#include <vector>

namespace korvane
{
/** Processes a left and a right sample in place. Settings are public fields that may change
    every sample; lines are sized for 60 ms in prepare. */
struct StereoChorus
{
    double rate = 44100.0;
    int voices = 3;
    float lfoRateHz = 0.5f;
    float depthMs = 4.0f;
    float baseDelayMs = 12.0f;
    float stereoOffset = 0.5f; // right-channel phase offset in half cycles
    float mix = 0.5f;
    std::vector<float> lineL;
    int lineSizeL = 4;
    int writeIndexL = 0;
    std::vector<float> lineR;
    int lineSizeR = 4;
    int writeIndexR = 0;
    float lfoPhase = 0.0f;
    float smoothL = 0.0f, smoothR = 0.0f;

    void prepare (double newRate);
    void reset();
    void process (float* left, float* right);

    /** Runs a mono signal in place through the left channel only: each output equals the left
        output of process() with that sample fed to both channels, since the left channel never
        reads the right one. The right line and its smoother are left as they are. */
    void processMono (float* samples, int numSamples) noexcept;

private:
    float rateFloat = 44100.0f;
};
} // namespace korvane
