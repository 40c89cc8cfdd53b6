// Stereo-linked opto-style compressor with coloured signal path and equalised side chain.
#include "OptoCompressor.h"
#include "Units.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
namespace
{
    /** Zero and subnormal values become 0, so the smoothers settle instead of crawling. */
    double flushed (double v)
    {
        return std::abs (v) < std::numeric_limits<double>::min() ? 0.0 : v;
    }

    /** Transposed direct form II step in double; the result is passed on in single precision. */
    double sideBiquadStep (const BiquadDesign& d, double& s1, double& s2, double v)
    {
        const auto out = d.b0 * v + s1;
        s1 = d.b1 * v + s2 - d.a1 * out;
        s2 = d.b2 * v - d.a2 * out;
        return (double) (float) out;
    }

    bool sameHistory (const SaturatingBandpass& a, const SaturatingBandpass& b)
    {
        return a.x1 == b.x1 && a.x2 == b.x2 && a.x3 == b.x3 && a.x4 == b.x4
            && a.y1 == b.y1 && a.y2 == b.y2 && a.y3 == b.y3 && a.y4 == b.y4;
    }

    void copyHistory (const SaturatingBandpass& from, SaturatingBandpass& to)
    {
        to.x1 = from.x1; to.x2 = from.x2; to.x3 = from.x3; to.x4 = from.x4;
        to.y1 = from.y1; to.y2 = from.y2; to.y3 = from.y3; to.y4 = from.y4;
    }

    // The colour stages' output level, undoing their zero-stuffed double-rate operation.
    constexpr double colourGain = 2.371373705661655;
} // namespace

void OptoCompressor::reset()
{
    sideShelfS1 = sideShelfS2 = 0.0;
    sidePeakS1 = sidePeakS2 = 0.0;
    sideHighPassS1 = sideHighPassS2 = 0.0;
    colourL.reset();
    colourR.reset();
    attackCoef = 0.97933;
    releaseCoef = 0.99791;
    envelope = 0.0;
    ratio = 20.0;
    threshold = kneeWidth = kneeLow = kneeHigh = 0.0;
    thresholdSmoothed = makeupSmoothed = mixSmoothed = 0.0;
    lastWetL = lastWetR = 0.0;
    offset = 1e-15;
    lastRatio = 20.0;
}

void OptoCompressor::updateKnee()
{
    // The threshold is never above 0 dB: the knee is 5 % of its magnitude, centred on it.
    kneeWidth = -0.05 * threshold;
    kneeLow = threshold - kneeWidth / 2.0;
    kneeHigh = threshold + kneeWidth / 2.0;
}

void OptoCompressor::updateRateTerms()
{
    if (rate == termsRate)
        return;

    termsRate = rate;
    colourL.setRate (2.0 * rate);
    colourR.setRate (2.0 * rate);
    smoothD = std::exp (-twoPiDouble / (rate * 0.01));   // 100 Hz one-pole
    smoothE = 1.0 - smoothD;
    attackValue = std::pow (0.01, 1.0 / (rate * 10.0 * 0.001)); // 10 ms to fall to 1 %
}

void OptoCompressor::updateSideChain()
{
    const double key[5] = { rate, highPassOffset, peakFrequencyControl, peakGainDb, shelfCutDb };

    bool same = true;
    for (int i = 0; i < 5; ++i)
        same = same && key[i] == sideKey[i];

    if (same)
        return;

    for (int i = 0; i < 5; ++i)
        sideKey[i] = key[i];

    sideHighPass.type = (int32_t) BiquadType::highPass;
    sideHighPass.frequency = (highPassOffset + 50.0) / rate;
    sideHighPass.q = 0.707;
    sideHighPass.gainDb = 0.0;
    sideHighPass.updateCoefficients();

    sidePeak.type = (int32_t) BiquadType::peak;
    sidePeak.frequency = peakFrequencyControl * 100.0 / rate;
    sidePeak.q = 0.707;
    sidePeak.gainDb = peakGainDb;
    sidePeak.updateCoefficients();

    sideShelf.type = (int32_t) BiquadType::highShelf;
    sideShelf.frequency = 5000.0 / rate;
    sideShelf.q = 0.707;
    sideShelf.gainDb = 6.0 - shelfCutDb;
    sideShelf.updateCoefficients();
}

