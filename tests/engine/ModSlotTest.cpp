// The module slot: switching, knob smoothing, every kind's response and real-time safety.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ModKind.h"
#include "ModSlot.h"
#include "ModSlotInfo.h"
#include "dsp/LowPunch.h"
#include "dsp/PresenceFilter.h"
#include "SameBits.h"
#include "SlotRun.h"
#include "TestSignals.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace korvane;

namespace
{
using test::slotRateAt48k;

// Computes the dB-to-gain reference in double, independent of the engine's knobToGain, so expected
// values share no code with what they check. For example, 12 dB gives about 3.981 and -9 dB about
// 0.355.
double dbToGainRef (double db) { return std::pow (10.0, db / 20.0); }

using test::makeSlot;
using test::noise;
using test::sameBits;

/** Amplitude of the steady response to a sine of freqHz: the slot runs half a second to settle,
    then the output is correlated with the input's sine and cosine over whole cycles.
    freqHz 0 measures the response to a constant 1, a negative freqHz to +1, -1, +1, ... */
double measureGain (ModSlot& slot, double freqHz, double rate = slotRateAt48k, double settleSeconds = 0.5)
{
    // Gives the number of settling samples. For example, a rate of 192000 with 0.5 s gives 96000.
    const int settle = (int) (rate * settleSeconds);

    // For a constant input, the last output after settling is returned with its sign, so an
    // inverted DC response would read as negative.
    if (freqHz == 0.0)
    {
        float y = 0.0f;
        for (int n = 0; n < settle; ++n)
            y = slot.processSample (1.0f);
        return y;
    }

    // Alternating ±1 is the Nyquist frequency. Only the magnitude of the last output is kept, so
    // it does not matter which sign the final input had.
    if (freqHz < 0.0)
    {
        float y = 0.0f;
        for (int n = 0; n < settle; ++n)
            y = slot.processSample ((n % 2 == 0) ? 1.0f : -1.0f);
        return std::abs (y);
    }

    const double w = 2.0 * test::pi * freqHz / rate;
    // Measures about a tenth of a second of whole cycles, but never less than one cycle. For
    // example, 1000 Hz gives 100 cycles, and 3 Hz gives 0, which is raised to 1.
    const int cycles = juce::jmax (1, (int) (freqHz * 0.1));
    // Rounds the length of those cycles to whole samples. For example, 100 cycles of 1000 Hz at
    // 192000 Hz gives 19200 samples.
    const int measured = (int) std::lround (cycles * rate / freqHz);
    double sumSin = 0.0, sumCos = 0.0;
    int n = 0;

    // n keeps counting from the settling loop into the measuring loop, so the sine continues
    // without a phase jump.
    for (; n < settle; ++n)
        slot.processSample ((float) std::sin (w * n));

    for (int m = 0; m < measured; ++m, ++n)
    {
        const double y = slot.processSample ((float) std::sin (w * n));
        sumSin += y * std::sin (w * n);
        sumCos += y * std::cos (w * n);
    }

    // For an output g·sin(wn + φ), the sine sum approaches (measured/2)·g·cos φ and the cosine sum
    // approaches (measured/2)·g·sin φ. Scaling the length of that vector by 2/measured therefore
    // recovers g whatever the phase shift.
    return 2.0 / measured * std::sqrt (sumSin * sumSin + sumCos * sumCos);
}

// Returns 121 inputs from -1.50587 to +1.50613 in steps of 0.0251. They reach past ±1 so that the
// clipping curves are exercised, and the 0.00013 offset means no input is exactly zero.
const std::vector<float>& inputsFromMinusToPlus()
{
    // Builds the table once, on first call. Initialisation of a function-local static is
    // thread-safe from C++11 onwards.
    static const std::vector<float> inputs = [] {
        std::vector<float> v;
        for (int i = -60; i <= 60; ++i)
            v.push_back ((float) i * 0.0251f + 0.00013f);
        return v;
    }();
    return inputs;
}
} // namespace

