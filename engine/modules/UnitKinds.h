// The kinds that own a DSP unit: each unit's fixed configuration in the slot, its knob
// settings and how a sample or a run of samples goes through it.
#pragma once

#include "KindAlgorithm.h"
#include "dsp/Clipper.h"
#include "dsp/Exciter.h"
#include "dsp/ExpanderGate.h"
#include "dsp/LowPunch.h"
#include "dsp/OptoCompressor.h"
#include "dsp/PeakLimiter.h"
#include "dsp/PlateReverb.h"
#include "dsp/PresenceFilter.h"
#include "dsp/SaturatingBandpass.h"
#include "dsp/SineFolder.h"
#include "dsp/SoftKneeCompressor.h"
#include "dsp/StereoChorus.h"
#include "dsp/TapeDelay.h"

#include <cmath>

namespace korvane
{
/** A kind whose unit takes the mono signal in place, sample by sample or a run at a time. */
template <typename Unit>
struct MonoUnitKind : KindBase
{
    explicit MonoUnitKind (Unit* u) noexcept : unit (u) {}

    float step (float x, float, float) noexcept
    {
        if (unit != nullptr)
            unit->processMono (&x, 1);

        return x;
    }

    void block (float* samples, int numSamples, float, float) noexcept
    {
        if (unit != nullptr)
            unit->processMono (samples, numSamples);
    }

    Unit* const unit;
};

//==============================================================================
/** Tape: the saturating band-pass run at twice the slot rate on a zero-stuffed signal, driven
    by 0 to 18 dB and brought back to the input's level. */
template <>
struct KindAlgorithm<ModKind::Tape> : KindBase
{
    /** The stage as the slot runs it: at twice the slot rate. */
    static void configure (SaturatingBandpass& u, double slotRate) { u.setRate (2.0 * slotRate); }
    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.tapeStage), s.rate); }

    static void knobs (ModSlot& s, float a, float) noexcept { s.fromA = modules::dbToGain (18.0f * a); }

    explicit KindAlgorithm (const ModSlot& s) noexcept : stage (s.tapeStage.get()), drive (s.fromA) {}

    float step (float x, float, float b) noexcept
    {
        return stage != nullptr ? level (x, shape (x), b) : x;
    }

    // The stage (whose recursion overlaps its tanh calls) over a chunk, then the level and mix.
    void block (float* samples, int numSamples, float, float b) noexcept
    {
        if (stage == nullptr)
            return;

        constexpr int chunk = 64;
        double shaped[chunk];

        for (int start = 0; start < numSamples; start += chunk)
        {
            const int count = juce::jmin (chunk, numSamples - start);
            float* const x = samples + start;

            for (int n = 0; n < count; ++n)
                shaped[n] = shape (x[n]);

            for (int n = 0; n < count; ++n)
                x[n] = level (x[n], shaped[n], b);
        }
    }

    // Both steps of the zero-stuffed pair before the saturation, so the recursion never waits on it.
    double shape (float x) noexcept
    {
        const double y = stage->linearStep ((double) x * drive);
        stage->linearStep (0.0);
        return SaturatingBandpass::saturate (y);
    }

    float level (float x, double shaped, float b) const noexcept
    {
        return modules::mixByB (x, (float) (shaped * gain / drive), b);
    }

    // Brings the stage's output, run zero-stuffed at twice the rate, back to the input's level.
    static constexpr double gain = 2.371373705661655;

    SaturatingBandpass* const stage;
    const double drive;
};

/** Wave Fold: the sine folder with its drive and fold set by knob a, no bias and no LFO. */
template <>
struct KindAlgorithm<ModKind::WaveFold> : KindBase
{
    static void configure (SineFolder& u, double slotRate)
    {
        u.prepare (slotRate);
        u.drive = 1.0f;
        u.fold = 2.0f;
        u.bias = 0.0f;
        u.lfoRateHz = 0.0f;
        u.lfoDepth = 0.0f;
        u.mix = 1.0f;
        u.lfoPhase = 0.0f;
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.folder), s.rate); }

    static void knobs (ModSlot& s, float a, float) noexcept
    {
        if (s.folder != nullptr)
        {
            s.folder->drive = juce::jmax (0.0f, 7.0f * a + 1.0f);
            s.folder->fold = juce::jmax (1.0f, 5.0f * a + 1.0f);
        }
    }

    explicit KindAlgorithm (const ModSlot& s) noexcept : folder (s.folder.get()) {}

    float step (float x, float, float b) noexcept { return folder != nullptr ? modules::mixByB (x, folder->process (x), b) : x; }

    SineFolder* const folder;
};

