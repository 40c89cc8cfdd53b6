// One effect-module slot of the chain: its kind, switch, smoothed knobs, shared state and owned unit.
#include "ModSlot.h"

#include "ModKind.h"
#include "dsp/Clipper.h"
#include "dsp/Exciter.h"
#include "dsp/ExpanderGate.h"
#include "dsp/LowPunch.h"
#include "dsp/OptoCompressor.h"
#include "dsp/PeakLimiter.h"
#include "dsp/PlateReverb.h"
#include "dsp/PresenceFilter.h"
#include "dsp/SaturatingBandpass.h"
#include "dsp/SettledTanh.h"
#include "dsp/SineFolder.h"
#include "dsp/SoftKneeCompressor.h"
#include "dsp/StereoChorus.h"
#include "dsp/TapeDelay.h"

#include <cmath>
#include <type_traits>

namespace korvane
{
namespace
{
    // Decibels to gain, silent at -100 dB and below.
    inline float dbToGain (float db) noexcept { return juce::Decibels::decibelsToGain (db); }

    // The dry/wet blend by knob b: x + b (y - x).
    inline float mixByB (float x, float y, float b) noexcept { return (y - x) * b + x; }

    // Brings the tape stage's output, run zero-stuffed at twice the rate, back to the input's level.
    constexpr double tapeStageGain = 2.371373705661655;

    // A ceiling must stay positive: the clipper and limiter divide by it.
    inline float positiveCeiling (float c) noexcept { return c > 0.0f ? c : 0.0001f; }