inline double OptoCompressor::releaseFor (double releaseMs)
{
    if (rate != releaseKeyRate || releaseMs != releaseKeyMs)
    {
        releaseKeyRate = rate;
        releaseKeyMs = releaseMs;
        releaseValue = std::pow (0.01, 1.0 / (rate * releaseMs * 0.001));
    }

    return releaseValue;
}

inline double OptoCompressor::makeupFor (double smoothedControl)
{
    if (smoothedControl != makeupKey)
    {
        makeupKey = smoothedControl;
        makeupValue = std::pow (10.0, (smoothedControl / 100.0 * 40.0 - 10.0) / 20.0);
    }

    return makeupValue;
}

inline double OptoCompressor::quietEnvelope()
{
    // Below min (knee start, threshold) there is no gain reduction. The envelope bound sits a
    // relative 1e-6 below that level, far more than the rounding of the logarithm, so an
    // envelope under it is below that level for certain.
    const auto limitDb = std::min (kneeLow, threshold);

    if (! (limitDb == quietKey))
    {
        quietKey = limitDb;
        quietValue = std::exp (limitDb / 8.685889638065037) * (1.0 - 1e-6);
    }

    return quietValue;
}

inline double OptoCompressor::detect (double wetL, double wetR)
{
    // Crest of the previous sample: 1 for identical channels, giving a 5 s release. Two silent
    // channels (only right after a reset) give 0 / 0, taken as 1 so the release stays finite.
    const auto peak = std::max (std::abs (lastWetL), std::abs (lastWetR));
    auto crest = peak / (std::abs (lastWetL + lastWetR) * 0.5);

    if (std::isnan (crest))
        crest = 1.0;

    const auto releaseMs = crest * 4940.0 + 60.0;
    lastWetL = wetL;
    lastWetR = wetR;

    // Side chain: shelf, peak, high-pass.
    auto v = (double) (float) ((wetL + wetR) * 0.5);
    v = sideBiquadStep (sideShelf, sideShelfS1, sideShelfS2, v);
    v = sideBiquadStep (sidePeak, sidePeakS1, sidePeakS2, v);
    v = sideBiquadStep (sideHighPass, sideHighPassS1, sideHighPassS2, v);
    const auto s = std::abs (v);

    envelope = (envelope - s) * (s > envelope ? attackCoef : releaseCoef) + s;

    attackCoef = attackValue;
    releaseCoef = releaseFor (releaseMs);
    return envelope;
}

inline double OptoCompressor::gainChangeDb (double envelopeNow)
{
    const auto slope = 1.0 - 1.0 / ratio;

    // Clearly below the knee and the threshold: no gain reduction, and the level's logarithm is
    // not needed to know it.
    if (slope >= 0.0 && std::abs (envelopeNow) < quietEnvelope())
        return 0.0;

    const auto level = std::log (std::abs (envelopeNow)) * 8.685889638065037;

    if (kneeWidth > 0.0 && kneeLow < level && level < kneeHigh)
    {
        const auto over = level - kneeLow;
        return -(over * over) * slope / (2.0 * kneeWidth);
    }

    const auto product = (threshold - level) * slope;
    return std::isnan (product) ? 0.0 : std::min (0.0, product);
}

inline double OptoCompressor::gainFor (double envelopeNow)
{
    const auto g = gainChangeDb (envelopeNow);
    return g == 0.0 ? 1.0 : std::exp (g * 0.1151292546497); // exp (0) is 1
}

