// Tests of the value label: the text it shows for each unit, typed values, and editing vs polling.
#include "KorvaneContent.h"
#include "StubProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A processor with one parameter of each kind the labels meet: a skewed frequency in Hz, a
// signed level, whole semitones, a percentage, a continuous trim and a value without a unit.
class LabelTestProcessor : public korvane::test::StubProcessor
{
public:
    LabelTestProcessor() : StubProcessor (createLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        // Tone's skew puts 2000 Hz at the middle of the knob: ln 0.5 / ln ((2000 - 200) / (18000 - 200)).
        const float toneSkew = std::log (0.5f) / std::log (1800.0f / 17800.0f);
        auto attributes = [] (const char* unit) { return juce::AudioParameterFloatAttributes().withLabel (unit); };

        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "tone", 1 }, "Tone",
                        juce::NormalisableRange<float> (200.0f, 18000.0f, 1.0f, toneSkew), 12000.0f, attributes ("Hz")));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                        juce::NormalisableRange<float> (-24.0f, 6.0f, 0.1f), 0.0f, attributes ("dB")));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "tune", 1 }, "Tune",
                        juce::NormalisableRange<float> (-24.0f, 24.0f, 1.0f), 0.0f, attributes ("st")));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mod0_a", 1 }, "1 DC Filter Mix",
                        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 50.0f, attributes ("%")));
        // Continuous, written with one decimal: small negative values read as "-0.0".
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "trim", 1 }, "Trim",
                        juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f,
                        attributes ("dB").withStringFromValueFunction ([] (float v, int) { return juce::String (v, 1); })));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "plain", 1 }, "Plain",
                        juce::NormalisableRange<float> (0.0f, 10.0f, 0.1f), 1.0f));
        return layout;
    }
};

class ValueLabel : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }

    void setPlain (const char* id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float plain (const char* id) { auto& p = param (id); return p.convertFrom0to1 (p.getValue()); }

    void bind (const char* id)
    {
        label.parameter = &param (id);
        label.refresh();
    }

    /** Types text into the label as a user does: open the editor, replace its text, press Return. */
    void type (const juce::String& text)
    {
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText (text, false);
        label.hideEditor (false);
    }

    LabelTestProcessor processor;
    KorvaneContent::ValueLabel label;
};
} // namespace

TEST_F (ValueLabel, ShowsFrequenciesInHertzUpToOneKilohertzAndInKilohertzAbove)
{
    struct Case { float hz; const char* text; };
    const Case cases[] = {
        { 12000.0f, "12.00 kHz" },
        { 1000.0f, "1000.0 Hz" },   // exactly 1 kHz stays in Hz
        { 1001.0f, "1.00 kHz" },
        { 200.0f, "200.0 Hz" },
        { 18000.0f, "18.00 kHz" },
        { 2345.0f, "2.35 kHz" },    // 2.345 rounds half up
        { 440.0f, "440.0 Hz" },
    };

    bind ("tone");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        setPlain ("tone", c.hz);
        label.refresh();
        EXPECT_EQ (label.getText(), c.text);
    }
}

TEST_F (ValueLabel, ShowsTheParameterTextWithItsUnit)
{
    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "level", -12.3f, "-12.3 dB" },
        { "level", -0.5f, "-0.5 dB" },     // a negative value that is not zero keeps its sign
        { "level", 6.0f, "6.0 dB" },
        { "mod0_a", 33.3f, "33.3 %" },
        { "tune", 7.0f, "7 st" },
        { "plain", 2.5f, "2.5" },          // no unit: no trailing blank
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        bind (c.id);
        setPlain (c.id, c.value);
        label.refresh();
        EXPECT_EQ (label.getText(), c.text);
    }
}

TEST_F (ValueLabel, AValueThatReadsAsMinusZeroShowsNoSign)
{
    bind ("trim");
    setPlain ("trim", -0.04f);
    ASSERT_EQ (param ("trim").getCurrentValueAsText(), "-0.0");
    label.refresh();
    EXPECT_EQ (label.getText(), "0.0 dB");

    setPlain ("trim", -0.06f);
    label.refresh();
    EXPECT_EQ (label.getText(), "-0.1 dB");
}

TEST_F (ValueLabel, TypedFrequenciesAreReadInKilohertzWhenSmallOrMarkedWithK)
{
    struct Case { const char* typed; float hz; const char* shown; };
    const Case cases[] = {
        { "5", 5000.0f, "5.00 kHz" },
        { "19.5", 18000.0f, "18.00 kHz" },   // 19500 Hz, limited to the range's end
        { "20", 200.0f, "200.0 Hz" },        // 20 Hz, limited to the range's start
        { "1 kHz", 1000.0f, "1000.0 Hz" },
        { "2.5k", 2500.0f, "2.50 kHz" },
        { "2.5 K", 2500.0f, "2.50 kHz" },
        { "440", 440.0f, "440.0 Hz" },
        { "-5", 200.0f, "200.0 Hz" },        // -5000 Hz, limited to the start
        { "2,5 kHz", 18000.0f, "18.00 kHz" }, // the comma is dropped: 25 kHz
        { "3000.4 Hz", 3000.0f, "3.00 kHz" }, // snapped to whole hertz
    };

    bind ("tone");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        setPlain ("tone", 12000.0f);
        label.refresh();
        type (c.typed);
        EXPECT_NEAR (plain ("tone"), c.hz, 0.01f * c.hz * 0.001f + 0.05f);
        EXPECT_EQ (label.getText(), c.shown);
    }
}