    // The tube's sine when its three tangents are all +1 or, for negative input, its odd ones -1.
    const double tubeSinePositive = std::sin (0.6 * 1.0 - 0.01 * 1.0);
    const double tubeSineNegative = std::sin (0.6 * -1.0 - 0.01 * -1.0);
}

float knobToGain (float knob) noexcept
{
    return dbToGain ((knob - 0.5f) * 48.0f);
}

ModSlot::ModSlot() = default;
ModSlot::~ModSlot() = default;

//==============================================================================
void ModSlot::prepare (double newRate)
{
    rate = newRate;

    const auto rampSteps = (int) std::floor (rate * 0.02);
    smootherA.reset (rampSteps);
    smootherB.reset (rampSteps);

    // Every unit is made anew, for the slot's kind only.
    reverb.reset();
    chorus.reset();
    gate.reset();
    limiter.reset();
    clipper.reset();
    compressor.reset();
    folder.reset();
    opto.reset();
    exciter.reset();
    presence.reset();
    punch.reset();
    tapeStage.reset();
    delay.reset();

    makeUnit();

    coefMid = (float) (1.0 - std::exp (-30.0 / rate));
    coefFast = (float) (1.0 - std::exp (-1250.0 / rate));
    coefSlow = (float) (1.0 - std::exp (-3.0 / rate));

    // Sustain's follower rises in 5 ms and falls in 120 ms; the octave generator's envelope
    // rises in 2 ms and falls in 60 ms.
    const auto rateF = (float) rate;
    sustainRise = 1.0f - std::exp (-1.0f / (rateF * 0.0050000004f));
    sustainFall = 1.0f - std::exp (-1.0f / (rateF * 0.120000005f));
    subRise = std::exp (-1.0f / (rateF * 0.002f));
    subFall = std::exp (-1.0f / (rateF * 0.060000002f));

    reset();
}

void ModSlot::makeUnit()
{
    switch (kind)
    {
        case Tape:
            tapeStage = std::make_unique<SaturatingBandpass>();
            // Run at twice the slot rate on a zero-stuffed signal.
            tapeStage->setRate (2.0 * rate);
            break;

        case WaveFold:
            folder = std::make_unique<SineFolder>();
            folder->prepare (rate);
            folder->drive = 1.0f;
            folder->fold = 2.0f;
            folder->bias = 0.0f;
            folder->lfoRateHz = 0.0f;
            folder->lfoDepth = 0.0f;
            folder->mix = 1.0f;
            folder->lfoPhase = 0.0f;
            break;

        case Compressor:
            compressor = std::make_unique<SoftKneeCompressor>();
            compressor->prepare (rate);
            compressor->kneeDb = 6.0f;
            compressor->attackMs = 3.0f;
            compressor->releaseMs = 100.0f;
            compressor->makeupDb = 0.0f;
            compressor->mix = 1.0f;
            compressor->rmsDetect = false;
            compressor->updateCoefficients();
            break;

        case Limiter:
            limiter = std::make_unique<PeakLimiter>();
            limiter->prepare (rate, 0.0f);
            limiter->releaseMs = 60.0f;
            limiter->updateRelease();
            limiter->inputGain = 1.0f;
            break;

        case Gate:
            gate = std::make_unique<ExpanderGate>();
            gate->prepare (rate);
            gate->hysteresisDb = 3.0f;
            gate->rangeDb = -70.0f;
            gate->attackMs = 0.5f;
            gate->holdMs = 10.0f;
            gate->releaseMs = 80.0f;
            gate->ratio = 2.0f;
            gate->updateCoefficients();
            break;

        case Chorus:
            chorus = std::make_unique<StereoChorus>();
            chorus->prepare (rate);
            chorus->voices = 2;
            chorus->stereoOffset = 0.0f;
            chorus->mix = 0.5f;
            break;

        case Slapback:
            delay = std::make_unique<TapeDelay>();
            delay->prepare (rate);
            delay->taps = 1;
            delay->wowFlutter = 0.15f;
            delay->drive = 0.3f;
            delay->mix = 0.5f;
            break;

        case Reverb:
            reverb = std::make_unique<PlateReverb>();
            reverb->prepare (rate);
            reverb->damping = 0.4f;
            break;

        case Clipper:
            clipper = std::make_unique<ClipperUnit>();
            clipper->mode = 1;
            clipper->inputGain = 1.0f;
            clipper->ceiling = 1.0f;
            break;

        case OptoComp:
            opto = std::make_unique<OptoCompressor>();
            opto->rate = rate;
            opto->reset();
            opto->mixPercent = 100.0;
            opto->gentleRatio = 1;
            break;

        case Exciter:
            exciter = std::make_unique<ExciterUnit>();
            exciter->rate = rate;
            exciter->reset();
            exciter->mode = 1;
            exciter->stageControl = 0.5;
            exciter->outputGain = 1.0;
            exciter->bypass = false;
            break;

        case Presence:
            presence = std::make_unique<PresenceFilter>();
            presence->rate = rate;
            presence->reset();
            for (int band = 0; band < PresenceFilter::numFixedBands; ++band)
                presence->designBand (band);
            presence->designExtraBand (0);
            presence->enabled = true;
            presence->outputGain = 1.0;
            break;

        case LowPunch:
            punch = std::make_unique<LowPunchUnit>();
            punch->prepare (rate);
            break;

        default:
            break;
    }
}

void ModSlot::reset() noexcept
{
    biquad1S1 = biquad1S2 = 0.0;
    biquad2S1 = biquad2S2 = 0.0;
    envMid = envFast = envSlow = 0.0f;
    dcX1 = dcY1 = 0.0f;
    subFlip = false;
    wasPositive = false;

    if (reverb != nullptr)     reverb->reset();
    if (chorus != nullptr)     chorus->reset();
    if (delay != nullptr)      delay->reset();
    if (limiter != nullptr)    limiter->reset();
    if (gate != nullptr)       gate->reset();
    if (compressor != nullptr) compressor->reset();
    if (opto != nullptr)       opto->reset();
    if (exciter != nullptr)    exciter->reset();
    if (punch != nullptr)      punch->reset();
    if (tapeStage != nullptr)  tapeStage->reset();
    if (presence != nullptr)   presence->reset();

    knobsDirty = true;
}

//==============================================================================
namespace
{
    // Runs a section over a run of samples in place; its states stay in registers meanwhile.
    void runSection (const BiquadCoeffs& coeffs, double& s1, double& s2, float* samples, int numSamples) noexcept
    {
        const auto c = coeffs;
        double z1 = s1, z2 = s2;

        for (int n = 0; n < numSamples; ++n)
            samples[n] = (float) biquadStep (c, z1, z2, samples[n]);

        s1 = z1;
        s2 = z2;
    }

