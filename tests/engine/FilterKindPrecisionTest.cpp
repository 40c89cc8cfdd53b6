// The slot's filter kinds at four times host rates from 8 to 384 kHz: stable over their whole
// knob range, and meeting their designed gains where low corners meet high rates.
#include <gtest/gtest.h>

#include "StableBiquad.h"
#include "TestSignals.h"

#include "ModKind.h"
#include "ModSlot.h"
#include "ModSlotInfo.h"
#include "SlotRun.h"
#include "SynthEngine.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace korvane;

namespace
{
using test::pi;

const ModKind filterKinds[] = { ModKind::HighPass, ModKind::LowPass, ModKind::Tilt, ModKind::ResoFilter, ModKind::Phase, ModKind::HighShelf, ModKind::PeakEq, ModKind::SubBoost, ModKind::OctaveSub };

const double hostRates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0,
                             88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };

using test::isStable;

/** The steady gain of the slot for a sine of freqHz: the slot runs settleSeconds to settle, then
    its output is correlated with the input's sine and cosine over whole cycles. The sine comes
    from a rotating phasor, renormalised every cycle, so that long runs stay cheap. */
double slotGainAt (ModSlot& slot, double rate, double freqHz, double settleSeconds)
{
    const auto turn = std::polar (1.0, 2.0 * pi * freqHz / rate);
    const int perCycle = (int) std::lround (rate / freqHz);
    const int settle = (int) (rate * settleSeconds);
    const int cycles = juce::jmax (2, (int) (freqHz * 0.1));
    const int measured = (int) std::lround (cycles * rate / freqHz);
    std::complex<double> phasor (1.0, 0.0);
    std::complex<double> sum;
    std::vector<float> block (4096);
    int n = 0;

    while (n < settle + measured)
    {
        const int count = juce::jmin ((int) block.size(), settle + measured - n);
        std::vector<std::complex<double>> phases ((size_t) count);

        for (int i = 0; i < count; ++i, ++n)
        {
            phases[(size_t) i] = phasor;
            block[(size_t) i] = (float) phasor.imag();
            phasor *= turn;
            if (n % perCycle == 0)
                phasor /= std::abs (phasor);
        }

        slot.processBlock (block.data(), count);

        for (int i = 0; i < count; ++i)
            if (n - count + i >= settle)
                sum += (double) block[(size_t) i] * std::conj (phases[(size_t) i]);
    }

    // Against sin = Im (phasor), the response's amplitude is twice the mean of y times conj (phasor).
    return 2.0 * std::abs (sum) / measured;
}

/** The slot's steady response to a constant 1. */
double measureConstantGain (ModSlot& slot, double rate, double settleSeconds)
{
    std::vector<float> block ((size_t) (rate * settleSeconds), 1.0f);
    slot.processBlock (block.data(), (int) block.size());
    return block.back();
}

using test::toDb;
} // namespace

TEST (FilterKinds, StayStableAndFiniteOverTheirKnobRangeAtEveryHostRate)
{
    // Knob a in steps of 0.05 and knob b in steps of 0.1 cover every corner the kinds can take,
    // down to 20 Hz at 1.536 MHz. The biquads actually run must have their poles inside the unit
    // circle, and a full-scale 40 Hz square wave, the hardest held tone for these corners, must
    // come out finite and bounded.
    for (const ModKind kind : filterKinds)
    {
        for (const double hostRate : hostRates)
        {
            const double rate = 4.0 * hostRate;
            const int length = (int) (rate * 0.02);
            const int halfPeriod = (int) (rate / 80.0);
            std::vector<float> block ((size_t) length);
            int unstable = 0, nonFinite = 0;
            float largest = 0.0f;

            for (int i = 0; i <= 20; ++i)
            {
                for (int j = 0; j <= 10; ++j)
                {
                    const float a = (float) i * 0.05f, b = (float) j * 0.1f;
                    auto slot = test::makeSlot (kind, a, b, rate);

                    for (int n = 0; n < length; ++n)
                        block[(size_t) n] = (n / halfPeriod) % 2 == 0 ? 1.0f : -1.0f;

                    slot->processBlock (block.data(), length);

                    const bool twoBiquads = kind == ModKind::Tilt || kind == ModKind::OctaveSub;
                    unstable += isStable (slot->biquad1) && (! twoBiquads || isStable (slot->biquad2)) ? 0 : 1;

                    for (const float y : block)
                    {
                        nonFinite += std::isfinite (y) ? 0 : 1;
                        largest = std::isfinite (y) ? juce::jmax (largest, std::abs (y)) : largest;
                    }
                }
            }

            SCOPED_TRACE (testing::Message() << "kind " << (int) kind << " at host rate " << hostRate);
            EXPECT_EQ (unstable, 0);
            EXPECT_EQ (nonFinite, 0);
            EXPECT_LT (largest, 64.0f);
        }
    }
}

