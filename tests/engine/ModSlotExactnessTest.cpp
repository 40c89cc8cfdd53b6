// The slot's fast paths against the plain per-sample computation: the same output bit for bit.
#include <gtest/gtest.h>

#include "ModKind.h"
#include "ModSlot.h"
#include "dsp/BiquadCoeffs.h"
#include "dsp/Exciter.h"
#include "dsp/ExpanderGate.h"
#include "dsp/OptoCompressor.h"
#include "dsp/PeakLimiter.h"
#include "dsp/PlateReverb.h"
#include "dsp/PresenceFilter.h"
#include "dsp/SoftKneeCompressor.h"
#include "dsp/StereoChorus.h"
#include "dsp/TapeDelay.h"
#include "PlainUnits.h"
#include "SlotRun.h"
#include "TestSignals.h"
#include "modules/UnitKinds.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace korvane;

namespace
{
using test::slotRateAt48k;

using test::KnobMove;
using test::plainDecibelsToGain;
using test::plainKnobToGain;
using test::plainMix;
using test::SlotReference;


/** Runs the slot block by block (lengths varying, knob targets moved at the second block) and
    the reference sample by sample with its own smoothers, and counts differing samples. */
int countMismatches (ModKind kind, const KnobMove& knobs, const SlotReference& reference)
{
    // Built once and shared by every call, so each kind is checked against the same input signal.
    static const auto input = test::slotSignal (slotRateAt48k);
    // The block lengths mix single samples, odd sizes and sizes just past 64 and 128, so a block
    // path that works in runs is met with short, partial and straddling blocks.
    return test::countSlotMismatches (kind, slotRateAt48k, knobs, input, { 1, 700, 3, 64, 65, 129, 512, 2000, 7 }, reference);
}

// One case: a trace name, the slot kind, its knob start and target values, and a factory for the
// reference that the slot must match.
struct KindCase
{
    const char* name;
    ModKind kind;
    KnobMove knobs;
    // A factory rather than a reference, so each call builds a reference with fresh state; the
    // lambdas keep their filters and envelopes in shared pointers made inside the factory.
    std::function<SlotReference()> makeReference;
};

void expectKindsMatch (const std::vector<KindCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Any sample that differs in even one bit counts, so the only passing result is zero.
        EXPECT_EQ (countMismatches (c.kind, c.knobs, c.makeReference()), 0);
    }
}
} // namespace

