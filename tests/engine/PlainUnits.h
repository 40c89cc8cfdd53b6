// Independent references for the DSP units that several test files check bit for bit: each
// unit's formulas written out once, plainly, every coefficient evaluated every sample.
#pragma once

#include "dsp/BiquadCoeffs.h"

#include <cmath>

namespace korvane::test
{
/** A biquad in transposed direct form II, in double, as the slot runs its biquads. */
struct PlainBiquad
{
    BiquadCoeffs c;
    double s1 = 0.0, s2 = 0.0;

    double step (double x)
    {
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

/** The tape stage's fourth-order section, written out with its x[n-2] tap of 0. */
struct PlainBandpass
{
    double b0 = 0, b1 = 0, b3 = 0, b4 = 0, a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;
    double x1 = 0, x2 = 0, x3 = 0, x4 = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0;

    void setRate (double fs)
    {
        const double k = fs;
        b0 = 4.42189239180392e-6 * k;
        b1 = 8.84378478360785e-6 * k;
        b3 = -8.84378478360785e-6 * k;
        b4 = -4.42189239180392e-6 * k;
        a0 = (((1.20275473057067e-20 * fs + 2.22125411838863e-15) * fs + 1.57031225260495e-10) * fs + 6.67902279713139e-6) * fs + 0.00081068027183072;
        a1 = ((-4.81101892228267e-20 * fs - 4.44250823677727e-15) * (fs * fs) + 1.33580455942628e-5) * fs + 3.24272108732288e-5;
        a2 = (7.21652838342401e-20 * (fs * fs) - 3.14062450520989e-10) * (fs * fs) + 4.86408163098432e-5;
        a3 = ((-4.81101892228267e-20 * fs + 4.44250823677727e-15) * (fs * fs) - 1.33580455942628e-5) * fs + 3.24272108732288e-5;
        a4 = (((1.20275473057067e-20 * fs - 2.22125411838863e-15) * fs + 1.57031225260495e-10) * fs - 6.67902279713139e-6) * fs + 0.00081068027183072;
    }

    double step (double x)
    {
        const double y = (b0 * x + b1 * x1 + b3 * x3 + b4 * x4 - a1 * y1 - a2 * y2 - a3 * y3 - a4 * y4) / a0;
        x4 = x3; x3 = x2; x2 = x1; x1 = x;
        y4 = y3; y3 = y2; y2 = y1; y1 = y;
        return y + 0.9 * std::tanh (y * y * y * y) + 0.01 * std::tanh (y * y * y);
    }
};

/** One channel of the exciter's stage: its drive and control smoothers, the coefficient
    polynomials in the drive g, the control c and the coefficient rate fs, the section, and the
    output's small odd and even saturation. */
struct PlainExciterStage
{
    double g = 0.0, c = 0.0, w1 = 0.0, w2 = 0.0, fs = 1.0;

    double step (double x, double driveTarget, double controlIn)
    {
        c = (double) 0.007f * (1 - controlIn) + (double) 0.993f * c;
        g = (double) 0.993f * g + (double) 0.007f * driveTarget;

        const double A0 = ((-6.506085981072829e-08 - 1.1702375735112014e-09 * fs) * (g * g) + (1.1827552270915476e-09 * fs + 6.612877001543893e-08) * g + (2.3655102876496414e-10 * fs + 1.3225754713630522e-08) * c + 7.885034847276984e-07) * fs + 4.408584936754778e-05;
        const double A1 = ((2.3404751470224028e-09 * g - 2.365510454183095e-09) * g - 4.731020575299283e-10 * c) * (fs * fs) + 8.817169873509556e-05;
        const double A2 = ((6.506085981072829e-08 - 1.1702375735112014e-09 * fs) * (g * g) + (1.1827552270915476e-09 * fs - 6.612877001543893e-08) * g + (2.3655102876496414e-10 * fs - 1.3225754713630522e-08) * c - 7.885034847276984e-07) * fs + 4.408584936754778e-05;
        const double T = ((5.126665343612778e-23 * g - 1.590410136920184e-09) * g - 3.180820329351519e-10 * c) * (fs * fs);
        const double B0 = T - 1.0602733482301119e-06 * fs, B2 = T + 1.0602733482301119e-06 * fs;
        const double B1 = ((3.180820273840368e-09 - 1.0253330687225556e-22 * g) * g + 6.361640658703038e-10 * c) * (fs * fs);

        const double w = x - (A1 * w1 + A2 * w2) / A0;
        const double y = (B0 * w + B1 * w1 + B2 * w2) / A0;
        w2 = w1;
        w1 = w;
        const double z = -y;
        return z - 0.001 * std::tanh (z * z * z) + 0.001 * std::tanh (z * z * z * z);
    }
};
} // namespace korvane::test
