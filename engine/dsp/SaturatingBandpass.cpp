// Fixed fourth-order band-pass from an analogue model, followed by a gentle tanh saturation.
#include "SaturatingBandpass.h"

#include "SettledTanh.h"

#include <cmath>

namespace korvane
{
// Numerator taps scale with fs; expanding (1 + z^-1)^3 (1 - z^-1) gives 1, 2, 0, -2, -1, hence b1
// = 2 b0, no b2, b3 = -b1 and b4 = -b0.
void SaturatingBandpass::setRate (double fs)
{
    // Numerator k (1 + z^-1)^3 (1 - z^-1).
    const auto k = fs;
    b0 = 4.42189239180392e-6 * k;
    b1 = 8.84378478360785e-6 * k;
    b3 = -8.84378478360785e-6 * k;
    b4 = -4.42189239180392e-6 * k;

    // Only even powers of fs appear in a2, and a1 and a3 have no fs^2 term, so fs2 lets their
    // Horner forms skip steps.
    const auto fs2 = fs * fs;
    // a0 is a quartic in fs; a4 is a0 with the fs and fs^3 terms negated, and a3 mirrors a1 the
    // same way.
    a0 = (((1.20275473057067e-20 * fs + 2.22125411838863e-15) * fs + 1.57031225260495e-10) * fs + 6.67902279713139e-6) * fs + 0.00081068027183072;
    a1 = ((-4.81101892228267e-20 * fs - 4.44250823677727e-15) * fs2 + 1.33580455942628e-5) * fs + 3.24272108732288e-5;
    a2 = (7.21652838342401e-20 * fs2 - 3.14062450520989e-10) * fs2 + 4.86408163098432e-5;
    a3 = ((-4.81101892228267e-20 * fs + 4.44250823677727e-15) * fs2 - 1.33580455942628e-5) * fs + 3.24272108732288e-5;
    a4 = (((1.20275473057067e-20 * fs - 2.22125411838863e-15) * fs + 1.57031225260495e-10) * fs - 6.67902279713139e-6) * fs + 0.00081068027183072;
}

double SaturatingBandpass::processSample (double x)
{
    // Only linearStep touches the histories, so the saturation can be skipped (stepZero) without
    // changing later outputs.
    return saturate (linearStep (x));
}

double SaturatingBandpass::saturate (double y)
{
    const auto cube = y * y * y;
    // The y^4 term is even, so it adds a non-negative offset; for y = 0.1 the output is about 0.1
    // + 9e-5 + 1e-5 = 0.1001.
    return y + 0.9 * settledTanh (cube * y) + 0.01 * settledTanh (cube);
}

void SaturatingBandpass::stepZero()
{
    linearStep (0.0);
}

void SaturatingBandpass::reset()
{
    x1 = x2 = x3 = x4 = 0.0;
    y1 = y2 = y3 = y4 = 0.0;
}

} // namespace korvane
