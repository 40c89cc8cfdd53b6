// Stereo-linked opto-style compressor with coloured signal path and equalised side chain.
#pragma once

#include "BiquadDesign.h"
#include "SaturatingBandpass.h"

#include <cstdint>
#include <limits>

namespace korvane
{
/** Feed-forward compressor whose detector listens to the coloured signal through a fixed
    side-chain equaliser (+6 dB shelf at 5 kHz, a peaking biquad, a 70 Hz high-pass). Soft knee
    of 5 % of the threshold's magnitude, 10 ms attack, a release that lengthens with the crest of
    the two channels, and threshold, makeup and mix gliding with a 100 Hz one-pole. Runs in double
    at its own rate; process() takes one sample pair. */
struct OptoCompressor
{
    // Settings, written by the owner.
    double makeupControl = 30.0;        // 0 to 100: -10 to +30 dB
    double thresholdControl = 0.0;      // 0 to 100: 0 to -50 dB
    double mixPercent = 100.0;
    double highPassOffset = 20.0;       // side-chain high-pass at offset + 50 Hz
    double peakGainDb = 0.0;
    double peakFrequencyControl = 0.5;  // side-chain peak at control x 100 Hz
    double shelfCutDb = 0.0;            // side-chain shelf boosts 6 - value dB
    int32_t gentleRatio = 1;            // non-zero: ratio 2, zero: ratio 20
    double rate = 44100.0;

    BiquadDesign sideShelf { 0, 0.0, 0.707 };
    double sideShelfS1 = 0.0, sideShelfS2 = 0.0;
    BiquadDesign sidePeak { 0, 0.0, 0.707 };
    double sidePeakS1 = 0.0, sidePeakS2 = 0.0;
    BiquadDesign sideHighPass { 0, 0.0, 0.707 };
    double sideHighPassS1 = 0.0, sideHighPassS2 = 0.0;

    SaturatingBandpass colourL, colourR;

    double attackCoef = 0.97933;
    double releaseCoef = 0.99791;
    double envelope = 0.0;
    double ratio = 4.0;
    double threshold = 0.0;
    double kneeWidth = 0.0;
    double kneeLow = 0.0, kneeHigh = 0.0;
    double thresholdSmoothed = 0.0;
    double makeupSmoothed = 0.0;
    double mixSmoothed = 0.0;
    double lastWetL = 0.0, lastWetR = 0.0;
    double offset = 1e-15;
    double lastRatio = 20.0;

    /** Clears the signal state and the smoothers; keeps the settings and the rate. */
    void reset();

    /** One sample pair. The inputs are read before either output is written, so they may
        point at the outputs. */
    void process (const float* inL, const float* inR, float* outL, float* outR);

    /** Runs a mono signal in place: each output equals the left output of process() with both
        inputs pointing at that sample. With equal channels the right colour stage would repeat
        the left one exactly, so only the left one runs; the right one is left as it is. */
    void processMono (float* samples, int numSamples) noexcept;

private:
    void updateKnee();
    void updateRateTerms();
    void updateSideChain();
    double releaseFor (double releaseMs);
    double makeupFor (double smoothedControl);

    // One sample's steps, shared by the stereo and the mono paths.

    /** Follows the crest and the side chain of one wet pair; returns the new envelope. */
    double detect (double wetL, double wetR);

    /** The gain change in dB (at most 0) for an envelope, from the current knee and ratio. */
    double gainChangeDb (double envelopeNow);

    /** The linear gain for an envelope, taken before the glides move the knee. */
    double gainFor (double envelopeNow);

    /** Makeup gain and the mix after one step of the 100 Hz glides: the mix as the wet and as
        the dry signal of each channel see it (the dry signal is weighted 1 - mix). */
    struct Glide
    {
        double makeup, wetL, dryL, wetR, dryR;
    };

    /** Moves ratio, threshold, makeup and mix one sample towards their targets. */
    Glide glide (double thresholdTarget, double mixTarget, double r);

    // Values that only change with a setting or the rate, and the inputs they were made from:
    // recomputing them only on a change gives the same output as recomputing every sample.
    static constexpr double unset = std::numeric_limits<double>::quiet_NaN();
    double termsRate = unset;
    double smoothD = 0.0, smoothE = 0.0, attackValue = 0.0;
    double sideKey[5] = { unset, unset, unset, unset, unset };
    double releaseKeyRate = unset, releaseKeyMs = unset, releaseValue = 0.0;
    double makeupKey = unset, makeupValue = 0.0;

    // The envelope below which there is surely no gain reduction, for the current knee.
    double quietEnvelope();
    double quietKey = unset, quietValue = 0.0;
};

} // namespace korvane