/** Compressor: threshold -40 to 0 dB, ratio 1 to 10. */
template <>
struct KindAlgorithm<ModKind::Compressor> : MonoUnitKind<SoftKneeCompressor>
{
    /** A 6 dB soft knee, 3 ms attack, 100 ms release, no make-up, fully wet, peak detection. */
    static void configure (SoftKneeCompressor& u, double slotRate)
    {
        u.prepare (slotRate);
        u.kneeDb = 6.0f;
        u.attackMs = 3.0f;
        u.releaseMs = 100.0f;
        u.makeupDb = 0.0f;
        u.mix = 1.0f;
        u.rmsDetect = false;
        u.updateCoefficients();
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.compressor), s.rate); }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        if (s.compressor != nullptr)
        {
            s.compressor->thresholdDb = 40.0f * a - 40.0f;
            s.compressor->ratio = juce::jmax (1.0f, 9.0f * b + 1.0f);
        }
    }

    explicit KindAlgorithm (const ModSlot& s) noexcept : MonoUnitKind (s.compressor.get()) {}
};

/** The limiter and the gate: their unit, then the output gain of knob b. */
template <typename Unit>
struct UnitWithOutputGain : KindBase
{
    UnitWithOutputGain (Unit* u, float g) noexcept : unit (u), gain (g) {}

    float step (float x, float, float) noexcept
    {
        if (unit == nullptr)
            return x;

        unit->processMono (&x, 1);
        return gain * x;
    }

    void block (float* samples, int numSamples, float, float) noexcept
    {
        if (unit == nullptr)
            return;

        unit->processMono (samples, numSamples);

        for (int n = 0; n < numSamples; ++n)
            samples[n] = gain * samples[n];
    }

    Unit* const unit;
    const float gain;
};

/** Limiter: ceiling -18 to 0 dB, output gain by knob b. */
template <>
struct KindAlgorithm<ModKind::Limiter> : UnitWithOutputGain<PeakLimiter>
{
    /** No look-ahead (one sample), 60 ms release, unity input gain. */
    static void configure (PeakLimiter& u, double slotRate)
    {
        u.prepare (slotRate, 0.0f);
        u.releaseMs = 60.0f;
        u.updateRelease();
        u.inputGain = 1.0f;
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.limiter), s.rate); }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        if (s.limiter != nullptr)
            s.limiter->ceiling = modules::positiveCeiling (modules::dbToGain (18.0f * a - 18.0f));
        s.fromB = knobToGain (b);
    }

    explicit KindAlgorithm (const ModSlot& s) noexcept : UnitWithOutputGain (s.limiter.get(), s.fromB) {}
};

/** Gate: threshold -60 to -10 dB, output gain by knob b. */
template <>
struct KindAlgorithm<ModKind::Gate> : UnitWithOutputGain<ExpanderGate>
{
    /** 3 dB hysteresis, -70 dB range, 0.5 ms attack, 10 ms hold, 80 ms release, ratio 2. */
    static void configure (ExpanderGate& u, double slotRate)
    {
        u.prepare (slotRate);
        u.hysteresisDb = 3.0f;
        u.rangeDb = -70.0f;
        u.attackMs = 0.5f;
        u.holdMs = 10.0f;
        u.releaseMs = 80.0f;
        u.ratio = 2.0f;
        u.updateCoefficients();
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.gate), s.rate); }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        if (s.gate != nullptr)
            s.gate->thresholdDb = 50.0f * a - 60.0f;
        s.fromB = knobToGain (b);
    }

    explicit KindAlgorithm (const ModSlot& s) noexcept : UnitWithOutputGain (s.gate.get(), s.fromB) {}
};

