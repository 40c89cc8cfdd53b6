// Tests of the parameter layout: count, host order, IDs, names, ranges, skews, defaults and units.
#include <gtest/gtest.h>

#include "ModSlotInfo.h"
#include "PLKorvaneAudioProcessor.h"
#include "ParameterLayout.h"

namespace
{
// Each test builds a fresh processor; the helpers reach a parameter either by its host index or by
// its ID in the processor's state tree.
struct LayoutFixture
{
    PLKorvaneAudioProcessor processor;

    // The index in this list is the order a host sees, so position 0 is the first parameter shown.
    const juce::Array<juce::AudioProcessorParameter*>& parameters() const { return processor.getParameters(); }

    // Returns an empty string when the entry has no ID, so a mismatch fails the comparison instead
    // of dereferencing null.
    juce::String idAt (int index) const
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters()[index]);
        return withId != nullptr ? withId->paramID : juce::String();
    }

    // jassert stops only debug builds, so callers pass the ID of a float parameter.
    juce::AudioParameterFloat& floatParam (const juce::String& id)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (processor.apvts.getParameter (id));
        jassert (p != nullptr);
        return *p;
    }
};

// The slot names, written out so that the table is checked against what hosts should show.
const char* const slotNames[] = { "DC Filter", "High-Pass", "Mud Cut", "Low-Mid EQ", "Low Punch", "Tilt EQ", "Sub Boost",
                                  "Octave Sub", "Tube", "Tape", "Soft Clip", "Crunch", "Fuzz", "Wave Fold", "Sine Fold",
                                  "Octave Fuzz", "Bit Crush", "Downsample", "Hard Clip", "Exciter", "Cut", "Presence",
                                  "High Shelf", "Low-Pass", "Compressor", "Opto Comp", "Sustain", "Transient", "Gate",
                                  "Reso Filter", "Phase", "Color EQ", "Chorus", "Slapback", "Reverb", "Gain",
                                  "Final Tilt", "Polarity", "Clipper", "Limiter" };
} // namespace

TEST (ParameterLayout, HoldsAllParametersInHostOrder)
{
    LayoutFixture f;
    // 132 = 9 main parameters + 40 slots × 3 + 3 closing parameters.
    ASSERT_EQ (f.parameters().size(), 132);

    juce::StringArray expected { "tune", "fine", "glide", "pitch_amt", "pitch_time", "attack", "decay", "sustain", "release" };

    // Each slot adds its switch, then knob a, then knob b. Slot 0's switch therefore lands at
    // index 9, and slot 39's b at 9 + 39 × 3 + 2 = 128.
    for (int i = 0; i < 40; ++i)
        expected.addArray (juce::StringArray { "mod" + juce::String (i) + "_on", "mod" + juce::String (i) + "_a",
                                               "mod" + juce::String (i) + "_b" });

    expected.addArray (juce::StringArray { "tone", "click", "level" });

    // Every parameter must be either a float or a bool, and the two tallies must add to 132.
    int floats = 0, bools = 0;

    for (int index = 0; index < 132; ++index)
    {
        EXPECT_EQ (f.idAt (index), expected[index]) << "index " << index;
        EXPECT_TRUE (f.parameters()[index]->isAutomatable());
        floats += dynamic_cast<juce::AudioParameterFloat*> (f.parameters()[index]) != nullptr ? 1 : 0;
        bools += dynamic_cast<juce::AudioParameterBool*> (f.parameters()[index]) != nullptr ? 1 : 0;
    }

    // 92 floats = 9 main + 40 × 2 slot knobs + 3 closing parameters; the 40 bools are the slot
    // switches.
    EXPECT_EQ (floats, 92);
    EXPECT_EQ (bools, 40);
    EXPECT_EQ (f.idAt (9), "mod0_on");
    EXPECT_EQ (f.idAt (128), "mod39_b");
    EXPECT_EQ (f.idAt (129), "tone");
    EXPECT_EQ (f.idAt (131), "level");
    // The root type of the state tree is checked here because saved state and preset files are
    // rooted on it.
    EXPECT_EQ (f.processor.apvts.state.getType().toString(), "PARAMETERS");
}

