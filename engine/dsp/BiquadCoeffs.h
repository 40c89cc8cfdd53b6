// Single-precision second-order section and its low-pass, high-pass and shelf designers.
#pragma once

namespace korvane
{
/** One second-order section {b0, b1, b2, a1, a2} with the leading denominator coefficient
    normalised to 1. It holds no state: the owner keeps two float states s1, s2 and runs
        y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y
    (transposed direct form II). A fresh record passes its input through. */
struct BiquadCoeffs
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

/** Cookbook low-pass: unity gain at 0 Hz, resonance set by q. */
void designLowPass (BiquadCoeffs& out, double rate, float frequencyHz, float q);

/** Cookbook high-pass: unity gain at half the rate, resonance set by q. */
void designHighPass (BiquadCoeffs& out, double rate, float frequencyHz, float q);

/** Cookbook low shelf with a fixed slope (Q 1): gainDb at 0 Hz, unity at half the rate. */
void designLowShelf (BiquadCoeffs& out, double rate, float frequencyHz, float gainDb);

/** Cookbook high shelf with a fixed slope (Q 1): unity at 0 Hz, gainDb at half the rate. */
void designHighShelf (BiquadCoeffs& out, double rate, float frequencyHz, float gainDb);

} // namespace korvane
