// Figure-of-eight plate reverberator (Dattorro's plate topology without tank modulation).
#include "PlateReverb.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
namespace
{
// Every length and tap distance is given at this rate and scaled by rate / 29761 in prepare.
constexpr double referenceRate = 29761.0;

constexpr int preDelayLength = 4800;
constexpr int inputDiffuserLengths[4] { 142, 107, 379, 277 };
constexpr float inputDiffuserCoefs[4] { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr int tankAllpassLengthL = 688, tankAllpassLengthR = 924;
constexpr float tankAllpassCoef = 0.7f;
constexpr int tankDelayLengthL1 = 4453, tankDelayLengthR1 = 4217;
constexpr int tankDiffuserLengthL = 1800, tankDiffuserLengthR = 2656;
constexpr float tankDiffuserCoef = 0.5f;
constexpr int tankDelayLengthL2 = 3720, tankDelayLengthR2 = 3163;

// Output tap distances at the reference rate, in the order of the output sums below.
constexpr int tapDistancesLeft[7] { 266, 2974, 1913, 1996, 1990, 187, 1066 };
constexpr int tapDistancesRight[7] { 353, 3627, 1228, 2673, 2111, 335, 121 };

constexpr float outputGain = 0.6f;
} // namespace

void PlateReverb::DelayLine::resize (int newSize)
{
    // A line always has at least one slot, so step and oldest have something to index.
    size = std::max (1, newSize);
    line.assign ((std::size_t) size, 0.0f);
    writeIndex = 0;
}

void PlateReverb::DelayLine::clear()
{
    std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
}

int PlateReverb::scaledLength (double rate, int referenceLength)
{
    // Rounded to the nearest sample: for example 142 at 44100 Hz gives 210, and the pre-delay's
    // 4800 gives 7113.
    return (int) std::max (1L, std::lround (rate / referenceRate * referenceLength));
}

void PlateReverb::prepare (double newRate)
{
    rate = newRate > 0.0 ? newRate : 44100.0;

    preDelay.resize (scaledLength (rate, preDelayLength));

    for (int i = 0; i < 4; ++i)
    {
        inputDiffuser[i].delay.resize (scaledLength (rate, inputDiffuserLengths[i]));
        // Each diffuser's coefficient is set here; process() later overwrites the first one's each
        // sample.
        inputDiffuser[i].g = inputDiffuserCoefs[i];
    }

    tankAllpassL.delay.resize (scaledLength (rate, tankAllpassLengthL));
    tankAllpassR.delay.resize (scaledLength (rate, tankAllpassLengthR));
    tankAllpassL.g = tankAllpassCoef;
    tankAllpassR.g = tankAllpassCoef;
    tankDelayL1.resize (scaledLength (rate, tankDelayLengthL1));
    tankDelayR1.resize (scaledLength (rate, tankDelayLengthR1));
    tankDiffuserL.delay.resize (scaledLength (rate, tankDiffuserLengthL));
    tankDiffuserR.delay.resize (scaledLength (rate, tankDiffuserLengthR));
    tankDiffuserL.g = tankDiffuserCoef;
    tankDiffuserR.g = tankDiffuserCoef;
    tankDelayL2.resize (scaledLength (rate, tankDelayLengthL2));
    tankDelayR2.resize (scaledLength (rate, tankDelayLengthR2));

    for (int i = 0; i < 7; ++i)
    {
        tapsLeft[i] = scaledLength (rate, tapDistancesLeft[i]);
        tapsRight[i] = scaledLength (rate, tapDistancesRight[i]);
    }

    // Resizing already zeroes the lines; reset also clears the three one-pole states.
    reset();
}

void PlateReverb::reset()
{
    preDelay.clear();

    for (auto& diffuser : inputDiffuser)
        diffuser.delay.clear();

    tankAllpassL.delay.clear();
    tankAllpassR.delay.clear();
    tankDelayL1.clear();
    tankDelayR1.clear();
    tankDiffuserL.delay.clear();
    tankDiffuserR.delay.clear();
    tankDelayL2.clear();
    tankDelayR2.clear();
    dampL = 0.0f;
    dampR = 0.0f;
    bandwidthState = 0.0f;
}

void PlateReverb::process (float* left, float* right)
{
    const float l = *left;
    const float r = *right;

    // One-pole low-pass on the mono sum, with bandwidth as its coefficient: at 1 the sum passes
    // unchanged, and lower values smooth more.
    bandwidthState = ((l + r) * 0.5f - bandwidthState) * bandwidth + bandwidthState;
    const float p = preDelay.step (bandwidthState);

    // The first input diffuser follows the diffusion setting on every sample. The other three keep
    // the coefficients set in prepare.
    inputDiffuser[0].g = diffusion * 0.75f / 0.75f;
    float a = p;

    for (auto& diffuser : inputDiffuser)
        a = diffuser.step (a);

    // Each half is fed by the other's output of the previous pass: read both before writing.
    const float fromR = tankDelayR2.oldest();
    const float fromL = tankDelayL2.oldest();

    {
        float v = tankAllpassL.step (a + decay * fromR);
        const float m = tankDelayL1.step (v);
        // One-pole damping inside the loop: damping 0 passes the delayed signal unchanged, and
        // values near 1 hold the state and dull the tail.
        dampL = (m - dampL) * (1.0f - damping) + dampL;
        // Decay is applied again here, so each half scales its signal by decay both where the loop
        // enters and here.
        v = tankDiffuserL.step (dampL * decay);
        // The oldest sample of this line was taken as fromL before the loop ran, so the new value
        // is only written.
        tankDelayL2.write (v);
    }

    {
        float v = tankAllpassR.step (a + decay * fromL);
        const float m = tankDelayR1.step (v);
        dampR = (m - dampR) * (1.0f - damping) + dampR;
        v = tankDiffuserR.step (dampR * decay);
        tankDelayR2.write (v);
    }

    const auto& L1 = tankDelayL1;
    const auto& L2 = tankDelayL2;
    const auto& R1 = tankDelayR1;
    const auto& R2 = tankDelayR2;
    const auto& DL = tankDiffuserL.delay;
    const auto& DR = tankDiffuserR.delay;
    const int* tl = tapsLeft;
    const int* tr = tapsRight;

    // tap counts the newest sample as 1. At the reference rate each distance is shorter than the
    // line it reads, so the wrapped index stays inside that line.
    const float wetL = outputGain * (R1.tap (tl[0]) + R1.tap (tl[1]) - DR.tap (tl[2]) + R2.tap (tl[3])
                                     - L1.tap (tl[4]) - DL.tap (tl[5]) - L2.tap (tl[6]));
    const float wetR = outputGain * (L1.tap (tr[0]) + L1.tap (tr[1]) - DL.tap (tr[2]) + L2.tap (tr[3])
                                     - R1.tap (tr[4]) - DR.tap (tr[5]) - R2.tap (tr[6]));

    *left = (wetL - l) * mix + l;
    *right = (wetR - r) * mix + r;
}

void PlateReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        // Both channels get the same sample; the two wet sums differ, so averaging them gives the
        // mono output.
        float left = samples[n], right = samples[n];
        process (&left, &right);
        samples[n] = (left + right) * 0.5f;
    }
}
} // namespace korvane