TEST (ParameterLayout, MainParametersHaveTheirRangesDefaultsAndUnits)
{
    // centre is the plain value expected at the host's normalised 0.5. For a linear range this is
    // the midpoint, as with tune: -24..24 gives 0.
    struct Case { const char* id; const char* name; float start, end, interval, defaultValue, centre; const char* unit; };
    const Case cases[] = {
        { "tune", "Tune", -24.0f, 24.0f, 1.0f, 0.0f, 0.0f, "st" },
        { "fine", "Fine", -100.0f, 100.0f, 1.0f, 0.0f, 0.0f, "ct" },
        { "glide", "Glide", 0.0f, 1000.0f, 0.1f, 0.0f, 120.0f, "ms" },
        { "pitch_amt", "Pitch Amount", 0.0f, 48.0f, 0.1f, 24.0f, 24.0f, "st" },
        { "pitch_time", "Pitch Time", 1.0f, 500.0f, 0.1f, 60.0f, 60.0f, "ms" },
        { "attack", "Attack", 0.1f, 100.0f, 0.1f, 2.0f, 5.0f, "ms" },
        { "decay", "Decay", 20.0f, 2000.0f, 1.0f, 500.0f, 400.0f, "ms" },
        { "sustain", "Sustain", 0.0f, 100.0f, 0.1f, 0.0f, 50.0f, "%" },
        { "release", "Release", 5.0f, 1500.0f, 1.0f, 200.0f, 200.0f, "ms" },
        { "tone", "Tone", 200.0f, 18000.0f, 1.0f, 12000.0f, 2000.0f, "Hz" },
        { "click", "Click", 0.0f, 100.0f, 0.1f, 20.0f, 50.0f, "%" },
        { "level", "Level", -24.0f, 6.0f, 0.1f, 0.0f, -9.0f, "dB" },
    };

    LayoutFixture f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = f.floatParam (c.id);
        EXPECT_EQ (p.getName (100), c.name);
        EXPECT_EQ (p.getLabel(), c.unit);
        EXPECT_EQ (p.range.start, c.start);
        EXPECT_EQ (p.range.end, c.end);
        EXPECT_FLOAT_EQ (p.range.interval, c.interval);
        EXPECT_FALSE (p.range.symmetricSkew);
        EXPECT_FLOAT_EQ (p.get(), c.defaultValue);
        EXPECT_FALSE (p.isMetaParameter());
        EXPECT_FALSE (p.isOrientationInverted());
        EXPECT_EQ (p.getCategory(), juce::AudioProcessorParameter::genericParameter);

        // The middle of the host's 0-1 range lands on the chosen centre, on the parameter's grid.
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), c.centre, c.interval * 0.5f + 1.0e-3f);
        // The start is reached exactly. The end gets 1e-3 of slack because a skewed conversion
        // raises to a power in float.
        EXPECT_NEAR (p.convertFrom0to1 (0.0f), c.start, 1.0e-6f);
        EXPECT_NEAR (p.convertFrom0to1 (1.0f), c.end, 1.0e-3f);
    }
}

// The skew is the exponent that puts the centre at normalised 0.5.
TEST (ParameterLayout, SkewsFollowFromTheCentreValues)
{
    struct Case { const char* id; double start, end, centre; };
    const Case cases[] = { { "glide", 0, 1000, 120 }, { "pitch_time", 1, 500, 60 }, { "attack", 0.1, 100, 5 },
                           { "decay", 20, 2000, 400 }, { "release", 5, 1500, 200 }, { "tone", 200, 18000, 2000 } };

    LayoutFixture f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Tone is a worked case. (2000 − 200) / (18000 − 200) ≈ 0.1011, and log 0.5 / log 0.1011 ≈
        // −0.693 / −2.291 ≈ 0.302.
        const auto expectedSkew = std::log (0.5) / std::log ((c.centre - c.start) / (c.end - c.start));
        EXPECT_NEAR (f.floatParam (c.id).range.skew, expectedSkew, 1.0e-5);
    }

    // The helper itself builds the same kind of range.
    const auto range = makeCentredRange (10.0f, 110.0f, 35.0f, 0.5f);
    // The last argument is the interval. The ratio is 25 / 100 = 0.25, so the skew is log 0.5 /
    // log 0.25 = 0.5. At 0.5 the range gives 10 + 100 × 0.5^(1/0.5) = 10 + 25 = 35.
    EXPECT_EQ (range.interval, 0.5f);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 35.0f, 1.0e-4f);
}