TEST (FilterKinds, HighPassSubBoostAndPeakMeetTheirDesignedCornerGains)
{
    // Each kind's corner and its gain there, from its knob laws: the high-pass's corner
    // 20 * 100^a Hz with the gain of its Q, 6b + 0.3; the peak's centre 40 * 200^a Hz with
    // (2b - 1) * 18 dB; Sub Boost's corner 30 * 4^a Hz, where a shelf of Q 1 gives half its
    // 12b dB, and the full 12b dB at 0 Hz.
    struct Kind
    {
        const char* name;
        ModKind kind;
        double (*cornerHz) (double a);
        double (*cornerDb) (double b);
        double settleSeconds;
    };

    const Kind kinds[] = {
        { "high-pass", ModKind::HighPass, [] (double a) { return 20.0 * std::pow (100.0, a); },
          [] (double b) { return toDb (6.0 * b + 0.3); }, 1.0 },
        { "peak", ModKind::PeakEq, [] (double a) { return 40.0 * std::pow (200.0, a); },
          [] (double b) { return (2.0 * b - 1.0) * 18.0; }, 0.2 },
        { "sub boost", ModKind::SubBoost, [] (double a) { return 30.0 * std::pow (4.0, a); },
          [] (double b) { return 6.0 * b; }, 0.2 },
    };

    for (const double hostRate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const double rate = 4.0 * hostRate;

        for (const auto& k : kinds)
        {
            for (const float a : { 0.0f, 0.05f, 0.25f, 0.5f, 1.0f })
            {
                for (const float b : { 0.0f, 0.35f, 1.0f })
                {
                    SCOPED_TRACE (testing::Message() << k.name << " at host rate " << hostRate << ", knobs " << a << ", " << b);
                    auto slot = test::makeSlot (k.kind, a, b, rate);
                    const double measured = toDb (slotGainAt (*slot, rate, k.cornerHz (a), k.settleSeconds));
                    EXPECT_NEAR (measured, k.cornerDb (b), 0.1);

                    if (k.kind == ModKind::SubBoost)
                    {
                        auto constant = test::makeSlot (k.kind, a, b, rate);
                        EXPECT_NEAR (toDb (measureConstantGain (*constant, rate, 0.2)), 12.0 * b, 0.1);
                    }
                }
            }
        }
    }
}

TEST (FilterKinds, HeldNotesThroughLowCornersAtHighHostRatesStayFinite)
{
    // Settings that once drove the chain to NaN within a second of a held note. The knobs are
    // given in percent and scaled as the processor scales its parameters: 80 % becomes
    // 0.79999995, a value whose single-precision Sub Boost biquad was unstable.
    struct Case { const char* name; double hostRate; int slot; float aPercent, bPercent; };
    const Case cases[] = {
        { "High-Pass at its lowest corner", 192000.0, 1, 0.0f, 25.0f },
        { "Cut, a peak at 5 %", 384000.0, 20, 5.0f, 100.0f },
        { "Color EQ, a peak at 5 %", 384000.0, 31, 5.0f, 100.0f },
        { "Sub Boost near its lowest corner", 96000.0, 6, 1.5f, 80.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr int blockSize = 512;
        // The module is switched on at its default knobs, which then move to the setting over
        // the slot's 20 ms ramp, as when a host restores or automates them.
        ParamSnapshot p;
        p.sustain = 1.0f;
        const auto& info = modSlotInfos[(size_t) c.slot];
        p.slots[(size_t) c.slot] = { true, info.defaultA, info.defaultB };

        auto engine = std::make_unique<SynthEngine>();
        engine->prepare (c.hostRate, blockSize);
        engine->setParameters (p);
        p.slots[(size_t) c.slot] = { true, c.aPercent * 0.01f, c.bPercent * 0.01f };
        engine->setParameters (p);
        engine->currentNote = engine->targetNote = 33.0f;
        engine->ampStage = SynthEngine::AmpStage::decay;
        engine->ampLevel = 1.0f;
        engine->sustainLevel = 1.0f;

        std::vector<float> block (blockSize);
        int nonFinite = 0;
        float largest = 0.0f;

        for (int start = 0; start < (int) c.hostRate * 2; start += blockSize)
        {
            for (auto& s : block)
                s = engine->renderVoiceSample();

            engine->processPostChain (block.data(), blockSize);

            for (const float y : block)
            {
                nonFinite += std::isfinite (y) ? 0 : 1;
                largest = std::isfinite (y) ? juce::jmax (largest, std::abs (y)) : largest;
            }
        }

        EXPECT_EQ (nonFinite, 0);
        EXPECT_GT (largest, 0.1f);
        EXPECT_LE (largest, 1.0001f);
    }
}
