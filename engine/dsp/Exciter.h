// Treble exciter: a drive-dependent analogue-modelled section with level-keeping pre and post gains.
#pragma once

#include <cstdint>
#include <limits>

namespace korvane
{
/** One channel of the exciter: the bilinear image of an analogue second-order section whose
    coefficients are polynomials in the rate, a smoothed drive g and a smoothed control c,
    followed by tiny odd and even saturation terms. Blocks 0 Hz. */
struct ExciterStage
{
    double drive = 0.0;     // smoothed drive g
    double control = 0.0;   // smoothed control c
    double fs = 0.0;        // coefficient rate: whole number, 1 to 192000
    double w1 = 0.0, w2 = 0.0;

    /** Sets fs from the rate (truncated, limited to 1 to 192000) and the coefficient terms that
        depend only on it. */
    void setRate (double rate);

    /** One sample: advances the drive towards driveTarget and the control towards
        1 - controlIn, then runs the section. */
    double processSample (double x, double driveTarget, double controlIn);

    /** processSample() in two halves: the smoothers and the section, returning the section's
        output y, then the saturation of y, which nothing feeds back from. */
    double runSection (double x, double driveTarget, double controlIn);
    static double saturate (double y);

    /** True when both stages hold the same smoothers, rate and section states, so the same input
        gives the same output. */
    bool sameStateAs (const ExciterStage& other) const;

private:
    void updateCoefficients (double g, double c);

    // Rate-dependent terms of the coefficient polynomials, each evaluated exactly as the full
    // polynomial would evaluate it.
    double fsSquared = 0.0;
    double a0g2 = 0.0, a0g1 = 0.0, a0c = 0.0;
    double a2g2 = 0.0, a2g1 = 0.0, a2c = 0.0;
    double bLinear = 0.0;

    // Coefficients for the last (g, c); they only change while the smoothers move.
    double lastG = std::numeric_limits<double>::quiet_NaN();
    double lastC = std::numeric_limits<double>::quiet_NaN();
    double A0 = 1.0, A1 = 0.0, A2 = 0.0, B0 = 0.0, B1 = 0.0, B2 = 0.0;
};

/** Stereo exciter unit. The drive raises a pre gain of +24h dB into the stages and a post gain
    of -8h dB after them (divided back by the pre gain), so the wet level stays while the colour
    changes. Double precision at the owner's rate. */
struct Exciter
{
    double amount = 0.0;        // drive target h, 0 to 1
    double stageControl = 0.0;  // each stage smooths 1 - stageControl
    double mix = 1.0;           // wet share
    double outputGain = 1.0;
    int32_t mode = 1;           // 0 pass-through, 1 process, anything else silence
    bool bypass = false;        // read by the owner, which then skips the unit
    double rate = 48000.0;
    double smoothCoef = 0.0;
    double smoothGain = 0.0;
    double driveSmoothed = 0.0;
    ExciterStage stageL, stageR;

    /** Clears both stages and the drive smoother, and derives the smoother and the stages'
        coefficient rate from `rate`. */
    void reset();

    /** One sample pair. */
    void process (double inL, double inR, double* outL, double* outR);

    /** Runs a mono signal in place through the left stage only: each output is the left output
        of process() with that sample, widened to double, fed to both inputs, converted back to
        float. The left stage never reads the right one, which is left as it is. */
    void processMono (float* samples, int numSamples) noexcept;

private:
    // Pre and post gains for the last smoothed drive.
    double lastH = std::numeric_limits<double>::quiet_NaN();
    double pre = 1.0, post = 1.0;
};

} // namespace korvane