TEST (ParameterLayout, ValuesSnapToTheirGrids)
{
    struct Case { const char* id; float value; float snapped; };
    const Case cases[] = {
        { "attack", 0.14f, 0.1f }, { "attack", 0.16f, 0.2f }, { "attack", 99.96f, 100.0f },
        { "decay", 400.4f, 400.0f }, { "release", 200.6f, 201.0f }, { "tone", 2000.4f, 2000.0f },
        { "tune", 3.4f, 3.0f }, { "level", -9.04f, -9.0f },
    };

    LayoutFixture f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " " << c.value);
        // The 1e-4 tolerance is needed because 0.1 steps are not exact in float.
        EXPECT_NEAR (f.floatParam (c.id).range.snapToLegalValue (c.value), c.snapped, 1.0e-4f);
    }
}

TEST (ParameterLayout, SlotParametersAreNamedAndDefaultedFromTheModuleTable)
{
    LayoutFixture f;

    for (int i = 0; i < 40; ++i)
    {
        SCOPED_TRACE (i);
        // The table's defaults are fractions, while the knobs hold 0..100 %, so each default is
        // multiplied by 100.
        const auto& info = korvane::modSlotInfos[i];
        // IDs are 0-based but names are 1-based, so mod0_on shows as "1 DC Filter On".
        const auto prefix = juce::String (i + 1) + " " + slotNames[i];

        auto* on = dynamic_cast<juce::AudioParameterBool*> (f.processor.apvts.getParameter (modOnParamId (i)));
        ASSERT_NE (on, nullptr);
        EXPECT_EQ (on->getName (100), prefix + " On");
        // Every slot switch starts off, and switches carry no unit label.
        EXPECT_FALSE (on->get());
        EXPECT_EQ (on->getLabel(), "");

        auto& a = f.floatParam (modAParamId (i));
        auto& b = f.floatParam (modBParamId (i));
        EXPECT_EQ (a.getName (100), prefix + " " + info.labelA);
        EXPECT_EQ (b.getName (100), prefix + " " + info.labelB);
        // The parameter tree keeps values on the 0.1 grid, so 30.000002 reads back as 30.
        EXPECT_NEAR (a.get(), info.defaultA * 100.0f, 1.0e-4f);
        EXPECT_NEAR (b.get(), info.defaultB * 100.0f, 1.0e-4f);

        // Both knobs of every slot are linear 0..100 on a 0.1 grid. With skew 1, normalised 0.5
        // lands on 50.
        for (auto* knob : { &a, &b })
        {
            EXPECT_EQ (knob->getLabel(), "%");
            EXPECT_EQ (knob->range.start, 0.0f);
            EXPECT_EQ (knob->range.end, 100.0f);
            EXPECT_FLOAT_EQ (knob->range.interval, 0.1f);
            EXPECT_EQ (knob->range.skew, 1.0f);
            EXPECT_NEAR (knob->convertFrom0to1 (0.5f), 50.0f, 1.0e-4f);
        }
    }
}

TEST (ParameterLayout, NamedExamples)
{
    struct Case { const char* id; const char* name; float defaultValue; };
    const Case cases[] = {
        { "mod0_on", "1 DC Filter On", 0.0f },
        { "mod10_a", "11 Soft Clip Drive", 20.0f },
        { "mod8_a", "9 Tube Drive", 33.0f },
        { "mod39_a", "40 Limiter Ceiling", 94.0f },
        { "mod39_b", "40 Limiter Gain", 50.0f },
        { "mod12_b", "13 Fuzz Mix", 60.000004f },
    };

    LayoutFixture f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = f.processor.apvts.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), c.name);
        // Each ID must also have a raw value, the atomic that audio code reads.
        EXPECT_EQ (f.processor.apvts.getRawParameterValue (c.id) != nullptr, true);

        // mod0_on is a bool, so the cast fails and its defaultValue entry goes unchecked.
        if (auto* knob = dynamic_cast<juce::AudioParameterFloat*> (p))
        {
            EXPECT_NEAR (knob->get(), c.defaultValue, 1.0e-4f);
        }
    }

    EXPECT_EQ (modOnParamId (7), "mod7_on");
    EXPECT_EQ (modAParamId (10), "mod10_a");
    EXPECT_EQ (modBParamId (39), "mod39_b");
    // The parameter ID carries version hint 1, which hosts use to order parameters by the version
    // that added them.
    EXPECT_EQ (makeParameterId ("tone").getVersionHint(), 1);
    EXPECT_EQ (makeUnitAttributes ("Hz").getAudioProcessorParameterWithIDAttributes().getLabel(), "Hz");
}
