// Fixed fourth-order band-pass from an analogue model, followed by a gentle tanh saturation.
#pragma once

namespace korvane
{
/** Band-pass with one zero at 0 Hz and three at half the rate, its coefficients polynomials in the
    rate. Users run it at twice their own rate on a zero-stuffed signal: processSample() with the
    sample, then stepZero() (or processSample (0) with its result dropped), and scale the first
    result by 2.371373705661655. */
struct SaturatingBandpass
{
    // Feed-forward taps on x[n], x[n-1], x[n-3], x[n-4]; the x[n-2] tap is 0.
    double b0 = 0.0, b1 = 0.0, b3 = 0.0, b4 = 0.0;
    // Feedback polynomial; the output is divided by a0.
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, a4 = 0.0;
    // Last four inputs and last four linear outputs, newest first.
    double x1 = 0.0, x2 = 0.0, x3 = 0.0, x4 = 0.0;
    double y1 = 0.0, y2 = 0.0, y3 = 0.0, y4 = 0.0;

    /** Recomputes the nine coefficients for the rate fs; the histories are kept. */
    void setRate (double fs);

    /** One step: the linear section, then y + 0.9 tanh (y^4) + 0.01 tanh (y^3). */
    double processSample (double x);

    /** The same step with input 0, without the saturation whose result the zero-stuffing
        callers drop anyway: leaves the histories exactly as processSample (0) would. */
    void stepZero();

    /** Clears the input and output histories; the coefficients are kept. */
    void reset();

    /** processSample() in two halves: the linear section (which alone carries state), then
        the saturation of its output. */
    double linearStep (double x)
    {
        const auto y = (b0 * x + b1 * x1 + b3 * x3 + b4 * x4
                        - a1 * y1 - a2 * y2 - a3 * y3 - a4 * y4) / a0;

        x4 = x3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
        return y;
    }

    static double saturate (double y);
};

} // namespace korvane