/** Chorus: LFO rate 0.05 to 4.05 Hz, depth 0.5 to 8.5 ms. */
template <>
struct KindAlgorithm<ModKind::Chorus> : MonoUnitKind<StereoChorus>
{
    /** Two voices, no stereo offset, half wet. */
    static void configure (StereoChorus& u, double slotRate)
    {
        u.prepare (slotRate);
        u.voices = 2;
        u.stereoOffset = 0.0f;
        u.mix = 0.5f;
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.chorus), s.rate); }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        if (s.chorus != nullptr)
        {
            s.chorus->lfoRateHz = 4.0f * a + 0.05f;
            s.chorus->depthMs = 8.0f * b + 0.5f;
        }
    }

    explicit KindAlgorithm (const ModSlot& s) noexcept : MonoUnitKind (s.chorus.get()) {}
};

/** Slapback: time 20 to 350 ms, feedback 0 to 0.85. */
template <>
struct KindAlgorithm<ModKind::Slapback> : MonoUnitKind<TapeDelay>
{
    /** One tap, a little wow and flutter, light drive, half wet. */
    static void configure (TapeDelay& u, double slotRate)
    {
        u.prepare (slotRate);
        u.taps = 1;
        u.wowFlutter = 0.15f;
        u.drive = 0.3f;
        u.mix = 0.5f;
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.delay), s.rate); }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        if (s.delay != nullptr)
        {
            s.delay->timeMs = 330.0f * a + 20.0f;
            s.delay->feedback = juce::jlimit (0.0f, 1.1f, 0.85f * b);
        }
    }

    explicit KindAlgorithm (const ModSlot& s) noexcept : MonoUnitKind (s.delay.get()) {}
};

/** Reverb: size by knob a, mix by knob b. */
template <>
struct KindAlgorithm<ModKind::Reverb> : MonoUnitKind<PlateReverb>
{
    /** Damping 0.4. */
    static void configure (PlateReverb& u, double slotRate)
    {
        u.prepare (slotRate);
        u.damping = 0.4f;
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.reverb), s.rate); }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        if (s.reverb != nullptr)
        {
            s.reverb->decay = juce::jlimit (0.0f, 0.999f, 0.67f * a + 0.3f);
            s.reverb->mix = b;
        }
    }

    explicit KindAlgorithm (const ModSlot& s) noexcept : MonoUnitKind (s.reverb.get()) {}
};

/** Clipper: tanh clipping at a ceiling of 0.2 to 1, scaled back so the shaped signal reaches 1. */
template <>
struct KindAlgorithm<ModKind::Clipper> : KindBase
{
    /** The tanh curve at unity input gain, ceiling 1 until the knob sets it. */
    static void configure (Clipper& u)
    {
        u.mode = 1;
        u.inputGain = 1.0f;
        u.ceiling = 1.0f;
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.clipper)); }

    static void knobs (ModSlot& s, float a, float) noexcept
    {
        s.fromA = 0.8f * a + 0.2f;
        if (s.clipper != nullptr)
            s.clipper->ceiling = modules::positiveCeiling (s.fromA);
    }

    explicit KindAlgorithm (const ModSlot& s) noexcept : clipper (s.clipper.get()), ceiling (s.fromA) {}

    // The unit scales its tanh curve to the ceiling; dividing by the knob's ceiling keeps the
    // shaped signal reaching 1 whatever the ceiling.
    float step (float x, float, float b) noexcept { return clipper != nullptr ? modules::mixByB (x, clipper->process (x) / ceiling, b) : x; }

    Clipper* const clipper;
    const float ceiling;
};

/** Opto Comp: threshold 0 to -50 dB, make-up -10 to +30 dB. */
template <>
struct KindAlgorithm<ModKind::OptoComp> : MonoUnitKind<OptoCompressor>
{
    /** Fully wet, the gentle ratio (2). */
    static void configure (OptoCompressor& u, double slotRate)
    {
        u.rate = slotRate;
        u.reset();
        u.mixPercent = 100.0;
        u.gentleRatio = 1;
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.opto), s.rate); }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        if (s.opto != nullptr)
        {
            s.opto->thresholdControl = 100.0 * (double) a;
            s.opto->makeupControl = 100.0 * (double) b;
        }
    }

    explicit KindAlgorithm (const ModSlot& s) noexcept : MonoUnitKind (s.opto.get()) {}
};

