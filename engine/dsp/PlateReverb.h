// Figure-of-eight plate reverberator (Dattorro's plate topology without tank modulation).
#pragma once

#include <cstddef>
#include <vector>

namespace korvane
{
/** Processes a left and a right sample in place: a mono sum feeds the input diffusion and
    the tank, and each output channel is a signed sum of seven taps inside the tank.

    Line lengths are given at the reference rate of 29761 Hz and scaled to the running rate
    in prepare; only prepare allocates.
*/
struct PlateReverb
{
    /** A plain circular delay of `size` samples. */
    struct DelayLine
    {
        std::vector<float> line = std::vector<float> (1, 0.0f);
        int size = 1;
        int writeIndex = 0;

        void resize (int newSize);
        void clear();

        /** Returns the input of `size` samples earlier. */
        float step (float x) noexcept
        {
            const float out = line[(std::size_t) writeIndex];
            line[(std::size_t) writeIndex] = x;
            advance();
            return out;
        }

        /** The oldest sample: what the next step will return. */
        float oldest() const noexcept { return line[(std::size_t) writeIndex]; }

        /** Writes without reading, for lines whose oldest sample was read earlier. */
        void write (float x) noexcept
        {
            line[(std::size_t) writeIndex] = x;
            advance();
        }

        /** The sample written `distance` steps ago, counting the newest as 1. */
        float tap (int distance) const noexcept
        {
            int p = writeIndex - distance;
            if (p < 0)
                p += size;
            return line[(std::size_t) p];
        }

        void advance() noexcept
        {
            if (++writeIndex >= size)
                writeIndex = 0;
        }
    };

    /** A Schroeder all-pass, (z^-N - g) / (1 - g z^-N), built on one delay line. */
    struct AllpassLine
    {
        DelayLine delay;
        float g = 0.5f;

        float step (float x) noexcept
        {
            const float z = delay.oldest();
            const float y = z - g * x;
            delay.write (g * y + x);
            return y;
        }
    };

    PlateReverb() = default;
    ~PlateReverb() = default;

    double rate = 44100.0;
    float decay = 0.5f;
    float damping = 0.35f;
    float diffusion = 0.75f;
    float bandwidth = 0.9995f;
    float mix = 0.3f;
    DelayLine preDelay;
    AllpassLine inputDiffuser[4];
    AllpassLine tankAllpassL, tankAllpassR;
    DelayLine tankDelayL1, tankDelayR1;
    AllpassLine tankDiffuserL, tankDiffuserR;
    DelayLine tankDelayL2, tankDelayR2;
    float dampL = 0.0f, dampR = 0.0f;
    float bandwidthState = 0.0f;

    /** A length or tap distance given at 29761 Hz, in samples at `rate` (at least 1). */
    static int scaledLength (double rate, int referenceLength);

    void prepare (double newRate);
    void reset();
    void process (float* left, float* right);

    /** Runs a mono signal in place: each output is the average of the two outputs of process()
        with that sample fed to both channels. */
    void processMono (float* samples, int numSamples) noexcept;

private:
    // Tap distances in samples at the running rate, in the order the outputs sum them.
    int tapsLeft[7] {};
    int tapsRight[7] {};
};
} // namespace korvane