TEST_F (ValueLabel, TypedValuesOfOtherUnitsAreSnappedAndLimited)
{
    struct Case { const char* id; const char* typed; float value; const char* shown; };
    const Case cases[] = {
        { "level", "-3.27 dB", -3.3f, "-3.3 dB" },   // snapped to the 0.1 grid from -24
        { "level", "12", 6.0f, "6.0 dB" },
        { "mod0_a", "15", 15.0f, "15.0 %" },          // no kilo rule outside Hz
        { "mod0_a", "-", 0.0f, "0.0 %" },             // a lone minus reads as 0
        { "mod0_a", ".", 0.0f, "0.0 %" },
        { "tune", "+7 semitones", 7.0f, "7 st" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " typed " + c.typed);
        bind (c.id);
        setPlain (c.id, juce::String (c.id) == "mod0_a" ? 50.0f : 1.0f);
        label.refresh();
        type (c.typed);
        EXPECT_NEAR (plain (c.id), c.value, 1.0e-4f);
        EXPECT_EQ (label.getText(), c.shown);
    }
}

TEST_F (ValueLabel, TextWithoutANumberChangesNothingAndShowsTheValueAgain)
{
    bind ("mod0_a");
    setPlain ("mod0_a", 42.0f);
    label.refresh();

    type ("abc");
    EXPECT_NEAR (plain ("mod0_a"), 42.0f, 1.0e-4f);
    EXPECT_EQ (label.getText(), "42.0 %");
}

TEST_F (ValueLabel, ATypedValueReachesTheHostAsOneGesture)
{
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { events.add ("value"); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
        juce::StringArray events;
    } recorder;

    bind ("level");
    param ("level").addListener (&recorder);
    type ("-6");
    param ("level").removeListener (&recorder);

    EXPECT_EQ (recorder.events.joinIntoString (" "), "begin value end");
    EXPECT_NEAR (plain ("level"), -6.0f, 1.0e-4f);
}

TEST_F (ValueLabel, PollingLeavesTheTextAloneWhileTheUserEdits)
{
    bind ("mod0_a");
    setPlain ("mod0_a", 10.0f);
    label.refresh();

    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    label.getCurrentTextEditor()->setText ("7", false);

    setPlain ("mod0_a", 90.0f);   // automation moves the parameter meanwhile
    label.refresh();
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "7");
    EXPECT_EQ (label.getText(), "10.0 %");

    // Escape ends the edit without a change; the next poll shows the value the parameter has.
    label.hideEditor (true);
    EXPECT_NEAR (plain ("mod0_a"), 90.0f, 1.0e-4f);
    label.refresh();
    EXPECT_EQ (label.getText(), "90.0 %");
}

TEST_F (ValueLabel, AnUnboundLabelKeepsItsTextAndIgnoresEdits)
{
    label.setText ("--", juce::dontSendNotification);
    label.refresh();
    EXPECT_EQ (label.getText(), "--");

    const float before = plain ("mod0_a");
    type ("55");
    EXPECT_EQ (plain ("mod0_a"), before);
}

TEST_F (ValueLabel, RebindingShowsTheNewParameter)
{
    setPlain ("level", -1.5f);
    setPlain ("tune", -3.0f);
    bind ("level");
    EXPECT_EQ (label.getText(), "-1.5 dB");
    bind ("tune");
    EXPECT_EQ (label.getText(), "-3 st");
}

TEST_F (ValueLabel, StartsCentredSmallTranslucentAndEditableByClick)
{
    EXPECT_EQ (label.parameter, nullptr);
    EXPECT_TRUE (label.getText().isEmpty());
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 10.5f);
    EXPECT_FALSE (label.getFont().isBold());
    // 0.85 of full alpha is the byte 217 (0xD9).
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xD9E6EAF0u);
    EXPECT_EQ (label.findColour (juce::Label::backgroundWhenEditingColourId).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (label.findColour (juce::Label::textWhenEditingColourId).getARGB(), 0xFF000000u);
    EXPECT_EQ (label.findColour (juce::Label::outlineWhenEditingColourId).getARGB(), 0xFF888888u);
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_TRUE (label.isEditableOnDoubleClick());
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());
    EXPECT_TRUE (label.getMouseCursor() == juce::MouseCursor::IBeamCursor);
}
