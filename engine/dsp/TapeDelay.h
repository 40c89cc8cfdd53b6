// Tape-style delay: wow and flutter on the delay time, a darkening saturated feedback path.
#pragma once

#include <cstddef>
#include <vector>

namespace korvane
{
/** Processes a left and a right sample in place. Settings are public fields that may change
    every sample; lines are sized for 2.5 s in prepare. */
struct TapeDelay
{
    double rate = 44100.0;
    float timeMs = 300.0f;
    float feedback = 0.4f;
    float wowFlutter = 0.2f;
    float drive = 0.3f;
    float tone = 0.5f;
    float mix = 0.35f;
    int taps = 2;
    std::vector<float> lineL;
    int lineSizeL = 4;
    int writeIndexL = 0;
    std::vector<float> lineR;
    int lineSizeR = 4;
    int writeIndexR = 0;
    float wowPhase = 0.0f, flutterPhase = 0.0f;
    float toneL = 0.0f, toneR = 0.0f;

    void prepare (double newRate);
    void reset();
    void process (float* left, float* right);

    /** Runs a mono signal in place through the left channel only: each output equals the left
        output of process() with that sample fed to both channels, since the left channel never
        reads the right one. The right line and its tone filter are left as they are. */
    void processMono (float* samples, int numSamples) noexcept;

private:
    float timeInSamples() const;

    float rateFloat = 44100.0f;
    float wowIncrement = 0.5f / 44100.0f;
    float flutterIncrement = 6.0f / 44100.0f;
};
} // namespace korvane
