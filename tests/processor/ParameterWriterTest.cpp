// The one plain-value writer used by programs, clone results and preset files.
#include <gtest/gtest.h>

#include "PLKorvaneAudioProcessor.h"
#include "ParameterWriter.h"

#include <limits>

// setPlainValue returns false, and writes nothing, for an unknown ID or a NaN value. Any other
// value is snapped to the grid, limited to the range, then stored.
TEST (ParameterWriter, SetsSnappedLimitedCanonicalValuesAndRefusesNotANumber)
{
    PLKorvaneAudioProcessor processor;
    auto& apvts = processor.apvts;
    // Reads the parameter's atomic value in plain units.
    auto plain = [&] (const char* id) { return apvts.getRawParameterValue (id)->load(); };

    struct Case
    {
        const char* id;
        float written;
        bool accepted;
        float plain;      // what the parameter then holds
        float normalised; // what a host then reads
    };

    // Cases run in order and share one processor. The NaN tune case therefore expects the 0 left
    // by the earlier tune write, and tune 0 reads (0 + 24) / 48 = 0.5 normalised.
    const Case cases[] = {
        { "release", 387.5f, true, 388.0f, -1.0f },  // half-way between steps goes up
        { "level", 100.0f, true, 6.0f, 1.0f },        // limited to -24 .. 6 dB
        { "level", -std::numeric_limits<float>::infinity(), true, -24.0f, 0.0f },
        { "tune", 0.24f, true, 0.0f, 0.5f },          // -24 .. 24 on a 1-semitone grid
        { "mod3_on", 0.3f, true, 0.0f, 0.0f },
        { "mod3_on", 0.7f, true, 1.0f, 1.0f },
        { "tune", std::numeric_limits<float>::quiet_NaN(), false, 0.0f, 0.5f },
        { "nosuch", 1.0f, false, 0.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.written));
        EXPECT_EQ (setPlainValue (apvts, c.id, c.written), c.accepted);

        if (auto* parameter = apvts.getParameter (c.id))
        {
            EXPECT_EQ (plain (c.id), c.plain);

            // A normalised value of -1 marks cases whose normalised value is not checked.
            if (c.normalised >= 0.0f)
            {
                EXPECT_EQ (parameter->getValue(), c.normalised);
            }
        }
    }
}

// applyPlainValuesOverDefaults returns every parameter to its default first, then writes each
// listed value through the same checks as setPlainValue.
TEST (ParameterWriter, BulkWriterResetsEveryParameterThenAppliesTheValues)
{
    PLKorvaneAudioProcessor processor;
    auto& apvts = processor.apvts;
    // These off-default values, including the switch left between states at 0.22, show that the
    // bulk writer resets parameters the list does not name.
    setPlainValue (apvts, "fine", 37.0f);
    apvts.getParameter ("mod30_on")->setValueNotifyingHost (0.22f);

    applyPlainValuesOverDefaults (apvts, { { "tune", -5.0f }, { "mod10_on", 1.0f }, { "nosuch", 3.0f },
                                           { "decay", std::numeric_limits<float>::quiet_NaN() } });

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        SCOPED_TRACE (ranged->paramID);

        if (ranged->paramID == "tune")
            EXPECT_EQ (apvts.getRawParameterValue ("tune")->load(), -5.0f);
        else if (ranged->paramID == "mod10_on")
            EXPECT_EQ (ranged->getValue(), 1.0f);
        else
            EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()); // "decay" too: its NaN is refused
    }
}
