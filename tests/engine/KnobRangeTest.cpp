// The modules' knob laws, written as their end points, against the laws' plain formulas: the
// same float for every knob value on a dense grid, so naming a range never moves a sample.
#include "SameBits.h"
#include "modules/EnvelopeKinds.h"
#include "modules/FilterKinds.h"
#include "modules/ShaperKinds.h"
#include "modules/UnitKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

using namespace korvane;
using namespace korvane::modules;
using korvane::test::sameBits;

namespace
{
// The ratios the exponential laws were written with are the floats of their end points' quotients.
static_assert (ExponentialRange { 60.0f, 8000.0f }.ratio() == 133.33333f);
// 6.6666665f is what ratio() gives for 60 to 400. It reappears in the OctaveSub tone formula
// below, just as 133.33333f does in the ResoFilter cutoff.
static_assert (ExponentialRange { 60.0f, 400.0f }.ratio() == 6.6666665f);

using Law = std::function<float (float)>;

// Each case pairs the module's law (named) with its plain formula; name labels the failure
// message.
struct LawCase
{
    const char* name;
    Law named;
    Law formula;
};

/** Every 4099th float from 0 to 1 (dense near 0, where the floats are), and 0, 1, -0 and the
    thousandths of the knob's travel. */
const std::vector<float>& knobValues()
{
    // The grid is built once, on the first call, and reused by every test.
    static const std::vector<float> values = []
    {
        // -0.0f compares equal to 0.0f but has different bits, so it is checked as a case of its
        // own.
        std::vector<float> v { 0.0f, -0.0f, 1.0f };
        std::uint32_t one;
        const float oneF = 1.0f;
        // memcpy reads the float's bits without breaking aliasing rules. For non-negative floats,
        // integer order of the bits matches value order, so stepping the integer walks the floats
        // upward.
        std::memcpy (&one, &oneF, sizeof one);

        // 1.0f's bits are 0x3F800000 (1065353216), so steps of 4099 give 259906 values from 0 to
        // just below 1, subnormals included. The loop cannot overflow, since that bound is far
        // below 2^32.
        for (std::uint32_t bits = 0; bits <= one; bits += 4099)
        {
            float k;
            std::memcpy (&k, &bits, sizeof k);
            v.push_back (k);
        }

        // Adds the 1001 thousandths 0, 0.001, …, 1, each computed as a float division.
        for (int i = 0; i <= 1000; ++i)
            v.push_back ((float) i / 1000.0f);

        return v;
    }();

    return values;
}

// A case fails if any knob on the grid gives results that sameBits does not accept.
void expectSameLaws (const std::vector<LawCase>& cases)
{
    for (const auto& c : cases)
    {
        int mismatches = 0;
        float first = 0.0f;

        for (const float k : knobValues())
        {
            // The post-increment means first is recorded only at the first mismatch; later
            // mismatches are only counted.
            if (! sameBits (c.named (k), c.formula (k)) && mismatches++ == 0)
                first = k;
        }

        // The message names the law and its first failing knob, so one bad law does not hide
        // another.
        EXPECT_EQ (mismatches, 0) << c.name << ", first at knob " << first;
    }
}
} // namespace

TEST (KnobRange, FilterLawsAreTheFloatsOfTheirFormulas)
{
    using F = ModKind;
    // Filter laws. At knob 0.5 the HighPass cutoff is 20·100^0.5 = 200 Hz and the Q is 6·0.5 + 0.3
    // = 3.3.
    expectSameLaws ({
        { "HighPass cutoff", [] (float a) { return KindAlgorithm<F::HighPass>::cutoffHz (a); },
          [] (float a) { return 20.0f * std::pow (100.0f, a); } },
        { "HighPass and LowPass Q", [] (float b) { return biquadQ (b); }, [] (float b) { return 6.0f * b + 0.3f; } },
        { "LowPass cutoff", [] (float a) { return KindAlgorithm<F::LowPass>::cutoffHz (a); },
          [] (float a) { return 200.0f * std::pow (90.0f, a); } },
        { "Tilt pivot", [] (float a) { return KindAlgorithm<F::Tilt>::pivotHz (a); },
          [] (float a) { return std::pow (20.0f, a) * 200.0f; } },
        { "Tilt low shelf", [] (float b) { return -KindAlgorithm<F::Tilt>::tiltDecibels * minusOneToOne (b); },
          [] (float b) { return -9.0f * (2.0f * b - 1.0f); } },
        { "ResoFilter cutoff", [] (float a) { return KindAlgorithm<F::ResoFilter>::cutoffHz (a); },
          [] (float a) { return 60.0f * std::pow (133.33333f, a); } },
        { "ResoFilter Q", [] (float b) { return KindAlgorithm<F::ResoFilter>::q (b); }, [] (float b) { return 8.0f * b + 0.5f; } },
        { "Phase centre", [] (float a) { return KindAlgorithm<F::Phase>::centreHz (a); },
          [] (float a) { return std::pow (100.0f, a) * 50.0f; } },
        { "HighShelf corner", [] (float a) { return KindAlgorithm<F::HighShelf>::cornerHz (a); },
          [] (float a) { return 1000.0f * std::pow (12.0f, a); } },
        { "shelf and peak gain", [] (float b) { return minusOneToOne (b) * shelfDecibels; },
          [] (float b) { return (2.0f * b - 1.0f) * 18.0f; } },
        { "PeakEq centre", [] (float a) { return KindAlgorithm<F::PeakEq>::centreHz (a); },
          [] (float a) { return std::pow (200.0f, a) * 40.0f; } },
        { "SubBoost corner", [] (float a) { return KindAlgorithm<F::SubBoost>::cornerHz (a); },
          [] (float a) { return 30.0f * std::pow (4.0f, a); } },
        { "SubBoost gain", [] (float b) { return KindAlgorithm<F::SubBoost>::boostDb (b); }, [] (float b) { return 12.0f * b; } },
        { "OctaveSub tone", [] (float b) { return KindAlgorithm<F::OctaveSub>::toneHz (b); },
          [] (float b) { return 60.0f * std::pow (6.6666665f, b); } },
    });
}