//==============================================================================
TEST (ModSlot, KnobToGainSpansPlusMinus24Db)
{
    struct Case { float knob; double gain; };
    // The mapping is linear in dB, (knob - 0.5) × 48 dB. So 0 gives -24 dB (0.0631), 0.25 gives
    // -12 dB (0.2512), 0.5 gives unity and 1 gives +24 dB (15.849).
    const Case cases[] = { { 0.0f, 0.0630957 }, { 0.25f, 0.2511886 }, { 0.5f, 1.0 }, { 1.0f, 15.848932 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        // Uses a relative tolerance of 1e-5 of the expected gain.
        EXPECT_NEAR (knobToGain (c.knob), c.gain, c.gain * 1e-5);
    }
}

TEST (ModSlot, OffSlotPassesInputBitForBit)
{
    // Appends signed zero, a denormal, a huge negative value, infinity and NaN. A bypass must
    // carry all of them through unaltered.
    std::vector<float> inputs = noise (2000, 1, 4.0f);
    inputs.insert (inputs.end(), { -0.0f, 1.0e-40f, -3.0e38f, std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(), 1.0f, -1.0f });

    // Covers every table row plus one extra pass for the unprepared slot.
    for (int row = -1; row < numModSlots; ++row)
    {
        // Row -1: a slot that is on but never received a kind.
        const bool unprepared = row < 0;
        SCOPED_TRACE (unprepared ? "unprepared" : modSlotInfos[row].name);

        // Deliberately non-centre knobs, so a bypass that applied gain or mix would change the
        // output.
        auto slot = makeSlot (unprepared ? ModKind::Unprepared : modSlotInfos[row].kind, 0.83f, 0.91f);
        // Only the unprepared slot is switched on; every real kind is switched off. Each of the
        // two conditions must pass the input through on its own.
        slot->on = unprepared;
        // A knob ramp in progress must not leak into the bypassed output.
        slot->smootherA.setTargetValue (0.1f);

        int mismatches = 0;
        for (auto x : inputs)
            mismatches += sameBits (slot->processSample (x), x) ? 0 : 1;

        EXPECT_EQ (mismatches, 0);
    }
}

TEST (ModSlot, SwitchingOnResumesFromWhereItStopped)
{
    // One slot pauses between two stretches of signal, the other does not; once switched on again
    // the first must continue exactly as the second, knob ramps included.
    const auto before = noise (1000, 2, 0.9f);
    const auto pause = noise (700, 3, 0.9f);
    const auto after = noise (4000, 4, 0.9f);

    for (const auto& info : modSlotInfos)
    {
        SCOPED_TRACE (info.name);
        // Both slots start identical, so any later difference comes from the pause alone.
        auto paused = makeSlot (info.kind, info.defaultA, info.defaultB);
        auto running = makeSlot (info.kind, info.defaultA, info.defaultB);

        // Applies the same knob targets and the same 1000 samples of history to both slots, so
        // their state matches when the pause begins.
        for (auto* slot : { paused.get(), running.get() })
        {
            slot->smootherA.setTargetValue (0.8f);
            slot->smootherB.setTargetValue (0.3f);
            for (auto x : before)
                slot->processSample (x);
        }

        // The running slot never sees the 700 pause samples at all. For the outputs to match,
        // switching off must freeze both the signal state and the knob ramps rather than advance
        // them.
        paused->on = false;
        for (auto x : pause)
            paused->processSample (x);
        paused->on = true;

        int mismatches = 0;
        for (auto x : after)
            mismatches += sameBits (paused->processSample (x), running->processSample (x)) ? 0 : 1;

        EXPECT_EQ (mismatches, 0);
    }
}

TEST (ModSlot, BlockProcessingMatchesSampleProcessing)
{
    const auto input = noise (6000, 10, 0.9f);

    for (const auto& info : modSlotInfos)
    {
        SCOPED_TRACE (info.name);
        auto bySample = makeSlot (info.kind, info.defaultA, info.defaultB);
        auto byBlock = makeSlot (info.kind, info.defaultA, info.defaultB);
        std::vector<float> expected, output (input);

        // Knobs ramping across block boundaries, and a stretch switched off.
        for (auto* slot : { bySample.get(), byBlock.get() })
        {
            slot->smootherA.setTargetValue (0.9f);
            slot->smootherB.setTargetValue (0.2f);
        }

        // Builds the reference one sample at a time, with the slot off for samples 2000 to 2499.
        for (size_t n = 0; n < input.size(); ++n)
        {
            bySample->on = n < 2000 || n >= 2500;
            expected.push_back (bySample->processSample (input[n]));
        }

        // Each block is {start, length}, and together they cover all 6000 samples without a gap.
        // The block at 2000 is the 500-sample off stretch, and the 3-sample block checks a very
        // short block between longer ones.
        const int blocks[][2] = { { 0, 1000 }, { 1000, 1000 }, { 2000, 500 }, { 2500, 3 }, { 2503, 3497 } };
        for (const auto& block : blocks)
        {
            // Only the block starting at 2000 is processed with the slot off, matching the
            // reference's 2000 to 2499 window exactly.
            byBlock->on = block[0] != 2000;
            // Processes the signal in place: output starts as a copy of input and is overwritten
            // block by block.
            byBlock->processBlock (output.data() + block[0], block[1]);
        }

        int mismatches = 0;
        for (size_t n = 0; n < input.size(); ++n)
            mismatches += sameBits (output[n], expected[n]) ? 0 : 1;
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (ModSlot, ResetSoundsLikeAFreshSlot)
{
    // Everything but Downsample's hold is signal state that a reset clears.
    const auto history = noise (3000, 11, 0.9f);
    const auto probe = noise (3000, 12, 0.9f);

    for (const auto& info : modSlotInfos)
    {
        // Downsample is left out because its hold is meant to survive a reset, which
        // DownsampleHoldsEachTakenSample checks.
        if (info.kind == ModKind::Downsample)
            continue;

        SCOPED_TRACE (info.name);
        auto used = makeSlot (info.kind, info.defaultA, info.defaultB);
        auto fresh = makeSlot (info.kind, info.defaultA, info.defaultB);

        for (auto x : history)
            used->processSample (x);
        // After reset the used slot must match a never-used slot bit for bit over 3000 samples, so
        // reset must clear every piece of history.
        used->reset();

        int mismatches = 0;
        for (auto x : probe)
            mismatches += sameBits (used->processSample (x), fresh->processSample (x)) ? 0 : 1;
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (ModSlot, KnobsRampLinearlyOver20Ms)
{
    // Polarity's output is (1 - 2a) x at unity gain: a ramp of a from 0 to 1 turns +x into -x.
    struct Case { double rate; int steps; };
    // steps is 20 ms of samples at each rate: 0.02 × 176400 = 3528, 0.02 × 192000 = 3840 and 0.02
    // × 384000 = 7680.
    const Case cases[] = { { 4.0 * 44100.0, 3528 }, { 4.0 * 48000.0, 3840 }, { 4.0 * 96000.0, 7680 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto slot = makeSlot (ModKind::Polarity, 0.0f, 0.5f, c.rate);
        slot->smootherA.setTargetValue (1.0f);

        // The ramp adds a float step each sample, so it may drift by a few parts in 10^4
        // before it lands exactly on its target.
        const double drift = 4.0 * c.steps * std::ldexp (1.0, -24);

        for (int n = 1; n <= c.steps + 10; ++n)
        {
            const float y = slot->processSample (1.0f);

            // After n samples knob a has reached n/steps, so the output is 1 - 2n/steps. For
            // example, n = steps/2 gives 0 and n = steps/4 gives 0.5.
            if (n == 1 || n == c.steps / 4 || n == c.steps / 2)
            {
                EXPECT_NEAR (y, 1.0 - 2.0 * n / c.steps, drift) << "sample " << n;
            }
            else if (n == c.steps - 1)
            {
                // One sample before the end the ramp must not yet have reached -1, which catches a
                // ramp that is shorter than 20 ms.
                EXPECT_GT (y, -1.0f) << "the ramp ended early";
            }
            else if (n >= c.steps)
            {
                // Uses ASSERT to stop at the first sample that has not settled on exactly -1,
                // rather than reporting every later sample too.
                ASSERT_EQ (y, -1.0f) << "sample " << n;
            }
        }

        // Knob b ramps the same way: from 0 dB to +12 dB halfway and +24 dB at the end.
        auto gainSlot = makeSlot (ModKind::Polarity, 0.0f, 0.5f, c.rate);
        gainSlot->smootherB.setTargetValue (1.0f);
        float y = 0.0f;
        for (int n = 1; n <= c.steps / 2; ++n)
            y = gainSlot->processSample (1.0f);
        // Halfway, knob b is 0.75, which means +12 dB or about 3.98. The factor 0.12 is just above
        // ln(10)/20 ≈ 0.115, the relative change in gain per dB. So a knob error of drift, times
        // 48 dB per knob unit, bounds the error in gain.
        EXPECT_NEAR (y, dbToGainRef (12.0), dbToGainRef (12.0) * 48.0 * drift * 0.12);
        for (int n = c.steps / 2 + 1; n <= c.steps; ++n)
            y = gainSlot->processSample (1.0f);
        // At the end the ramp has landed exactly on its target, so a tight absolute tolerance is
        // enough.
        EXPECT_NEAR (y, dbToGainRef (24.0), 1e-4);
    }
}

//==============================================================================
TEST (ModSlot, MemorylessKindsFollowTheirCurves)
{
    struct Case
    {
        const char* name;
        ModKind kind;
        float a, b;
        std::function<double (double)> curve;
    };

    // Blends dry x towards wet y by fraction b, so b = 0 is fully dry and b = 1 fully wet.
    const auto mix = [] (double x, double y, double b) { return x + b * (y - x); };

    // Each curve is the expected static transfer for its knob settings. The bit crush cases
    // quantise to steps of 2^-bits, with bits falling from 16 at a = 0 through 9 at 0.5 to 2 at 1.
    // Polarity scales by (1 - 2a) × gain(b), so a = 0.25 at +24 dB gives 0.5 × 15.85.
    const Case cases[] = {
        { "soft clip +15 dB, 75 % wet", ModKind::SoftClip, 0.5f, 0.75f,
          [&] (double x) { return mix (x, std::tanh (dbToGainRef (15.0) * x), 0.75); } },
        { "hard clip +9 dB", ModKind::HardClip, 0.3f, 1.0f,
          [] (double x) { return juce::jlimit (-1.0, 1.0, dbToGainRef (9.0) * x); } },
        { "tube +12 dB", ModKind::Tube, 0.5f, 1.0f,
          [] (double x) {
              const double d = dbToGainRef (12.0), g = x * d;
              return (std::sin (0.6 * std::tanh (std::pow (g, 3)) - 0.01 * std::tanh (std::pow (g, 5)))
                      + g - 0.07 * std::tanh (std::pow (g, 6))) / d; } },
        { "crunch +6 dB halves negative swings to 0.3", ModKind::Crunch, 0.25f, 1.0f,
          [] (double x) { const double r = std::tanh (dbToGainRef (6.0) * x); return x >= 0.0 ? r : 0.3 * r; } },
        { "fuzz +7.2 dB, 60 % wet", ModKind::Fuzz, 0.2f, 0.6f,
          [&] (double x) { return mix (x, juce::jlimit (-1.0, 1.0, 1.3 * std::tanh (2.0 * dbToGainRef (7.2) * x)), 0.6); } },
        { "wave fold at drive 1, fold 1", ModKind::WaveFold, 0.0f, 1.0f,
          [] (double x) { return std::sin (x * test::pi / 2.0); } },
        { "wave fold at drive 4.5, fold 3.5", ModKind::WaveFold, 0.5f, 1.0f,
          [] (double x) { return std::sin (x * 4.5 * 3.5 * test::pi / 2.0); } },
        { "sine fold +12 dB", ModKind::SineFold, 0.5f, 1.0f,
          [] (double x) { return std::sin (dbToGainRef (12.0) * x * test::pi / 2.0); } },
        { "bit crush to 16 bits", ModKind::BitCrush, 0.0f, 1.0f,
          [] (double x) { return std::floor (65536.0 * x + 0.5) / 65536.0; } },
        { "bit crush to 9 bits", ModKind::BitCrush, 0.5f, 1.0f,
          [] (double x) { return std::floor (512.0 * x + 0.5) / 512.0; } },
        { "bit crush to 2 bits, half wet", ModKind::BitCrush, 1.0f, 0.5f,
          [&] (double x) { return mix (x, std::floor (4.0 * x + 0.5) / 4.0, 0.5); } },
        { "gain -12 dB", ModKind::Gain, 0.25f, 1.0f, [] (double x) { return dbToGainRef (-12.0) * x; } },
        { "gain +24 dB, half wet", ModKind::Gain, 1.0f, 0.5f, [&] (double x) { return mix (x, dbToGainRef (24.0) * x, 0.5); } },
        { "polarity at its defaults inverts", ModKind::Polarity, 1.0f, 0.5f, [] (double x) { return -x; } },
        { "polarity half way is silent", ModKind::Polarity, 0.5f, 0.8f, [] (double) { return 0.0; } },
        { "polarity a quarter way at +24 dB", ModKind::Polarity, 0.25f, 1.0f, [] (double x) { return dbToGainRef (24.0) * 0.5 * x; } },
        { "clipper at ceiling 0.2 reaches 1", ModKind::Clipper, 0.0f, 1.0f, [] (double x) { return std::tanh (x / 0.2); } },
        { "clipper at ceiling 1, half wet", ModKind::Clipper, 1.0f, 0.5f, [&] (double x) { return mix (x, std::tanh (x), 0.5); } },
    };

    // Every case sweeps the same 121 inputs through a fresh slot, whose knobs are taken to start
    // at their targets, so there is no ramp.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto slot = makeSlot (c.kind, c.a, c.b);

        for (auto x : inputsFromMinusToPlus())
        {
            const double expected = c.curve ((double) x);
            // The tolerance is relative (2e-5) for outputs above 1 in magnitude, and absolute 2e-5
            // below that.
            EXPECT_NEAR (slot->processSample (x), expected, 2e-5 * juce::jmax (1.0, std::abs (expected))) << "input " << x;
        }
    }
}

TEST (ModSlot, DcFilterBlocksConstantsAndBlendsByKnobA)
{
    // y[n] = x[n] - x[n-1] + 0.9995 y[n-1]; out = gain(b) (x + a (y - x)).
    struct Case { float a, b; };
    const Case cases[] = { { 1.0f, 0.5f }, { 0.7f, 0.75f }, { 0.0f, 0.25f } };
    const auto input = noise (3000, 5, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a);
        auto slot = makeSlot (ModKind::DcFilter, c.a, c.b);
        // Knob b sets the output gain as (b - 0.5) × 48 dB. For example, 0.75 gives +12 dB and
        // 0.25 gives -12 dB.
        const double gain = dbToGainRef ((c.b - 0.5) * 48.0);
        double x1 = 0.0, y1 = 0.0;

        for (auto xf : input)
        {
            const double x = xf + 0.3;   // an offset the filter must remove
            // Runs the reference DC blocker in double precision, in step with the slot, so each
            // expected value carries the same history.
            const double y = x - x1 + 0.9995 * y1;
            x1 = x;
            y1 = y;
            const double expected = gain * (x + c.a * (y - x));
            // Uses ASSERT because once one sample diverges, every later expected value diverges
            // with it.
            ASSERT_NEAR (slot->processSample ((float) x), expected, 1e-4 * juce::jmax (1.0, std::abs (expected)));
        }
    }

    // Fully wet, a constant decays to nothing.
    auto slot = makeSlot (ModKind::DcFilter, 1.0f, 0.5f);
    float y = 1.0f;
    // A constant decays by 0.9995 per sample: 0.9995^40000 ≈ e^-20 ≈ 2e-9, so the residue of 0.8
    // is far below 1e-6.
    for (int n = 0; n < 40000; ++n)
        y = slot->processSample (0.8f);
    EXPECT_NEAR (y, 0.0f, 1e-6);
}

TEST (ModSlot, OctaveFuzzRectifiesAndRemovesTheOffset)
{
    const float a = 0.6f, b = 0.8f;
    auto slot = makeSlot (ModKind::OctaveFuzz, a, b);
    double r1 = 0.0, y1 = 0.0;

    for (auto x : noise (3000, 6, 0.7f))
    {
        const double ax = std::abs ((double) x);
        // The rectifier is (1 + a)|x| - 0.3a. For a = 0.6 that is 1.6|x| - 0.18, whose offset the
        // DC blocker then removes before knob b mixes it with the dry signal.
        const double r = 2.0 * ax - (1.0 - a) * ax - 0.3 * a;
        const double y = r - r1 + 0.9995 * y1;
        r1 = r;
        y1 = y;
        const double expected = x + b * (y - x);
        ASSERT_NEAR (slot->processSample (x), expected, 1e-4);
    }
}

TEST (ModSlot, DownsampleHoldsEachTakenSample)
{
    struct Case { float a; int hold; };
    // The hold length rises with knob a: 0 at 0 (plain pass-through), 6 at 0.1 and 63 at 1. Each
    // taken sample is repeated hold more times.
    const Case cases[] = { { 0.0f, 0 }, { 0.1f, 6 }, { 1.0f, 63 } };
    const auto input = noise (1000, 7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a);
        auto slot = makeSlot (ModKind::Downsample, c.a, 1.0f);

        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_NEAR (slot->processSample (input[n]), input[n - n % (size_t) (c.hold + 1)], 1e-6) << "sample " << n;
    }

    // The hold survives a reset.
    auto slot = makeSlot (ModKind::Downsample, 1.0f, 1.0f);
    // 0.25 becomes the held value. After the reset, the next 63 outputs must still be 0.25, and
    // only the 64th takes a new sample.
    slot->processSample (0.25f);
    slot->reset();
    for (int n = 0; n < 63; ++n)
        ASSERT_NEAR (slot->processSample (-0.5f), 0.25f, 1e-6);
    EXPECT_NEAR (slot->processSample (-0.5f), -0.5f, 1e-6);
}

TEST (ModSlot, TransientShapesOnsetsAndIsNeutralAtCentre)
{
    // A burst: silence, a loud stretch, then a quiet one.
    std::vector<float> input (30000, 0.0f);
    // The burst is silent until sample 2000, then a sine of amplitude 0.8 until 12000, then
    // amplitude 0.1 to the end. Its period is 2π/0.02 ≈ 314 samples.
    for (size_t n = 2000; n < input.size(); ++n)
        input[n] = (n < 12000 ? 0.8f : 0.1f) * (float) std::sin (0.02 * (double) n);

    struct Case { float a, b; };
    const Case cases[] = { { 0.5f, 0.5f }, { 1.0f, 0.5f }, { 0.0f, 1.0f }, { 0.8f, 0.2f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << ", " << c.b);
        auto slot = makeSlot (ModKind::Transient, c.a, c.b);
        // Three one-pole followers track |x|, with time constants of 1/30 s (mid), 0.8 ms (fast)
        // and 1/3 s (slow).
        const double kMid = 1.0 - std::exp (-30.0 / slotRateAt48k);
        const double kFast = 1.0 - std::exp (-1250.0 / slotRateAt48k);
        const double kSlow = 1.0 - std::exp (-3.0 / slotRateAt48k);
        double mid = 0.0, fast = 0.0, slow = 0.0;
        double largestGain = 0.0;

        for (auto x : input)
        {
            const double v = std::abs ((double) x);
            mid += (v - mid) * kMid;
            fast += (v - fast) * kFast;
            slow += (v - slow) * kSlow;
            const double d = std::sqrt (mid + 1e-12);
            // The ratios of fast to mid and of slow to mid are taken in RMS terms, each floored at
            // 1 and raised to (2a - 1) and (4b - 2) respectively. Their product is clamped to [0,
            // 8]. At a = b = 0.5 both exponents are 0, so the gain is exactly 1.
            const double gain = juce::jlimit (0.0, 8.0, std::pow (juce::jmax (1.0, std::sqrt (fast + 1e-12) / d), 2.0 * c.a - 1.0)
                                                          * std::pow (juce::jmax (1.0, std::sqrt (slow + 1e-12) / d), 4.0 * c.b - 2.0));
            largestGain = juce::jmax (largestGain, gain);
            // The tolerance grows with the gain, and the 1e-7 floor lets the silent stretch
            // compare.
            ASSERT_NEAR (slot->processSample (x), gain * x, 2e-3 * juce::jmax (1.0, gain) * std::abs (x) + 1e-7);
        }

        if (c.a == 0.5f && c.b == 0.5f)
        {
            EXPECT_EQ (largestGain, 1.0);
        }
        if (c.a == 1.0f)
        {
            EXPECT_GT (largestGain, 1.5);   // the onset is emphasised
        }
    }
}

TEST (ModSlot, SustainLiftsQuietTailsUpTo12Db)
{
    // Threshold 40a - 50 dB; boost = min (12, (threshold - level) b / 2) dB.
    struct Case { float a, b, level; double gain; };
    const Case cases[] = {
        { 0.5f, 1.0f, 0.5f, 1.0 },                          // above the -30 dB threshold: untouched
        { 0.5f, 0.5f, 0.001f, dbToGainRef (7.5) },          // 30 dB below, half amount
        { 0.5f, 1.0f, 0.001f, dbToGainRef (12.0) },         // would be 15 dB: capped
        { 1.0f, 0.2f, 0.01f, dbToGainRef (3.0) },           // -10 dB threshold, 30 dB below
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << ", " << c.b << ", " << c.level);
        auto slot = makeSlot (ModKind::Sustain, c.a, c.b);
        float y = 0.0f;
        // 40000 samples give the level detector time to settle. Dividing the output by the
        // constant input then yields the applied gain.
        for (int n = 0; n < 40000; ++n)
            y = slot->processSample (c.level);
        EXPECT_NEAR (y / c.level, c.gain, c.gain * 1e-4);
    }
}

TEST (ModSlot, FilterKindsHaveTheirDesignedGains)
{
    // Frequency 0 is a constant input, -1 the highest frequency (alternating samples).
    struct Case { const char* name; ModKind kind; float a, b; double freqHz, gain; };
    const double nyquist = -1.0;
    // Equals sqrt(60 × 8000) ≈ 693 Hz, the geometric midpoint of 60 Hz and 8 kHz. Likewise peakHz
    // = sqrt(40 × 8000) ≈ 566 Hz and phaseHz = sqrt(50 × 5000) = 500 Hz.
    const double resoHz = 60.0 * std::sqrt (133.33333);     // knob a 0.5
    const double peakHz = 40.0 * std::sqrt (200.0);         // knob a 0.5
    const double phaseHz = 50.0 * std::sqrt (100.0);        // knob a 0.5

    const Case cases[] = {
        { "high-pass blocks constants", ModKind::HighPass, 0.5f, 0.05f, 0.0, 0.0 },
        { "high-pass passes the top", ModKind::HighPass, 0.5f, 0.05f, nyquist, 1.0 },
        { "high-pass at 200 Hz leaves 10 kHz", ModKind::HighPass, 0.5f, 0.05f, 10000.0, 1.0 },
        { "low-pass passes constants", ModKind::LowPass, 0.5f, 0.5f, 0.0, 1.0 },
        { "low-pass blocks the top", ModKind::LowPass, 0.5f, 0.5f, nyquist, 0.0 },
        { "reso filter peaks by its Q at the corner", ModKind::ResoFilter, 0.5f, 0.25f, resoHz, 2.5 },
        { "reso filter passes constants", ModKind::ResoFilter, 0.5f, 0.25f, 0.0, 1.0 },
        { "tilt at centre is flat", ModKind::Tilt, 0.3f, 0.5f, 1000.0, 1.0 },
        { "tilt up cuts lows by 9 dB", ModKind::Tilt, 0.5f, 1.0f, 0.0, dbToGainRef (-9.0) },
        { "tilt up lifts highs by 9 dB", ModKind::Tilt, 0.5f, 1.0f, nyquist, dbToGainRef (9.0) },
        { "tilt down lifts lows by 9 dB", ModKind::Tilt, 0.5f, 0.0f, 0.0, dbToGainRef (9.0) },
        { "phase fully wet is all-pass", ModKind::Phase, 0.5f, 1.0f, 3000.0, 1.0 },
        { "phase half wet cancels at its centre", ModKind::Phase, 0.5f, 0.5f, phaseHz, 0.0 },
        { "high shelf +18 dB at the top", ModKind::HighShelf, 0.0f, 1.0f, nyquist, dbToGainRef (18.0) },
        { "high shelf -18 dB at the top", ModKind::HighShelf, 0.0f, 0.0f, nyquist, dbToGainRef (-18.0) },
        { "high shelf leaves constants", ModKind::HighShelf, 0.0f, 1.0f, 0.0, 1.0 },
        { "peak +18 dB at its centre", ModKind::PeakEq, 0.5f, 1.0f, peakHz, dbToGainRef (18.0) },
        { "peak -18 dB at its centre", ModKind::PeakEq, 0.5f, 0.0f, peakHz, dbToGainRef (-18.0) },
        { "peak at centre knob is flat", ModKind::PeakEq, 0.5f, 0.5f, peakHz, 1.0 },
        { "peak leaves constants", ModKind::PeakEq, 0.5f, 1.0f, 0.0, 1.0 },
        { "sub boost +12 dB at 0 Hz", ModKind::SubBoost, 1.0f, 1.0f, 0.0, dbToGainRef (12.0) },
        { "sub boost at its lowest corner +12 dB at 0 Hz", ModKind::SubBoost, 0.0f, 1.0f, 0.0, dbToGainRef (12.0) },
        { "sub boost leaves the top", ModKind::SubBoost, 0.0f, 1.0f, nyquist, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto slot = makeSlot (c.kind, c.a, c.b);
        // The tolerance is 1 % of gains above 1, and an absolute 0.01 otherwise, which is what
        // lets the 0.0 gains pass.
        EXPECT_NEAR (measureGain (*slot, c.freqHz), c.gain, 0.01 * juce::jmax (1.0, c.gain));
    }
}

TEST (ModSlot, OctaveSubAddsAToneAnOctaveDown)
{
    const double freqHz = 100.0;
    const double w = 2.0 * test::pi * freqHz / slotRateAt48k;

    auto measureSub = [&] (float a) {
        auto slot = makeSlot (ModKind::OctaveSub, a, 0.0f);
        // Leaving 0.5 s to settle keeps start-up transients out of the measurement.
        const int settle = (int) slotRateAt48k / 2, measured = (int) slotRateAt48k / 5;   // 10 cycles of 50 Hz
        double sumSin = 0.0, sumCos = 0.0, largestDifference = 0.0;

        for (int n = 0; n < settle + measured; ++n)
        {
            const float x = 0.5f * (float) std::sin (w * n);
            // Subtracting the dry input leaves only what the slot adds.
            const double added = (double) slot->processSample (x) - x;
            largestDifference = juce::jmax (largestDifference, std::abs (added));
            if (n >= settle)
            {
                // Correlating with a sine at half the input frequency picks out the added
                // component an octave down, just as measureGain does.
                sumSin += added * std::sin (0.5 * w * n);
                sumCos += added * std::cos (0.5 * w * n);
            }
        }

        return std::make_pair (2.0 / measured * std::hypot (sumSin, sumCos), largestDifference);
    };

    // At a = 0 nothing may be added at all, not even rounding noise.
    EXPECT_EQ (measureSub (0.0f).second, 0.0);
    EXPECT_GT (measureSub (1.0f).first, 0.2);   // the flip-flop square at 1.5 x envelope, low-passed
}

TEST (ModSlot, UnitKindsApplyTheirKnobs)
{
    // Steady constant inputs, so the expected levels follow from the settings alone.
    struct Case { const char* name; ModKind kind; float a, b, input; double output; double settleSeconds; };
    const Case cases[] = {
        // Threshold -40 dB, ratio 10: a 0 dB input is 40 dB over and comes down by 36 dB.
        { "compressor", ModKind::Compressor, 0.0f, 1.0f, 1.0f, dbToGainRef (-36.0), 0.5 },
        { "compressor below threshold", ModKind::Compressor, 1.0f, 1.0f, 0.5f, 0.5, 0.5 },
        // Ceiling -18 dB; output gain 0 dB, then +24 dB.
        { "limiter", ModKind::Limiter, 0.0f, 0.5f, 1.0f, dbToGainRef (-18.0), 0.2 },
        { "limiter with gain", ModKind::Limiter, 0.0f, 1.0f, 1.0f, dbToGainRef (6.0), 0.2 },
        // Threshold -10 dB, closing at -13 dB: a -40 dB input is expanded 2:1 below it, by 27 dB.
        { "gate", ModKind::Gate, 1.0f, 0.5f, 0.01f, 0.01 * dbToGainRef (-27.0), 0.5 },
        { "gate open", ModKind::Gate, 0.0f, 0.75f, 0.1f, 0.1 * dbToGainRef (12.0), 0.5 },
        // A constant passes a chorus and a feedback-free slapback unchanged once the lines fill.
        { "chorus", ModKind::Chorus, 0.5f, 0.5f, 0.5f, 0.5, 0.2 },
        { "slapback", ModKind::Slapback, 1.0f, 0.0f, 0.5f, 0.5, 0.5 },
        // Both low-pass sections have unity gain at 0 Hz: out = 1 + boost - cut.
        { "low punch boost", ModKind::LowPunch, 0.0f, 1.0f, 1.0f, 1.0 + 10.0 / 9.5 * 3.981071705534972 - 0.3 * 10.0 / 9.0, 0.5 },
        { "low punch cut", ModKind::LowPunch, 1.0f, 0.0f, 1.0f, 1.0 - 10.0 / 9.0, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto slot = makeSlot (c.kind, c.a, c.b);
        float y = 0.0f;
        // Each case settles for its own time before only the final output is read.
        for (int n = 0; n < (int) (slotRateAt48k * c.settleSeconds); ++n)
            y = slot->processSample (c.input);
        // The tolerance is 0.2 % of the expected level.
        EXPECT_NEAR (y, c.output, 2e-3 * std::abs (c.output));
    }
}

TEST (ModSlot, PresenceKnobBSetsTheSixthBandWeight)
{
    // Every band passes 0 Hz at unity, so moving the sixth band's weight from its first taper step
    // to its last adds the difference of the two weights at 0 Hz, whichever corner knob a picks.
    const double weightChange = 0.896208584 - 0.0105786193;
    // Two seconds let every band settle on the constant.
    const int settle = (int) (slotRateAt48k * 2.0);

    for (float a : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (a);
        auto low = makeSlot (ModKind::Presence, a, 0.0f);
        auto high = makeSlot (ModKind::Presence, a, 1.0f);
        float yLow = 0.0f, yHigh = 0.0f;

        for (int n = 0; n < settle; ++n)
        {
            yLow = low->processSample (1.0f);
            yHigh = high->processSample (1.0f);
        }

        // The difference between the two slots cancels the five fixed bands, which is why it can
        // be held to 2e-3 even though the absolute level strays more.
        EXPECT_NEAR (yHigh - yLow, weightChange, 2e-3);

        // The five fixed bands at their middle weights sum to about 0.41; their single-precision
        // sections stray by some per cent at 0 Hz at the oversampled rates.
        const double fixedSum = 0.0882314472 + 0.0856804936 + 0.0827562183 + 0.0770234286 + 0.0788809564;
        EXPECT_NEAR (yLow, fixedSum + 0.0105786193, 0.15 * fixedSum);
    }
}

TEST (ModSlot, KnobAPicksTheCornerStepsOfPresenceAndLowPunch)
{
    // Presence: lroundf (4a) + 1, modes 1 to 5. Low Punch: lroundf (5a), modes 0 to 5.
    struct Case { float a; int presenceMode, punchMode; };
    // lroundf rounds halves away from zero. For example, a = 0.62 gives 4a = 2.48, which rounds to
    // 2, so Presence mode 3; a = 0.63 gives 2.52, which rounds to 3, so mode 4. For Low Punch, a =
    // 0.1 gives 5a = 0.5, which rounds to 1.
    const Case cases[] = { { 0.0f, 1, 0 }, { 0.1f, 1, 1 }, { 0.5f, 3, 3 }, { 0.62f, 3, 3 }, { 0.63f, 4, 3 }, { 1.0f, 5, 5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a);
        auto presence = makeSlot (ModKind::Presence, c.a, 0.5f);
        auto punch = makeSlot (ModKind::LowPunch, c.a, 0.5f);

        // Until the first sample the sixth band is absent and the punch corners are the middle pair.
        EXPECT_EQ (presence->presence->mode, 0);
        EXPECT_EQ (punch->punch->mode, 2);

        // The corner steps are chosen on the first processed sample, not at construction, so one
        // sample is enough to move them.
        presence->processSample (0.1f);
        punch->processSample (0.1f);
        EXPECT_EQ (presence->presence->mode, c.presenceMode);
        EXPECT_EQ (punch->punch->mode, c.punchMode);
    }
}

TEST (ModSlot, NeutralKnobsLeaveTheSignalUntouched)
{
    // Mix knob b at 0 is fully dry; Low Punch at b 0.5 neither boosts nor cuts.
    struct Case { ModKind kind; float a, b; };
    const Case cases[] = {
        { ModKind::Phase, 0.7f, 0.0f }, { ModKind::SoftClip, 0.7f, 0.0f }, { ModKind::HardClip, 0.7f, 0.0f }, { ModKind::Tube, 0.7f, 0.0f },
        { ModKind::Tape, 0.7f, 0.0f }, { ModKind::Crunch, 0.7f, 0.0f }, { ModKind::Fuzz, 0.7f, 0.0f }, { ModKind::WaveFold, 0.7f, 0.0f },
        { ModKind::SineFold, 0.7f, 0.0f }, { ModKind::OctaveFuzz, 0.7f, 0.0f }, { ModKind::BitCrush, 0.7f, 0.0f }, { ModKind::Downsample, 0.7f, 0.0f },
        { ModKind::Reverb, 0.7f, 0.0f }, { ModKind::Gain, 0.7f, 0.0f }, { ModKind::Clipper, 0.7f, 0.0f }, { ModKind::Exciter, 0.7f, 0.0f },
        { ModKind::LowPunch, 0.7f, 0.5f }, { ModKind::Transient, 0.5f, 0.5f },
    };
    const auto input = noise (5000, 8);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.kind);
        auto slot = makeSlot (c.kind, c.a, c.b);
        int mismatches = 0;
        for (auto x : input)
            mismatches += slot->processSample (x) != x ? 1 : 0;
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (ModSlot, EveryKindStaysFiniteAndBoundedAtEveryRate)
{
    struct Knobs { float a, b; };
    // Besides the usual host rates, 8 kHz, where the top low-pass frequency passes half the slot rate.
    const double rates[] = { 4.0 * 44100.0, 4.0 * 48000.0, 4.0 * 96000.0, 4.0 * 8000.0 };

    for (const auto& info : modSlotInfos)
    {
        const Knobs knobSets[] = { { info.defaultA, info.defaultB }, { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 1.0f, 0.0f } };

        for (auto rate : rates)
        {
            for (const auto& k : knobSets)
            {
                SCOPED_TRACE (testing::Message() << info.name << " at " << rate << ", knobs " << k.a << ", " << k.b);
                // A quarter second of sine is followed by another quarter second of silence.
                const int length = (int) (rate * 0.25);

                // A full-scale 80 Hz sine, then silence for the tails.
                auto slot = makeSlot (info.kind, k.a, k.b, rate);
                const double w = 2.0 * test::pi * 80.0 / rate;
                float largest = 0.0f;
                bool finite = true;
                for (int n = 0; n < 2 * length; ++n)
                {
                    const float y = slot->processSample (n < length ? (float) std::sin (w * n) : 0.0f);
                    finite = finite && std::isfinite (y);
                    largest = juce::jmax (largest, std::abs (y));
                }
                EXPECT_TRUE (finite);
                // The bound of 64 lies well above the +24 dB (15.85) largest knob gain, so it only
                // catches runaway growth.
                EXPECT_LT (largest, 64.0f);

                // Silence from the start stays near silence (Octave Fuzz's DC blocker settles
                // within some ten thousand samples, whatever the rate).
                auto quiet = makeSlot (info.kind, k.a, k.b, rate);
                // Runs at least 40000 samples and checks only the second half, so slow-settling
                // filters may still be moving early on.
                const int quietLength = juce::jmax (length, 40000);
                largest = 0.0f;
                finite = true;
                for (int n = 0; n < quietLength; ++n)
                {
                    const float y = quiet->processSample (0.0f);
                    finite = finite && std::isfinite (y);
                    if (n > quietLength / 2)
                        largest = juce::jmax (largest, std::abs (y));
                }
                EXPECT_TRUE (finite);
                EXPECT_LT (largest, 1e-3f);
            }
        }
    }
}

TEST (ModSlot, ProcessingNeverAllocates)
{
    for (const auto& info : modSlotInfos)
    {
        SCOPED_TRACE (info.name);
        auto slot = makeSlot (info.kind, info.defaultA, info.defaultB);
        const auto input = noise (3000, 9);
        auto block = input;

        // The counter is set up after the slot, the input and the block copy exist, so its span
        // holds only the ramp targets, the processing loop, reset and processBlock.
        test::AllocationCounter counter;
        slot->smootherA.setTargetValue (0.9f);
        slot->smootherB.setTargetValue (0.1f);
        for (auto x : input)
            slot->processSample (x);
        slot->reset();
        // Runs the block path after reset, within the same span, so the block path is held to the
        // same no-allocation rule as the per-sample path.
        slot->processBlock (block.data(), (int) block.size());
        EXPECT_EQ (counter.count(), 0u);
    }
}