/** Exciter: amount and mix. */
template <>
struct KindAlgorithm<ModKind::Exciter> : MonoUnitKind<Exciter>
{
    /** Processing (not bypassed), the stage control at its centre, unity output. */
    static void configure (Exciter& u, double slotRate)
    {
        u.rate = slotRate;
        u.reset();
        u.mode = 1;
        u.stageControl = 0.5;
        u.outputGain = 1.0;
        u.bypass = false;
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.exciter), s.rate); }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        if (s.exciter != nullptr)
        {
            s.exciter->amount = (double) juce::jlimit (0.0f, 1.0f, a) * 0.9523809523809523;
            s.exciter->mix = (double) juce::jlimit (0.0f, 1.0f, b);
        }
    }

    // A bypassed exciter passes the signal.
    explicit KindAlgorithm (const ModSlot& s) noexcept
        : MonoUnitKind (s.exciter != nullptr && ! s.exciter->bypass ? s.exciter.get() : nullptr) {}
};

/** Presence: knob a picks the sixth band's corner (modes 1 to 5), knob b its weight. */
template <>
struct KindAlgorithm<ModKind::Presence> : KindBase
{
    /** The five fixed bands designed, no sixth band until the knob picks one, unity output. */
    static void configure (PresenceFilter& u, double slotRate)
    {
        u.rate = slotRate;
        u.reset();
        for (int band = 0; band < PresenceFilter::numFixedBands; ++band)
            u.designBand (band);
        u.designExtraBand (0);
        u.enabled = true;
        u.outputGain = 1.0;
    }

    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.presence), s.rate); }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        auto* const presence = s.presence.get();
        if (presence == nullptr)
            return;

        const int mode = (int) std::lround (4.0f * a) + 1;
        if (mode != presence->mode)
        {
            presence->mode = mode;
            presence->designExtraBand (mode);
        }

        presence->extraWeightIndex = juce::jlimit (0, 20, (int) std::lround (20.0f * b));
        presence->updateWeights();
    }

    // A disabled filter passes the signal.
    explicit KindAlgorithm (const ModSlot& s) noexcept
        : presence (s.presence != nullptr && s.presence->enabled ? s.presence.get() : nullptr) {}

    float step (float x, float, float) noexcept
    {
        if (presence != nullptr)
            presence->process (&x);

        return x;
    }

    void block (float* samples, int numSamples, float, float) noexcept
    {
        if (presence != nullptr)
            presence->processBlock (samples, numSamples);
    }

    PresenceFilter* const presence;
};

/** Low Punch: knob a picks the pair of corners (6 steps); above its centre knob b adds low end
    through section one, below it (and gently above it) section two takes low end away. */
template <>
struct KindAlgorithm<ModKind::LowPunch> : KindBase
{
    static void configure (LowPunch& u, double slotRate) { u.prepare (slotRate); }
    static void makeUnit (ModSlot& s) { configure (modules::makeOwned (s.punch), s.rate); }

    static void knobs (ModSlot& s, float a, float b) noexcept
    {
        auto* const punch = s.punch.get();
        if (punch == nullptr)
            return;

        const int mode = juce::jlimit (0, 5, (int) std::lround (5.0f * a));
        if (mode != punch->mode)
        {
            punch->mode = mode;
            punch->updateCoefficients();
        }

        const float t = 2.0f * b - 1.0f;
        const double lift = t > 0.0f ? (double) juce::jmin (t, 1.0f) : 0.0;
        punch->boost = std::pow (lift, 1.5) * 10.0 / 9.5 * 3.981071705534972;
        const double cutShare = t > 0.0f ? 0.3 * (double) t : -(double) t;
        punch->cut = juce::jlimit (0.0, 1.0, cutShare) * 10.0 / 9.0;
    }

    explicit KindAlgorithm (const ModSlot& s) noexcept : punch (s.punch.get()) {}

    float step (float x, float, float) noexcept { return punch != nullptr ? (float) punch->process ((double) x) : x; }

    LowPunch* const punch;
};
} // namespace korvane