TEST (KnobRange, ShaperAndEnvelopeLawsAreTheFloatsOfTheirFormulas)
{
    using F = ModKind;
    // Shaper and envelope laws. BitCrush goes from 16 bits at knob 0 to 2 bits at knob 1, and Gain
    // spans -24 to +24 dB.
    expectSameLaws ({
        { "SoftClip drive", [] (float a) { return KindAlgorithm<F::SoftClip>::driveDb (a); }, [] (float a) { return 30.0f * a; } },
        { "HardClip drive", [] (float a) { return KindAlgorithm<F::HardClip>::driveDb (a); }, [] (float a) { return 30.0f * a; } },
        { "Tube drive", [] (float a) { return KindAlgorithm<F::Tube>::driveDb (a); }, [] (float a) { return 24.0f * a; } },
        { "Tape drive", [] (float a) { return KindAlgorithm<F::Tape>::driveDb (a); }, [] (float a) { return 18.0f * a; } },
        { "Crunch drive", [] (float a) { return KindAlgorithm<F::Crunch>::driveDb (a); }, [] (float a) { return 24.0f * a; } },
        { "Fuzz drive", [] (float a) { return KindAlgorithm<F::Fuzz>::driveDb (a); }, [] (float a) { return 36.0f * a; } },
        { "SineFold drive", [] (float a) { return KindAlgorithm<F::SineFold>::driveDb (a); }, [] (float a) { return 24.0f * a; } },
        { "BitCrush bits", [] (float a) { return KindAlgorithm<F::BitCrush>::bits (a); }, [] (float a) { return 16.0f - 14.0f * a; } },
        { "Downsample hold", [] (float a) { return KindAlgorithm<F::Downsample>::holdSamples (a); }, [] (float a) { return 63.0f * a; } },
        { "Gain", [] (float a) { return KindAlgorithm<F::Gain>::gainDb (a); }, [] (float a) { return 48.0f * a - 24.0f; } },
        { "Transient attack", [] (float a) { return KindAlgorithm<F::Transient>::attackPowers (a); }, [] (float a) { return 2.0f * a - 1.0f; } },
        { "Transient sustain", [] (float b) { return KindAlgorithm<F::Transient>::sustainPowers (b); }, [] (float b) { return 4.0f * b - 2.0f; } },
        { "Sustain threshold", [] (float a) { return KindAlgorithm<F::Sustain>::thresholdDb (a); }, [] (float a) { return 40.0f * a - 50.0f; } },
    });
}

TEST (KnobRange, UnitLawsAreTheFloatsOfTheirFormulas)
{
    using F = ModKind;
    // Unit laws. The Clipper ceiling runs from 0.2 to 1.0, the Slapback time from 20 to 350 ms,
    // and the Gate threshold from -60 to -10 dB.
    expectSameLaws ({
        { "WaveFold drive", [] (float a) { return KindAlgorithm<F::WaveFold>::drive (a); }, [] (float a) { return 7.0f * a + 1.0f; } },
        { "WaveFold fold", [] (float a) { return KindAlgorithm<F::WaveFold>::fold (a); }, [] (float a) { return 5.0f * a + 1.0f; } },
        { "Compressor threshold", [] (float a) { return KindAlgorithm<F::Compressor>::thresholdDb (a); }, [] (float a) { return 40.0f * a - 40.0f; } },
        { "Compressor ratio", [] (float b) { return KindAlgorithm<F::Compressor>::ratio (b); }, [] (float b) { return 9.0f * b + 1.0f; } },
        { "Limiter ceiling", [] (float a) { return KindAlgorithm<F::Limiter>::ceilingDb (a); }, [] (float a) { return 18.0f * a - 18.0f; } },
        { "Gate threshold", [] (float a) { return KindAlgorithm<F::Gate>::thresholdDb (a); }, [] (float a) { return 50.0f * a - 60.0f; } },
        { "Chorus rate", [] (float a) { return KindAlgorithm<F::Chorus>::lfoRateHz (a); }, [] (float a) { return 4.0f * a + 0.05f; } },
        { "Chorus depth", [] (float b) { return KindAlgorithm<F::Chorus>::depthMs (b); }, [] (float b) { return 8.0f * b + 0.5f; } },
        { "Slapback time", [] (float a) { return KindAlgorithm<F::Slapback>::timeMs (a); }, [] (float a) { return 330.0f * a + 20.0f; } },
        { "Slapback feedback", [] (float b) { return KindAlgorithm<F::Slapback>::feedback (b); }, [] (float b) { return 0.85f * b; } },
        { "Reverb decay", [] (float a) { return KindAlgorithm<F::Reverb>::decay (a); }, [] (float a) { return 0.67f * a + 0.3f; } },
        { "Clipper ceiling", [] (float a) { return KindAlgorithm<F::Clipper>::ceilingRange (a); }, [] (float a) { return 0.8f * a + 0.2f; } },
        { "LowPunch tilt", [] (float b) { return minusOneToOne (b); }, [] (float b) { return 2.0f * b - 1.0f; } },
    });
}
