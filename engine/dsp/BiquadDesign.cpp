// A biquad described by its response type, frequency, q and gain, with seven types, in double.
#include "BiquadDesign.h"
#include "Units.h"

#include <cmath>

namespace korvane
{
void BiquadDesign::updateCoefficients()
{
    // v is the linear size of |gainDb|, so +6 dB and -6 dB both give about 1.995; the cut branches
    // reuse it with numerator and denominator swapped, so each cut is the exact reciprocal of the
    // matching boost.
    const auto v = std::pow (10.0, std::abs (gainDb) / 20.0);
    // k is the bilinear prewarped tangent; frequency is hertz over rate, so 0.25 (a quarter of the
    // rate) gives k = 1.
    const auto k = std::tan (frequency * piDouble);
    const auto k2 = k * k;
    // d = 2 (k² - 1) is the z^-1 term of every pole polynomial built from k and q alone, and the
    // notch and peak numerators reuse it.
    const auto d = 2.0 * (k2 - 1.0);

    // A NaN gain takes the cut forms.
    const bool boost = gainDb >= 0.0;

    const auto kq = k / q;
    const auto vkq = v * k / q;

    switch (type)
    {
        case (int32_t) BiquadType::lowPass:
        {
            // n scales the filter so the leading denominator coefficient is 1; at 0 Hz numerator
            // and denominator both sum to 4 k² n, giving unity there.
            const auto n = 1.0 / (1.0 + kq + k2);
            b0 = k2 * n;
            b1 = 2.0 * k2 * n;
            b2 = k2 * n;
            a1 = d * n;
            a2 = (1.0 - kq + k2) * n;
            break;
        }

        case (int32_t) BiquadType::highPass:
        {
            const auto n = 1.0 / (1.0 + kq + k2);
            b0 = n;
            b1 = -2.0 * n;
            b2 = n;
            a1 = d * n;
            a2 = (1.0 - kq + k2) * n;
            break;
        }

        // b1 = 0 and b2 = -b0 place zeros at 0 Hz and at half the rate.
        case (int32_t) BiquadType::bandPass:
        {
            const auto n = 1.0 / (1.0 + kq + k2);
            b0 = kq * n;
            b1 = 0.0;
            b2 = -kq * n;
            a1 = d * n;
            a2 = (1.0 - kq + k2) * n;
            break;
        }

        case (int32_t) BiquadType::notch:
        {
            const auto n = 1.0 / (1.0 + kq + k2);
            // The numerator 1 + k², d, 1 + k² has its zeros on the unit circle exactly at the
            // corner, and like the denominator it sums to 4 k² at 0 Hz, so the gain there is
            // unity.
            b0 = (1.0 + k2) * n;
            b1 = d * n;
            b2 = (1.0 + k2) * n;
            a1 = d * n;
            a2 = (1.0 - kq + k2) * n;
            break;
        }

        case (int32_t) BiquadType::peak:
        {
            if (boost)
            {
                const auto n = 1.0 / (1.0 + kq + k2);
                b0 = (1.0 + vkq + k2) * n;
                b1 = d * n;
                b2 = (1.0 - vkq + k2) * n;
                a1 = d * n;
                a2 = (1.0 - kq + k2) * n;
            }
            else
            {
                const auto n = 1.0 / (1.0 + vkq + k2);
                b0 = (1.0 + kq + k2) * n;
                b1 = d * n;
                b2 = (1.0 - kq + k2) * n;
                a1 = d * n;
                a2 = (1.0 - vkq + k2) * n;
            }
            break;
        }

        // At 0 Hz the boost numerator sums to 4 v k² against 4 k², giving gain v; at half the rate
        // both alternating sums are 4, giving unity.
        case (int32_t) BiquadType::lowShelf:
        {
            const auto vk2 = v * k2;

            if (boost)
            {
                const auto n = 1.0 / (1.0 + kq + k2);
                b0 = (1.0 + vkq + vk2) * n;
                b1 = 2.0 * (vk2 - 1.0) * n;
                b2 = (1.0 - vkq + vk2) * n;
                a1 = d * n;
                a2 = (1.0 - kq + k2) * n;
            }
            else
            {
                const auto n = 1.0 / (1.0 + vkq + vk2);
                b0 = (1.0 + kq + k2) * n;
                b1 = d * n;
                b2 = (1.0 - kq + k2) * n;
                a1 = 2.0 * (vk2 - 1.0) * n;
                a2 = (1.0 - vkq + vk2) * n;
            }
            break;
        }

        // This mirrors the low shelf: the plain sums give unity at 0 Hz and the alternating sums
        // give v at half the rate.
        case (int32_t) BiquadType::highShelf:
        {
            if (boost)
            {
                const auto n = 1.0 / (1.0 + kq + k2);
                b0 = (v + vkq + k2) * n;
                b1 = 2.0 * (k2 - v) * n;
                b2 = (v - vkq + k2) * n;
                a1 = d * n;
                a2 = (1.0 - kq + k2) * n;
            }
            else
            {
                const auto n = 1.0 / (v + vkq + k2);
                b0 = (1.0 + kq + k2) * n;
                b1 = d * n;
                b2 = (1.0 - kq + k2) * n;
                a1 = 2.0 * (k2 - v) * n;
                a2 = (v - vkq + k2) * n;
            }
            break;
        }

        default:
            break;
    }
}

} // namespace korvane