//==============================================================================
TEST (ModSlot, ShapingKindsMatchTheirPlainFormulasBitForBit)
{
    std::vector<KindCase> cases;

    // Tube at its default drive and at full drive, where its tangents sit at +-1 for long stretches.
    for (float drive : { 0.33f, 1.0f })
    {
        cases.push_back ({ drive < 1.0f ? "tube" : "tube at full drive", ModKind::Tube, { drive, 1.0f, drive * 0.5f, 0.7f }, [] {
            return [] (float x, float a, float b) {
                // Pre-gain from the first knob: a = 1 gives 24 dB, about 15.85 times.
                const double d = plainDecibelsToGain (24.0f * a);
                float y = x;
                // At or below 1e-9 the shaper is skipped and the dry sample is passed on
                // unchanged.
                if (d > 1e-9)
                {
                    const double g = (double) x * d, g2 = g * g, g3 = g2 * g;
                    // The shaper runs on x times d and is divided back by d, so small inputs come
                    // out near x: the tanh terms grow with g cubed and above, which leaves about g
                    // / d = x.
                    y = (float) ((std::sin (0.6 * std::tanh (g3) - 0.01 * std::tanh (g3 * g2)) + g
                                  - 0.07 * std::tanh (g3 * g3)) / d);
                }
                return plainMix (x, y, b);
            };
        } });
    }

    cases.push_back ({ "fuzz", ModKind::Fuzz, { 0.3f, 0.6f, 1.0f, 1.0f }, [] {
        return [] (float x, float a, float b) {
            // Up to 36 dB of drive into tanh, scaled by 1.3 and then clamped, so once tanh passes
            // 1 / 1.3 (about 0.77) the output sits flat at plus or minus 1.
            return plainMix (x, juce::jlimit (-1.0f, 1.0f, 1.3f * std::tanh (2.0f * plainDecibelsToGain (36.0f * a) * x)), b);
        };
    } });

    cases.push_back ({ "tape", ModKind::Tape, { 0.3f, 1.0f, 1.0f, 0.5f }, [] {
        // The stage written out plainly, run at twice the slot rate on a zero-stuffed signal.
        auto stage = std::make_shared<test::PlainBandpass>();
        stage->setRate (2.0 * slotRateAt48k);

        return [stage] (float x, float a, float b) {
            const double drive = plainDecibelsToGain (18.0f * a);
            // Pre-gain by drive, a fixed output scale, then division by drive to undo the level
            // change.
            const double y = stage->step ((double) x * drive) * 2.371373705661655 / drive;
            // A zero goes in after each real sample, so the stage sees the signal zero-stuffed at
            // twice the slot rate, and only the first output of each pair is kept.
            stage->step (0.0);
            return plainMix (x, (float) y, b);
        };
    } });

    cases.push_back ({ "transient, centred and off centre", ModKind::Transient, { 0.5f, 0.5f, 0.8f, 0.3f }, [] {
        // The mid, fast and slow envelopes, kept across samples in one shared array.
        auto env = std::make_shared<std::array<float, 3>>();
        return [env] (float x, float a, float b) {
            const float coefMid = (float) (1.0 - std::exp (-30.0 / slotRateAt48k));
            const float coefFast = (float) (1.0 - std::exp (-1250.0 / slotRateAt48k));
            const float coefSlow = (float) (1.0 - std::exp (-3.0 / slotRateAt48k));
            auto& [mid, fast, slow] = *env;
            const float v = std::abs (x);
            mid += (v - mid) * coefMid;
            fast += (v - fast) * coefFast;
            slow += (v - slow) * coefSlow;
            // The small offset keeps the square root and the ratios below away from zero on
            // silence.
            const float d = std::sqrt (mid + 1e-12f);
            // Each ratio is floored at 1, so attack and sustain can only scale the gain away from
            // 1 by way of their exponents.
            const float attack = juce::jmax (1.0f, std::sqrt (fast + 1e-12f) / d);
            const float sustain = juce::jmax (1.0f, std::sqrt (slow + 1e-12f) / d);
            // The exponents run from -1 to 1 and from -2 to 2; a = 0.5 and b = 0.5 both give
            // exponent 0, so the gain is 1 whatever the envelopes do.
            const float gain = std::pow (attack, 2.0f * a - 1.0f) * std::pow (sustain, 4.0f * b - 2.0f);
            // The gain is clamped to 0..8 before it scales the sample.
            return juce::jlimit (0.0f, 8.0f, gain) * x;
        };
    } });

    cases.push_back ({ "sustain", ModKind::Sustain, { 0.5f, 0.4f, 0.9f, 1.0f }, [] {
        auto env = std::make_shared<float> (0.0f);
        return [env] (float x, float a, float b) {
            const auto rate = (float) slotRateAt48k;
            const float v = std::abs (x);
            // A rising level follows with a 5 ms time constant and a falling one with 120 ms,
            // written as the float values the slot uses.
            const float k = v > *env ? 1.0f - std::exp (-1.0f / (rate * 0.0050000004f))
                                     : 1.0f - std::exp (-1.0f / (rate * 0.120000005f));
            *env += (v - *env) * k;
            const float level = *env + 1e-9f;
            const float levelDb = level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
            // The target level is 40a - 50 dB; the boost is half the shortfall times b, clamped to
            // 0..12 dB. For example, a = 0.5 gives -30 dB, so a level of -50 dB with b = 1 gets 10
            // dB.
            const float boost = juce::jmin (12.0f, juce::jmax (0.0f, (40.0f * a - 50.0f) - levelDb) * b * 0.5f);
            return boost > 0.0f ? plainDecibelsToGain (boost) * x : x;
        };
    } });

    cases.push_back ({ "tilt", ModKind::Tilt, { 0.5f, 0.9f, 0.2f, 0.1f }, [] {
        auto shelves = std::make_shared<std::array<test::PlainBiquad, 2>>();
        return [shelves] (float x, float a, float b) {
            auto& [low, high] = *shelves;
            // t runs from -1 to 1; the low shelf gets -9t dB and the high shelf +9t dB, so the two
            // tilt the spectrum in opposite directions around the pivot.
            const float t = 2.0f * b - 1.0f;
            // The pivot runs from 200 Hz at a = 0 to 4000 Hz at a = 1.
            const float pivot = std::pow (20.0f, a) * 200.0f;
            // Both shelves are redesigned every sample, since the knobs ramp while the reference
            // runs.
            designLowShelf (low.c, slotRateAt48k, pivot, -9.0f * t);
            designHighShelf (high.c, slotRateAt48k, pivot, 9.0f * t);
            return (float) high.step (low.step (x));
        };
    } });

    expectKindsMatch (cases);
}

