// Presence filter: a weighted sum of parallel peaking and shelving bands taken from an RC circuit.
#pragma once

#include <array>

namespace korvane
{
/** A digital biquad (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); first-order when b2 = a2 = 0. */
struct BandBiquad
{
    double b0, b1, a1, b2, a2;
};

/** The same biquad in lattice-ladder form: two reflection coefficients and three ladder weights.

    Kept in double, and run in double: for the lowest band k1 lies within 1e-6 of -1 at 44.1 kHz and
    within 1e-7 at the oversampled rates. Single precision rounds it away from its value (the band's
    0 Hz gain comes out at 0.36 instead of 1 at 192 kHz) or onto -1 itself from 352.8 kHz up, which
    puts a pole on the unit circle: the band loses its peak and a held offset comes out 4 to 9 times larger. */
struct LatticeBiquad
{
    double k2, k1, v0, v1, v2;
};

/** Four second-order peaking bands and a first-order high shelf, designed from the circuit's
    resistances and capacitances, plus an optional sixth band: a first-order shelf whose corner
    is picked from five steps. Each band sees the same input; the output is their weighted sum.

    The owner sets `mode` (calling designExtraBand when it changes) and `extraWeightIndex`, then
    calls updateWeights and process for every sample. */
struct PresenceFilter
{
    static constexpr int numFixedBands = 5;
    static constexpr int numBands = 6;
    static constexpr int numTaperSteps = 21;
    static constexpr int numModes = 5;
    static constexpr int numStandardRates = 4;

    static const double standardRates[numStandardRates];
    static const double bandR1[numFixedBands];                          // ohm
    static const double bandR2[numFixedBands];                          // ohm
    static const double extraCorners[numModes + 1];                     // Hz, indexed by mode 1 to 5
    static const double extraTaper[numTaperSteps];
    static const std::array<std::array<double, numTaperSteps>, numFixedBands> fixedTaper;
    /** Per standard rate: the fixed bands 0 to 4, then the sixth band's modes 1 to 5. */
    static const std::array<std::array<BandBiquad, numFixedBands + numModes>, numStandardRates> standardBiquads;

    // Settings, written by the owner.
    double rate = 48000.0;
    int weightIndex[numFixedBands] = { 10, 10, 10, 10, 10 };
    int extraWeightIndex = 0;
    int mode = 0;                 // sixth-band corner 1 to 5; 0 means no sixth band
    bool enabled = true;          // when false the owner passes its input through
    double outputGain = 1.0;

    // Coefficients.
    double weight[numBands] = {};
    BandBiquad design[numBands] = {};
    LatticeBiquad lattice[numBands] = {};

    // State: per band and channel, s1 (delayed g1) and s2 (delayed f0); double for the reason above.
    double state[numBands][2][2] = {};

    /** Sets the rate (44100 when it is not positive), designs the five fixed bands, removes the
        sixth band (mode 0) and clears the states. */
    void prepare (double sampleRate) noexcept;

    /** Clears every band's state; coefficients and settings stay. */
    void reset() noexcept;

    void designBand (int band) noexcept;
    /** Designs the sixth band for the given mode (0 or less: pass-through); does not store `mode`. */
    void designExtraBand (int newMode) noexcept;

    /** Analogue (num[2] s^2 + num[1] s + num[0]) / (den[2] s^2 + den[1] s + den[0]) to digital at `rate`,
        prewarped at prewarpHz (or unwarped when that is not positive). */
    BandBiquad bilinear (double prewarpHz, const double num[3], const double den[3]) const noexcept;

    static LatticeBiquad toLattice (const BandBiquad& s) noexcept;

    void updateWeights() noexcept;

    /** Filters channelData[0] in place. */
    void process (float* channelData) noexcept;

    /** Filters a run of channel-0 samples in place: the same as process() on each in turn. */
    void processBlock (float* samples, int numSamples) noexcept;

private:
    const BandBiquad* findStandardBiquad (int index) const noexcept;
    template <int bands> void runBands (float* samples, int numSamples) noexcept;
};
} // namespace korvane
