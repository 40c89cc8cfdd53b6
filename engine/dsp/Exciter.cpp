// Treble exciter: a drive-dependent analogue-modelled section with level-keeping pre and post gains.
#include "Exciter.h"
#include "Units.h"

#include <algorithm>
#include "SettledTanh.h"

#include <cmath>
#include <initializer_list>

namespace korvane
{
namespace
{
    // The stage smoother's factors are single-precision constants widened to double.
    constexpr double keep = (double) 0.993f;
    constexpr double take = (double) 0.007f;
} // namespace

void ExciterStage::setRate (double rate)
{
    // Truncation makes fs a whole number, so 44100.5 uses 44100; the negated test also sends NaN
    // and rates at or below 1 to 1.
    fs = std::trunc (rate);

    if (! (fs > 1.0))
        fs = 1.0;
    else if (fs >= 192000.0)
        fs = 192000.0;

    // Terms that depend only on fs are formed once here; updateCoefficients() adds the g- and
    // c-dependent parts each time the smoothers move.
    fsSquared = fs * fs;
    a0g2 = -6.506085981072829e-08 - 1.1702375735112014e-09 * fs;
    a0g1 = 1.1827552270915476e-09 * fs + 6.612877001543893e-08;
    a0c = 2.3655102876496414e-10 * fs + 1.3225754713630522e-08;
    a2g2 = 6.506085981072829e-08 - 1.1702375735112014e-09 * fs;
    a2g1 = 1.1827552270915476e-09 * fs - 6.612877001543893e-08;
    a2c = 2.3655102876496414e-10 * fs - 1.3225754713630522e-08;
    bLinear = 1.0602733482301119e-06 * fs;

    // NaN equals nothing, so the next runSection() recomputes A0 to B2 for the new rate even when
    // g and c are unchanged.
    lastG = lastC = std::numeric_limits<double>::quiet_NaN();
}

void ExciterStage::updateCoefficients (double g, double c)
{
    lastG = g;
    lastC = c;

    const auto g2 = g * g;
    A0 = (a0g2 * g2 + a0g1 * g + a0c * c + 7.885034847276984e-07) * fs + 4.408584936754778e-05;
    A1 = ((2.3404751470224028e-09 * g - 2.365510454183095e-09) * g - 4.731020575299283e-10 * c) * fsSquared + 8.817169873509556e-05;
    A2 = (a2g2 * g2 + a2g1 * g + a2c * c - 7.885034847276984e-07) * fs + 4.408584936754778e-05;

    // B0 and B2 share t and differ only in the sign of the bLinear term.
    const auto t = ((5.126665343612778e-23 * g - 1.590410136920184e-09) * g - 3.180820329351519e-10 * c) * fsSquared;
    B0 = t - bLinear;
    B2 = t + bLinear;
    B1 = ((3.180820273840368e-09 - 1.0253330687225556e-22 * g) * g + 6.361640658703038e-10 * c) * fsSquared;
}

double ExciterStage::processSample (double x, double driveTarget, double controlIn)
{
    return saturate (runSection (x, driveTarget, controlIn));
}

double ExciterStage::runSection (double x, double driveTarget, double controlIn)
{
    // The control moves towards 1 - controlIn by 0.007 of the gap per sample, a time constant of
    // about 143 samples; the drive below uses the same factors.
    const auto c = take * (1.0 - controlIn) + keep * control;
    control = c;
    const auto g = keep * drive + take * driveTarget;
    drive = g;

    // While either smoother still moves, every sample pays for a full recomputation.
    if (g != lastG || c != lastC)
        updateCoefficients (g, c);

    // Direct form II.
    const auto w = x - (A1 * w1 + A2 * w2) / A0;
    // Dividing by A0 in both lines normalises feedback and output, since the coefficients
    // themselves are left unnormalised.
    const auto y = (B0 * w + B1 * w1 + B2 * w2) / A0;
    w2 = w1;
    w1 = w;
    return y;
}

double ExciterStage::saturate (double y)
{
    // The sign is inverted, then ±0.001 tanh of the cube (odd) and of the fourth power (even) is
    // added, so small signals pass almost linearly.
    const auto z = -y;
    const auto z3 = z * z * z;
    return z - 0.001 * settledTanh (z3) + 0.001 * settledTanh (z3 * z);
}

bool ExciterStage::sameStateAs (const ExciterStage& other) const
{
    // The cached coefficients are not compared: a stage recomputes them whenever its next g or c
    // differs from its cached pair, and equal g, c and fs give equal coefficients.
    return drive == other.drive && control == other.control && fs == other.fs
        && w1 == other.w1 && w2 == other.w2;
}

void Exciter::reset()
{
    for (auto* stage : { &stageL, &stageR })
    {
        stage->drive = 0.0;
        stage->control = 0.0;
        stage->w1 = 0.0;
        stage->w2 = 0.0;
        // setRate() runs last and also invalidates the cached coefficients.
        stage->setRate (rate);
    }

    driveSmoothed = 0.0;
    // At 48000 Hz rate * 0.005 is 240, so smoothCoef is about 0.9742 and smoothGain about 0.0258.
    smoothCoef = std::exp (-twoPiDouble / (rate * 0.005)); // 200 Hz one-pole
    smoothGain = 1.0 - smoothCoef;
}

void Exciter::process (double inL, double inR, double* outL, double* outR)
{
    auto h = smoothGain * amount + smoothCoef * driveSmoothed;

    // Subnormal results become 0, so after amount drops to 0 the smoother settles on exactly 0.
    if (std::abs (h) < std::numeric_limits<double>::min())
        h = 0.0;

    driveSmoothed = h;

    // This is judged on the states before either stage runs this sample.
    const bool twin = inL == inR && stageL.sameStateAs (stageR);

    if (h != lastH)
    {
        lastH = h;
        // 0.11512925464970229 is ln 10 / 20, so exp (x * it) is 10^(x / 20); at h = 0.5, pre is
        // +12 dB (about 3.98) and post -4 dB (about 0.631).
        pre = std::exp (h * 24.0 * 0.11512925464970229);   // +24h dB
        post = std::exp (h * -8.0 * 0.11512925464970229);  // -8h dB
    }

    // With equal inputs and equal stage states the right stage would repeat the left one's
    // arithmetic exactly (the module feeds one signal to both), so it is copied instead.
    const auto sL = stageL.processSample (pre * inL, h, stageControl);
    double sR;

    if (twin)
    {
        // Copying the whole stage, cached coefficients included, keeps the two identical, so the
        // twin test can hold again next sample.
        stageR = stageL;
        sR = sL;
    }
    else
    {
        sR = stageR.processSample (pre * inR, h, stageControl);
    }
    // Dividing by pre cancels the pre gain through the near-linear stage, leaving post / 1.3 as
    // the wet level.
    const auto wetL = sL * post / 1.3 / pre;
    const auto wetR = sR * post / 1.3 / pre;

    // In mode 1 outputGain scales the dry share too.
    if (mode == 0)
    {
        *outL = inL;
        *outR = inR;
    }
    else if (mode == 1)
    {
        *outL = (inL * (1.0 - mix) + wetL * mix) * outputGain;
        *outR = (inR * (1.0 - mix) + wetR * mix) * outputGain;
    }
    else
    {
        *outL = 0.0;
        *outR = 0.0;
    }
}

void Exciter::processMono (float* samples, int numSamples) noexcept
{
    // Settings are read once per call, while driveSmoothed, lastH, pre and post are shared with
    // process(), so mono and stereo calls continue the same smoother.
    const double target = amount;
    const double control = stageControl;
    const double wet = mix;
    const double dry = 1.0 - wet;
    const double gain = outputGain;

    // process()'s arithmetic for the left channel, in two passes over a chunk: the smoothers and
    // the stage (whose recursion overlaps its tanh calls), then the gains and the mix.
    constexpr int chunk = 64;
    double section[chunk], postGain[chunk], preGain[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        // The last chunk is shorter: 150 samples run as 64, 64 and 22, and a count of 0 or less
        // runs nothing.
        const int count = std::min (chunk, numSamples - start);
        float* const x = samples + start;

        for (int s = 0; s < count; ++s)
        {
            auto h = smoothGain * target + smoothCoef * driveSmoothed;

            if (std::abs (h) < std::numeric_limits<double>::min())
                h = 0.0;

            driveSmoothed = h;

            if (h != lastH)
            {
                lastH = h;
                pre = std::exp (h * 24.0 * 0.11512925464970229);
                post = std::exp (h * -8.0 * 0.11512925464970229);
            }

            section[s] = ExciterStage::saturate (stageL.runSection (pre * (double) x[s], h, control));
            // pre and post can change within a chunk, so each sample keeps its own pair for the
            // second pass.
            preGain[s] = pre;
            postGain[s] = post;
        }

        for (int s = 0; s < count; ++s)
        {
            const auto in = (double) x[s];
            const auto wetL = section[s] * postGain[s] / 1.3 / preGain[s];
            double out;

            if (mode == 0)
                out = in;
            else if (mode == 1)
                out = (in * dry + wetL * wet) * gain;
            else
                out = 0.0;

            x[s] = (float) out;
        }
    }
}

} // namespace korvane