TEST (ModSlot, UnitKindsMatchTheirStereoUnitsBitForBit)
{
    // Each reference is a unit with the slot's named configuration, given its knob settings every
    // sample and run through its two-channel process with the sample on both channels.
    std::vector<KindCase> cases;

    cases.push_back ({ "chorus", ModKind::Chorus, { 0.3f, 0.4f, 0.9f, 1.0f }, [] {
        auto u = std::make_shared<StereoChorus>();
        KindAlgorithm<ModKind::Chorus>::configure (*u, slotRateAt48k);
        return [u] (float x, float a, float b) {
            // LFO rate 0.05..4.05 Hz and depth 0.5..8.5 ms, set before each sample as the slot's
            // ramped knobs move.
            u->lfoRateHz = 4.0f * a + 0.05f;
            u->depthMs = 8.0f * b + 0.5f;
            float l = x, r = x;
            u->process (&l, &r);
            // Only the left output is compared, since the sample is fed to both channels.
            return l;
        };
    } });

    cases.push_back ({ "slapback", ModKind::Slapback, { 0.3f, 0.3f, 0.05f, 1.0f }, [] {
        auto u = std::make_shared<TapeDelay>();
        KindAlgorithm<ModKind::Slapback>::configure (*u, slotRateAt48k);
        return [u] (float x, float a, float b) {
            // Delay time from 20 ms at a = 0 to 350 ms at a = 1; feedback is clamped to 0..1.1.
            u->timeMs = 330.0f * a + 20.0f;
            u->feedback = juce::jlimit (0.0f, 1.1f, 0.85f * b);
            float l = x, r = x;
            u->process (&l, &r);
            return l;
        };
    } });

    cases.push_back ({ "reverb", ModKind::Reverb, { 0.4f, 0.3f, 1.0f, 0.8f }, [] {
        auto u = std::make_shared<PlateReverb>();
        KindAlgorithm<ModKind::Reverb>::configure (*u, slotRateAt48k);
        return [u] (float x, float a, float b) {
            // Decay from 0.3 to 0.97, held under 0.999.
            u->decay = juce::jlimit (0.0f, 0.999f, 0.67f * a + 0.3f);
            u->mix = b;
            float l = x, r = x;
            u->process (&l, &r);
            // Unlike the other units, the reverb's result is the average of its two outputs.
            return (l + r) * 0.5f;
        };
    } });

    cases.push_back ({ "compressor", ModKind::Compressor, { 0.55f, 0.22f, 0.1f, 0.9f }, [] {
        auto u = std::make_shared<SoftKneeCompressor>();
        KindAlgorithm<ModKind::Compressor>::configure (*u, slotRateAt48k);
        return [u] (float x, float a, float b) {
            // Threshold -40..0 dB and ratio 1..10.
            u->thresholdDb = 40.0f * a - 40.0f;
            u->ratio = juce::jmax (1.0f, 9.0f * b + 1.0f);
            float l = x, r = x;
            u->process (&l, &r);
            return l;
        };
    } });

    cases.push_back ({ "limiter", ModKind::Limiter, { 0.94f, 0.5f, 0.2f, 0.8f }, [] {
        auto u = std::make_shared<PeakLimiter>();
        KindAlgorithm<ModKind::Limiter>::configure (*u, slotRateAt48k);
        return [u] (float x, float a, float b) {
            const float c = plainDecibelsToGain (18.0f * a - 18.0f);
            // A zero ceiling is replaced by 0.0001, and the knob gain from b is applied after the
            // limiter.
            u->ceiling = c > 0.0f ? c : 0.0001f;
            float l = x, r = x;
            u->process (&l, &r);
            return plainKnobToGain (b) * l;
        };
    } });

    // The gate at its default threshold and at thresholds the test signal crosses both ways.
    for (const KnobMove knobs : { KnobMove { 0.3f, 0.5f, 0.9f, 0.7f }, KnobMove { 0.75f, 0.5f, 0.6f, 0.5f } })
    {
        cases.push_back ({ "gate", ModKind::Gate, knobs, [] {
            auto u = std::make_shared<ExpanderGate>();
            KindAlgorithm<ModKind::Gate>::configure (*u, slotRateAt48k);
            return [u] (float x, float a, float b) {
                // Threshold from -60 dB at a = 0 to -10 dB at a = 1.
                u->thresholdDb = 50.0f * a - 60.0f;
                float l = x, r = x;
                u->process (&l, &r, -1.0f);
                return plainKnobToGain (b) * l;
            };
        } });
    }

    // The opto compressor at its default threshold, then deep and barely compressing.
    for (const KnobMove knobs : { KnobMove { 0.4f, 0.25f, 0.9f, 0.6f }, KnobMove { 0.05f, 0.25f, 0.0f, 0.3f } })
    {
        cases.push_back ({ "opto compressor", ModKind::OptoComp, knobs, [] {
            auto u = std::make_shared<OptoCompressor>();
            KindAlgorithm<ModKind::OptoComp>::configure (*u, slotRateAt48k);
            return [u] (float x, float a, float b) {
                // Both controls run 0..100 from the knobs, set every sample before processing.
                u->thresholdControl = 100.0 * (double) a;
                u->makeupControl = 100.0 * (double) b;
                float l = 0.0f, r = 0.0f;
                // The unit reads from input pointers and writes to separate outputs; x goes to
                // both inputs and the left output is kept.
                u->process (&x, &x, &l, &r);
                return l;
            };
        } });
    }

    cases.push_back ({ "exciter", ModKind::Exciter, { 0.3f, 0.5f, 1.0f, 0.9f }, [] {
        auto u = std::make_shared<Exciter>();
        KindAlgorithm<ModKind::Exciter>::configure (*u, slotRateAt48k);
        return [u] (float x, float a, float b) {
            // The amount is clamped to 0..1 and scaled a little below 1.
            u->amount = (double) juce::jlimit (0.0f, 1.0f, a) * 0.9523809523809523;
            u->mix = (double) juce::jlimit (0.0f, 1.0f, b);
            double l = 0.0, r = 0.0;
            u->process ((double) x, (double) x, &l, &r);
            return (float) l;
        };
    } });

    cases.push_back ({ "presence", ModKind::Presence, { 0.5f, 0.4f, 1.0f, 0.9f }, [] {
        auto u = std::make_shared<PresenceFilter>();
        KindAlgorithm<ModKind::Presence>::configure (*u, slotRateAt48k);
        return [u] (float x, float a, float b) {
            // The mode runs 1..5 from round(4a) + 1. The extra band is redesigned only when the
            // mode changes, while the weights are updated every sample.
            const int mode = (int) std::lround (4.0f * a) + 1;
            if (mode != u->mode)
            {
                u->mode = mode;
                u->designExtraBand (mode);
            }
            // The weight index runs 0..20 from b, rounded.
            u->extraWeightIndex = juce::jlimit (0, 20, (int) std::lround (20.0f * b));
            u->updateWeights();
            u->process (&x);
            return x;
        };
    } });

    expectKindsMatch (cases);
}