    // Two sections in series, run in one pass: the second section's recursion on a sample
    // overlaps the first one's on the next.
    void runTwoSections (const BiquadCoeffs& coeffs1, double& s11, double& s12,
                         const BiquadCoeffs& coeffs2, double& s21, double& s22,
                         float* samples, int numSamples) noexcept
    {
        const auto c1 = coeffs1;
        const auto c2 = coeffs2;
        double z11 = s11, z12 = s12, z21 = s21, z22 = s22;

        for (int n = 0; n < numSamples; ++n)
            samples[n] = (float) biquadStep (c2, z21, z22, biquadStep (c1, z11, z12, samples[n]));

        s11 = z11;
        s12 = z12;
        s21 = z21;
        s22 = z22;
    }
}

void ModSlot::followKnobs (float a, float b) noexcept
{
    if (knobsDirty || a != lastA || b != lastB)
        updateKnobs (a, b);
}

void ModSlot::updateKnobs (float a, float b) noexcept
{
    knobsDirty = false;
    lastA = a;
    lastB = b;

    switch (kind)
    {
        case DcFilter:
        case Polarity:
            fromB = knobToGain (b);
            break;

        case HighPass:
            designHighPass (biquad1, rate, 20.0f * std::pow (100.0f, a), 6.0f * b + 0.3f);
            break;

        case LowPass:
            designLowPass (biquad1, rate, 200.0f * std::pow (90.0f, a), 6.0f * b + 0.3f);
            break;

        case Tilt:
        {
            const float t = 2.0f * b - 1.0f;
            const float pivotHz = std::pow (20.0f, a) * 200.0f;
            designLowShelf (biquad1, rate, pivotHz, -9.0f * t);
            designHighShelf (biquad2, rate, pivotHz, 9.0f * t);
            break;
        }

        case ResoFilter:
            designLowPass (biquad1, rate, 60.0f * std::pow (133.33333f, a), 8.0f * b + 0.5f);
            break;

        case Phase:
            designAllPass (biquad1, rate, std::pow (100.0f, a) * 50.0f);
            break;

        case HighShelf:
            designHighShelf (biquad1, rate, 1000.0f * std::pow (12.0f, a), (2.0f * b - 1.0f) * 18.0f);
            break;

        case PeakEq:
            designPeak (biquad1, rate, std::pow (200.0f, a) * 40.0f, (2.0f * b - 1.0f) * 18.0f);
            break;

        case SoftClip:
        case HardClip:
            fromA = dbToGain (30.0f * a);
            break;

        case Tube:
        case Crunch:
        case SineFold:
            fromA = dbToGain (24.0f * a);
            break;

        case Tape:
            fromA = dbToGain (18.0f * a);
            break;

        case Fuzz:
            fromA = 2.0f * dbToGain (36.0f * a);
            break;

        case WaveFold:
            if (folder != nullptr)
            {
                folder->drive = juce::jmax (0.0f, 7.0f * a + 1.0f);
                folder->fold = juce::jmax (1.0f, 5.0f * a + 1.0f);
            }
            break;

        case BitCrush:
            fromA = std::pow (2.0f, 16.0f - 14.0f * a);
            break;

        case Compressor:
            if (compressor != nullptr)
            {
                compressor->thresholdDb = 40.0f * a - 40.0f;
                compressor->ratio = juce::jmax (1.0f, 9.0f * b + 1.0f);
            }
            break;

        case Limiter:
            if (limiter != nullptr)
                limiter->ceiling = positiveCeiling (dbToGain (18.0f * a - 18.0f));
            fromB = knobToGain (b);
            break;

        case Transient:
            fromA = 2.0f * a - 1.0f;
            fromB = 4.0f * b - 2.0f;
            break;

        case Gate:
            if (gate != nullptr)
                gate->thresholdDb = 50.0f * a - 60.0f;
            fromB = knobToGain (b);
            break;

        case Sustain:
            fromA = 40.0f * a - 50.0f;
            loudLevel = std::pow (10.0f, fromA / 20.0f) * 1.001f;
            break;

        case SubBoost:
            designLowShelf (biquad1, rate, 30.0f * std::pow (4.0f, a), 12.0f * b);
            break;

        case OctaveSub:
            designLowPass (biquad1, rate, 180.0f, 0.707f);
            designLowPass (biquad2, rate, 60.0f * std::pow (6.6666665f, b), 0.707f);
            break;

        case Chorus:
            if (chorus != nullptr)
            {
                chorus->lfoRateHz = 4.0f * a + 0.05f;
                chorus->depthMs = 8.0f * b + 0.5f;
            }
            break;

        case Slapback:
            if (delay != nullptr)
            {
                delay->timeMs = 330.0f * a + 20.0f;
                delay->feedback = juce::jlimit (0.0f, 1.1f, 0.85f * b);
            }
            break;

        case Reverb:
            if (reverb != nullptr)
            {
                reverb->decay = juce::jlimit (0.0f, 0.999f, 0.67f * a + 0.3f);
                reverb->mix = b;
            }
            break;

        case Gain:
            fromA = dbToGain (48.0f * a - 24.0f);
            break;

        case Clipper:
            fromA = 0.8f * a + 0.2f;
            if (clipper != nullptr)
                clipper->ceiling = positiveCeiling (fromA);
            break;

        case OptoComp:
            if (opto != nullptr)
            {
                opto->thresholdControl = 100.0 * (double) a;
                opto->makeupControl = 100.0 * (double) b;
            }
            break;

        case Exciter:
            if (exciter != nullptr)
            {
                exciter->amount = (double) juce::jlimit (0.0f, 1.0f, a) * 0.9523809523809523;
                exciter->mix = (double) juce::jlimit (0.0f, 1.0f, b);
            }
            break;

        case Presence:
            if (presence != nullptr)
            {
                // Knob a picks the sixth band's corner (modes 1 to 5), knob b its weight.
                const int mode = (int) std::lround (4.0f * a) + 1;
                if (mode != presence->mode)
                {
                    presence->mode = mode;
                    presence->designExtraBand (mode);
                }
                presence->extraWeightIndex = juce::jlimit (0, 20, (int) std::lround (20.0f * b));
                presence->updateWeights();
            }
            break;

        case LowPunch:
            if (punch != nullptr)
            {
                const int mode = juce::jlimit (0, 5, (int) std::lround (5.0f * a));
                if (mode != punch->mode)
                {
                    punch->mode = mode;
                    punch->updateCoefficients();
                }

                // Above the centre knob b adds low end through section one; below it, and
                // gently above it, section two takes low end away.
                const float t = 2.0f * b - 1.0f;
                const double lift = t > 0.0f ? (double) juce::jmin (t, 1.0f) : 0.0;
                punch->boost = std::pow (lift, 1.5) * 10.0 / 9.5 * 3.981071705534972;
                const double cutShare = t > 0.0f ? 0.3 * (double) t : -(double) t;
                punch->cut = juce::jlimit (0.0, 1.0, cutShare) * 10.0 / 9.0;
            }
            break;

        default:
            break;
    }
}

//==============================================================================
template <typename Fn>
void ModSlot::withKind (Fn&& fn) noexcept
{
    switch (kind)
    {
        case DcFilter:   fn (std::integral_constant<int, DcFilter>()); break;
        case HighPass:   fn (std::integral_constant<int, HighPass>()); break;
        case LowPass:    fn (std::integral_constant<int, LowPass>()); break;
        case Tilt:       fn (std::integral_constant<int, Tilt>()); break;
        case ResoFilter: fn (std::integral_constant<int, ResoFilter>()); break;
        case Phase:      fn (std::integral_constant<int, Phase>()); break;
        case HighShelf:  fn (std::integral_constant<int, HighShelf>()); break;
        case PeakEq:     fn (std::integral_constant<int, PeakEq>()); break;
        case SoftClip:   fn (std::integral_constant<int, SoftClip>()); break;
        case HardClip:   fn (std::integral_constant<int, HardClip>()); break;
        case Tube:       fn (std::integral_constant<int, Tube>()); break;
        case Tape:       fn (std::integral_constant<int, Tape>()); break;
        case Crunch:     fn (std::integral_constant<int, Crunch>()); break;
        case Fuzz:       fn (std::integral_constant<int, Fuzz>()); break;
        case WaveFold:   fn (std::integral_constant<int, WaveFold>()); break;
        case SineFold:   fn (std::integral_constant<int, SineFold>()); break;
        case OctaveFuzz: fn (std::integral_constant<int, OctaveFuzz>()); break;
        case BitCrush:   fn (std::integral_constant<int, BitCrush>()); break;
        case Downsample: fn (std::integral_constant<int, Downsample>()); break;
        case Compressor: fn (std::integral_constant<int, Compressor>()); break;
        case Limiter:    fn (std::integral_constant<int, Limiter>()); break;
        case Transient:  fn (std::integral_constant<int, Transient>()); break;
        case Gate:       fn (std::integral_constant<int, Gate>()); break;
        case Sustain:    fn (std::integral_constant<int, Sustain>()); break;
        case SubBoost:   fn (std::integral_constant<int, SubBoost>()); break;
        case OctaveSub:  fn (std::integral_constant<int, OctaveSub>()); break;
        case Chorus:     fn (std::integral_constant<int, Chorus>()); break;
        case Slapback:   fn (std::integral_constant<int, Slapback>()); break;
        case Reverb:     fn (std::integral_constant<int, Reverb>()); break;
        case Gain:       fn (std::integral_constant<int, Gain>()); break;
        case Polarity:   fn (std::integral_constant<int, Polarity>()); break;
        case Clipper:    fn (std::integral_constant<int, Clipper>()); break;
        case OptoComp:   fn (std::integral_constant<int, OptoComp>()); break;
        case Exciter:    fn (std::integral_constant<int, Exciter>()); break;
        case Presence:   fn (std::integral_constant<int, Presence>()); break;
        case LowPunch:   fn (std::integral_constant<int, LowPunch>()); break;
        default:         break;   // kinds without an algorithm pass their input
    }
}

template <int kindNumber>
float ModSlot::runKind (float x, float a, float b) noexcept
{
    if constexpr (kindNumber == DcFilter)
    {
        const float y = x - dcX1 + 0.9995f * dcY1;
        dcX1 = x;
        dcY1 = y;
        return fromB * (x + a * (y - x));
    }
    else if constexpr (kindNumber == HighPass || kindNumber == LowPass || kindNumber == ResoFilter
                       || kindNumber == HighShelf || kindNumber == PeakEq || kindNumber == SubBoost)
    {
        return (float) biquadStep (biquad1, biquad1S1, biquad1S2, x);
    }
    else if constexpr (kindNumber == Tilt)
    {
        const double y = biquadStep (biquad1, biquad1S1, biquad1S2, x);
        return (float) biquadStep (biquad2, biquad2S1, biquad2S2, y);
    }
    else if constexpr (kindNumber == Phase)
    {
        return mixByB (x, (float) biquadStep (biquad1, biquad1S1, biquad1S2, x), b);
    }
    else if constexpr (kindNumber == SoftClip)
    {
        return mixByB (x, std::tanh (fromA * x), b);
    }
    else if constexpr (kindNumber == HardClip)
    {
        return mixByB (x, juce::jlimit (-1.0f, 1.0f, fromA * x), b);
    }
    else if constexpr (kindNumber == Tube)
    {
        const double drive = fromA;
        float y = x;

        if (drive > 1e-9)
        {
            const double g = (double) x * drive;
            const double g2 = g * g;
            const double g3 = g2 * g;
            double shaped;

            if (g3 >= 22.0 || g3 <= -22.0)
            {
                // Driven this hard all three tangents are exactly +-1, and the sine with them.
                shaped = (g3 > 0.0 ? tubeSinePositive : tubeSineNegative) + g - 0.07 * 1.0;
            }
            else
            {
                shaped = std::sin (0.6 * settledTanh (g3) - 0.01 * settledTanh (g3 * g2))
                       + g - 0.07 * settledTanh (g3 * g3);
            }

            y = (float) (shaped / drive);
        }

        return mixByB (x, y, b);
    }
    else if constexpr (kindNumber == Tape)
    {
        if (tapeStage == nullptr)
            return x;

        const double drive = fromA;
        const double y = tapeStage->processSample ((double) x * drive) * tapeStageGain / drive;
        tapeStage->stepZero();
        return mixByB (x, (float) y, b);
    }
    else if constexpr (kindNumber == Crunch)
    {
        const float v = fromA * x;
        const float r = std::tanh (v);
        return mixByB (x, v >= 0.0f ? r : 0.3f * r, b);
    }
    else if constexpr (kindNumber == Fuzz)
    {
        // From 1.25 up, 1.3 tanh is above 1.1 and the limit gives exactly +-1 whatever the
        // tangent's last digits, so the tangent is not needed there.
        const float v = fromA * x;
        const float y = v >= 1.25f ? 1.0f
                      : v <= -1.25f ? -1.0f
                      : juce::jlimit (-1.0f, 1.0f, 1.3f * std::tanh (v));
        return mixByB (x, y, b);
    }
    else if constexpr (kindNumber == WaveFold)
    {
        return folder != nullptr ? mixByB (x, folder->process (x), b) : x;
    }
    else if constexpr (kindNumber == SineFold)
    {
        return mixByB (x, std::sin (fromA * x * 1.5707964f), b);
    }
    else if constexpr (kindNumber == OctaveFuzz)
    {
        // Full-wave rectification doubles the pitch; the DC blocker removes its offset.
        const float ax = std::abs (x);
        const float r = 2.0f * ax - (1.0f - a) * ax - 0.3f * a;
        const float y = r - dcX1 + 0.9995f * dcY1;
        dcX1 = r;
        dcY1 = y;
        return mixByB (x, y, b);
    }
    else if constexpr (kindNumber == BitCrush)
    {
        return mixByB (x, std::floor (fromA * x + 0.5f) / fromA, b);
    }
    else if constexpr (kindNumber == Downsample)
    {
        float y;

        if (holdCounter > 0)
        {
            --holdCounter;
            y = heldSample;
        }
        else
        {
            heldSample = x;
            holdCounter = (int) std::lround (63.0f * a);
            y = x;
        }

        return mixByB (x, y, b);
    }
    else if constexpr (kindNumber == Compressor)
    {
        if (compressor != nullptr)
            compressor->processMono (&x, 1);

        return x;
    }
    else if constexpr (kindNumber == Limiter)
    {
        if (limiter == nullptr)
            return x;

        limiter->processMono (&x, 1);
        return fromB * x;
    }
    else if constexpr (kindNumber == Transient)
    {
        return transientStep (x, envMid, envFast, envSlow);
    }
    else if constexpr (kindNumber == Gate)
    {
        if (gate == nullptr)
            return x;

        gate->processMono (&x, 1);
        return fromB * x;
    }
    else if constexpr (kindNumber == Sustain)
    {
        return sustainStep (x, b, envMid);
    }
    else if constexpr (kindNumber == OctaveSub)
    {
        return processOctaveSub (x, a, b);
    }
    else if constexpr (kindNumber == Chorus)
    {
        if (chorus != nullptr)
            chorus->processMono (&x, 1);

        return x;
    }
    else if constexpr (kindNumber == Slapback)
    {
        if (delay != nullptr)
            delay->processMono (&x, 1);

        return x;
    }
    else if constexpr (kindNumber == Reverb)
    {
        if (reverb != nullptr)
            reverb->processMono (&x, 1);

        return x;
    }
    else if constexpr (kindNumber == Gain)
    {
        return mixByB (x, fromA * x, b);
    }
    else if constexpr (kindNumber == Polarity)
    {
        return fromB * (x - 2.0f * a * x);
    }
    else if constexpr (kindNumber == Clipper)
    {
        // The unit scales its tanh curve to the ceiling; dividing by the knob's ceiling keeps the
        // shaped signal reaching 1 whatever the ceiling.
        return clipper != nullptr ? mixByB (x, clipper->process (x) / fromA, b) : x;
    }
    else if constexpr (kindNumber == OptoComp)
    {
        if (opto != nullptr)
            opto->processMono (&x, 1);

        return x;
    }
    else if constexpr (kindNumber == Exciter)
    {
        if (exciter != nullptr && ! exciter->bypass)
            exciter->processMono (&x, 1);

        return x;
    }
    else if constexpr (kindNumber == Presence)
    {
        if (presence == nullptr || ! presence->enabled)
            return x;

        float y = x;
        presence->process (&y);
        return y;
    }
    else if constexpr (kindNumber == LowPunch)
    {
        return punch != nullptr ? (float) punch->process ((double) x) : x;
    }
    else
    {
        return x;
    }
}

float ModSlot::processSwitchedOn (float x) noexcept
{
    const float a = smootherA.getNextValue();
    const float b = smootherB.getNextValue();
    followKnobs (a, b);

    float y = x;
    withKind ([&] (auto k) { y = runKind<decltype (k)::value> (x, a, b); });
    return y;
}

void ModSlot::processBlock (float* samples, int numSamples) noexcept
{
    if (! on || kind == 0 || numSamples <= 0)
        return;

    int i = 0;

    // While a knob ramps every sample has its own knob values.
    for (; i < numSamples && (smootherA.isSmoothing() || smootherB.isSmoothing()); ++i)
        samples[i] = processSwitchedOn (samples[i]);

    if (i == numSamples)
        return;

    // Steady knobs: the smoothers return their targets without moving, so the rest of the run
    // needs one knob check and one dispatch on the kind. Kinds with state or a unit then run the
    // whole stretch in one loop, their state in registers; the units take the mono signal and
    // compute only the channel the slot keeps (both for the reverb, which averages them).
    const float a = smootherA.getNextValue();
    const float b = smootherB.getNextValue();
    followKnobs (a, b);

    withKind ([&] (auto k) {
        constexpr int kindNumber = decltype (k)::value;

        if constexpr (kindNumber == HighPass || kindNumber == LowPass || kindNumber == ResoFilter
                      || kindNumber == HighShelf || kindNumber == PeakEq || kindNumber == SubBoost)
        {
            runSection (biquad1, biquad1S1, biquad1S2, samples + i, numSamples - i);
        }
        else if constexpr (kindNumber == Tilt)
        {
            runTwoSections (biquad1, biquad1S1, biquad1S2, biquad2, biquad2S1, biquad2S2,
                            samples + i, numSamples - i);
        }
        else if constexpr (kindNumber == DcFilter || kindNumber == OctaveFuzz)
        {
            // runKind's steps with the blocker's state in registers.
            float* const block = samples + i;
            float x1 = dcX1, y1 = dcY1;
            const float gain = fromB;

            for (int n = 0; n < numSamples - i; ++n)
            {
                const float x = block[n];

                if constexpr (kindNumber == DcFilter)
                {
                    const float y = x - x1 + 0.9995f * y1;
                    x1 = x;
                    y1 = y;
                    block[n] = gain * (x + a * (y - x));
                }
                else
                {
                    const float ax = std::abs (x);
                    const float r = 2.0f * ax - (1.0f - a) * ax - 0.3f * a;
                    const float y = r - x1 + 0.9995f * y1;
                    x1 = r;
                    y1 = y;
                    block[n] = mixByB (x, y, b);
                }
            }

            dcX1 = x1;
            dcY1 = y1;
        }
        else if constexpr (kindNumber == Transient)
        {
            float mid = envMid, fast = envFast, slow = envSlow;

            for (int n = i; n < numSamples; ++n)
                samples[n] = transientStep (samples[n], mid, fast, slow);

            envMid = mid;
            envFast = fast;
            envSlow = slow;
        }
        else if constexpr (kindNumber == Sustain)
        {
            float env = envMid;

            for (int n = i; n < numSamples; ++n)
                samples[n] = sustainStep (samples[n], b, env);

            envMid = env;
        }
        else if constexpr (kindNumber == Phase)
        {
            float* const block = samples + i;
            const auto c = biquad1;
            double z1 = biquad1S1, z2 = biquad1S2;

            for (int n = 0; n < numSamples - i; ++n)
                block[n] = mixByB (block[n], (float) biquadStep (c, z1, z2, block[n]), b);

            biquad1S1 = z1;
            biquad1S2 = z2;
        }
        else if constexpr (kindNumber == OctaveSub)
        {
            runOctaveSubBlock (samples + i, numSamples - i, a);
        }
        else if constexpr (kindNumber == Tape)
        {
            if (tapeStage != nullptr)
                runTapeBlock (samples + i, numSamples - i, b);
        }
        else if constexpr (kindNumber == Chorus)
        {
            if (chorus != nullptr)
                chorus->processMono (samples + i, numSamples - i);
        }
        else if constexpr (kindNumber == Slapback)
        {
            if (delay != nullptr)
                delay->processMono (samples + i, numSamples - i);
        }
        else if constexpr (kindNumber == Compressor)
        {
            if (compressor != nullptr)
                compressor->processMono (samples + i, numSamples - i);
        }
        else if constexpr (kindNumber == Limiter || kindNumber == Gate)
        {
            float* const block = samples + i;
            const int count = numSamples - i;

            if constexpr (kindNumber == Limiter)
            {
                if (limiter == nullptr)
                    return;

                limiter->processMono (block, count);
            }
            else
            {
                if (gate == nullptr)
                    return;

                gate->processMono (block, count);
            }

            const float outputGain = fromB;

            for (int n = 0; n < count; ++n)
                block[n] = outputGain * block[n];
        }
        else if constexpr (kindNumber == Reverb)
        {
            if (reverb != nullptr)
                reverb->processMono (samples + i, numSamples - i);
        }
        else if constexpr (kindNumber == Presence)
        {
            if (presence != nullptr && presence->enabled)
                presence->processBlock (samples + i, numSamples - i);
        }
        else if constexpr (kindNumber == OptoComp)
        {
            if (opto != nullptr)
                opto->processMono (samples + i, numSamples - i);
        }
        else if constexpr (kindNumber == Exciter)
        {
            if (exciter != nullptr && ! exciter->bypass)
                exciter->processMono (samples + i, numSamples - i);
        }
        else
        {
            for (int n = i; n < numSamples; ++n)
                samples[n] = runKind<kindNumber> (samples[n], a, b);
        }
    });
}

void ModSlot::runTapeBlock (float* samples, int numSamples, float b) noexcept
{
    // runKind's arithmetic, in two passes over a chunk: the stage (whose recursion overlaps its
    // tanh calls), then the level and the mix.
    const double drive = fromA;
    constexpr int chunk = 64;
    double shaped[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = juce::jmin (chunk, numSamples - start);
        float* const x = samples + start;

        for (int n = 0; n < count; ++n)
        {
            // Both steps before the saturation call, so the recursion never waits on it.
            const double y = tapeStage->linearStep ((double) x[n] * drive);
            tapeStage->linearStep (0.0);  // the zero-stuffed second step
            shaped[n] = SaturatingBandpass::saturate (y);
        }

        for (int n = 0; n < count; ++n)
            x[n] = mixByB (x[n], (float) (shaped[n] * tapeStageGain / drive), b);
    }
}

void ModSlot::runOctaveSubBlock (float* samples, int numSamples, float a) noexcept
{
    // processOctaveSub's steps with its filters, envelope and flip-flop in registers; the
    // knobs are steady, so both low-passes are designed already.
    const auto c1 = biquad1;
    const auto c2 = biquad2;
    double s11 = biquad1S1, s12 = biquad1S2, s21 = biquad2S1, s22 = biquad2S2;
    float env = envMid;
    bool flip = subFlip, positive = wasPositive;
    const float rise = subRise, fall = subFall;

    for (int n = 0; n < numSamples; ++n)
    {
        const float x = samples[n];
        const double l = biquadStep (c1, s11, s12, x);

        if (l > 0.0 && ! positive)
            flip = ! flip;

        positive = l > 0.0;

        const float e = std::abs (x);
        const float k = env < e ? rise : fall;
        env = (e - env) * (1.0f - k) + env;

        const float s = (flip ? 1.0f : -1.0f) * env * 1.5f;
        samples[n] = (float) biquadStep (c2, s21, s22, s) * a + x;
    }

    biquad1S1 = s11;
    biquad1S2 = s12;
    biquad2S1 = s21;
    biquad2S2 = s22;
    envMid = env;
    subFlip = flip;
    wasPositive = positive;
}

float ModSlot::transientStep (float x, float& mid, float& fast, float& slow) const noexcept
{
    const float v = std::abs (x);
    mid += (v - mid) * coefMid;
    fast += (v - fast) * coefFast;
    slow += (v - slow) * coefSlow;

    // Centred knobs make both exponents 0, and any power to the 0 is exactly 1: the gain is 1.
    if (fromA == 0.0f && fromB == 0.0f)
        return 1.0f * x;

    const float d = std::sqrt (mid + 1e-12f);
    const float attack = juce::jmax (1.0f, std::sqrt (fast + 1e-12f) / d);
    const float sustain = juce::jmax (1.0f, std::sqrt (slow + 1e-12f) / d);
    // A base of 1 (no onset, no tail above the medium envelope) gives exactly 1.
    const float attackGain = attack > 1.0f && fromA != 0.0f ? std::pow (attack, fromA) : 1.0f;
    const float sustainGain = sustain > 1.0f && fromB != 0.0f ? std::pow (sustain, fromB) : 1.0f;
    return juce::jlimit (0.0f, 8.0f, attackGain * sustainGain) * x;
}

float ModSlot::sustainStep (float x, float b, float& env) const noexcept
{
    const float v = std::abs (x);
    env += (v - env) * (v > env ? sustainRise : sustainFall);
    const float level = env + 1e-9f;

    // At or above the threshold there is no boost; the bound leaves a margin far wider than
    // the rounding of the logarithm, so the level in decibels is not needed there.
    if (level >= loudLevel)
        return x;

    const float levelDb = level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
    const float boostDb = juce::jmin (12.0f, juce::jmax (0.0f, fromA - levelDb) * b * 0.5f);
    // 0 dB is a gain of exactly 1.
    return boostDb > 0.0f ? dbToGain (boostDb) * x : x;
}

float ModSlot::processOctaveSub (float x, float a, float b) noexcept
{
    // Both low-passes depend on the knobs only and are designed when they move.
    followKnobs (a, b);

    const double l = biquadStep (biquad1, biquad1S1, biquad1S2, x);

    if (l > 0.0 && ! wasPositive)
        subFlip = ! subFlip;

    wasPositive = l > 0.0;

    const float e = std::abs (x);
    const float k = envMid < e ? subRise : subFall;
    envMid = (e - envMid) * (1.0f - k) + envMid;

    const float s = (subFlip ? 1.0f : -1.0f) * envMid * 1.5f;
    const float sub = (float) biquadStep (biquad2, biquad2S1, biquad2S2, s);
    return sub * a + x;
}
} // namespace korvane