inline OptoCompressor::Glide OptoCompressor::glide (double thresholdTarget, double mixTarget, double r)
{
    const auto d = smoothD;
    const auto e = smoothE;

    if (r != lastRatio)
    {
        lastRatio = r;
        ratio = r;
        updateKnee();
    }

    auto t = flushed (d * thresholdSmoothed + e * thresholdTarget);

    if (t != threshold)
    {
        t = flushed (d * t + e * thresholdTarget);
        thresholdSmoothed = t;
        threshold = t;
        updateKnee();
    }
    else
    {
        thresholdSmoothed = t;
    }

    makeupSmoothed = flushed (d * makeupSmoothed + e * makeupControl);

    Glide g;
    g.makeup = makeupFor (makeupSmoothed);
    g.wetL = flushed (d * mixSmoothed + e * mixTarget);
    g.dryL = flushed (d * g.wetL + e * mixTarget);
    g.wetR = flushed (d * g.dryL + e * mixTarget);
    g.dryR = flushed (d * g.wetR + e * mixTarget);
    mixSmoothed = g.dryR;
    return g;
}

void OptoCompressor::process (const float* inL, const float* inR, float* outL, float* outR)
{
    const auto dryL = (double) *inL;
    const auto dryR = (double) *inR;

    const auto thresholdTarget = -0.5 * thresholdControl;
    const auto mixTarget = mixPercent / 100.0;
    const auto r = gentleRatio != 0 ? 2.0 : 20.0;

    updateSideChain();
    updateRateTerms();

    // A tiny offset whose sign flips every sample keeps the colour stages moving on silence.
    const auto o = offset;
    offset = -o;

    // Colour stages at twice the rate on a zero-stuffed signal. With equal inputs and equal
    // histories the right stage would repeat the left one's arithmetic exactly, so it is copied.
    const bool twin = dryL == dryR && sameHistory (colourL, colourR);
    const auto yL = colourL.processSample (dryL - o);
    double yR;

    if (twin)
    {
        yR = yL;
        colourL.stepZero();
        copyHistory (colourL, colourR);
    }
    else
    {
        yR = colourR.processSample (dryR - o);
        colourL.stepZero();
        colourR.stepZero();
    }

    const auto wetL = yL * colourGain;
    const auto wetR = yR * colourGain;

    const auto gain = gainFor (detect (wetL, wetR));
    const auto m = glide (thresholdTarget, mixTarget, r);

    *outL = (float) ((1.0 - m.dryL) * dryL + m.wetL * (m.makeup * gain * wetL) - offset);
    *outR = (float) ((1.0 - m.dryR) * dryR + m.wetR * (m.makeup * gain * wetR) - offset);
}

void OptoCompressor::processMono (float* samples, int numSamples) noexcept
{
    const auto thresholdTarget = -0.5 * thresholdControl;
    const auto mixTarget = mixPercent / 100.0;
    const auto r = gentleRatio != 0 ? 2.0 : 20.0;

    updateSideChain();
    updateRateTerms();

    // process()'s arithmetic for the left channel, in three passes over a chunk: the colour
    // stage, then the side chain and envelope, then the level, gain and mix. Nothing feeds back
    // from a later pass into an earlier one, and the recursions no longer wait on each other's
    // library calls.
    constexpr int chunk = 64;
    double wet[chunk], offsets[chunk], envelopes[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = std::min (chunk, numSamples - start);
        float* const x = samples + start;

        for (int s = 0; s < count; ++s)
        {
            const auto o = offset;
            offset = -o;
            offsets[s] = offset;
            const auto y = colourL.linearStep ((double) x[s] - o);
            colourL.linearStep (0.0);
            wet[s] = SaturatingBandpass::saturate (y) * colourGain;
        }

        // The side chain and the envelope, whose coefficients depend only on the wet signal.
        for (int s = 0; s < count; ++s)
            envelopes[s] = detect (wet[s], wet[s]);

        for (int s = 0; s < count; ++s)
        {
            const auto dry = (double) x[s];
            const auto wetL = wet[s];
            const auto gain = gainFor (envelopes[s]);
            const auto m = glide (thresholdTarget, mixTarget, r);

            x[s] = (float) ((1.0 - m.dryL) * dry + m.wetL * (m.makeup * gain * wetL) - offsets[s]);
        }
    }
}

} // namespace korvane
