// The module slot's biquad: its double-precision coefficients, designers and step.
#pragma once

namespace korvane
{
/** The coefficients of one biquad {b0, b1, b2, a1, a2} with the leading denominator coefficient
    normalised to 1. It holds no state: the owner keeps two double states s1, s2 and runs
        y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y
    (transposed direct form II). A fresh record passes its input through.

    Designed and run in double: at four times the host rate a corner of 20 to 50 Hz puts cos (w)
    within a few float steps of 1, where single-precision coefficients can move a pole outside
    the unit circle and miss the designed gain by dB. */
struct BiquadCoeffs
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

/** Cookbook low-pass: unity gain at 0 Hz, resonance set by q. */
void designLowPass (BiquadCoeffs& out, double rate, double frequencyHz, double q);

/** Cookbook high-pass: unity gain at half the rate, resonance set by q. */
void designHighPass (BiquadCoeffs& out, double rate, double frequencyHz, double q);

/** Cookbook low shelf with a fixed slope (Q 1): gainDb at 0 Hz, unity at half the rate. */
void designLowShelf (BiquadCoeffs& out, double rate, double frequencyHz, double gainDb);

/** Cookbook high shelf with a fixed slope (Q 1): unity at 0 Hz, gainDb at half the rate. */
void designHighShelf (BiquadCoeffs& out, double rate, double frequencyHz, double gainDb);

/** Cookbook peaking biquad with Q 1: gainDb at frequencyHz, unity at 0 Hz and half the rate. */
void designPeak (BiquadCoeffs& out, double rate, double frequencyHz, double gainDb);

/** Second-order all-pass with Q 0.7, its phase turning through -180 degrees at frequencyHz. */
void designAllPass (BiquadCoeffs& out, double rate, double frequencyHz);

/** One step of the biquad in transposed direct form II. */
inline double biquadStep (const BiquadCoeffs& c, double& s1, double& s2, double x) noexcept
{
    const double y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

} // namespace korvane
