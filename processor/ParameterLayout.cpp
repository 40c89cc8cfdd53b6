// The 132 parameters in host order: nine voice parameters, three per module slot, then tone, click, level.
#include "ParameterLayout.h"

#include "ModSlotInfo.h"
#include "PLKorvaneAudioProcessor.h"

#include <cmath>

namespace
{
// Where a centre value sits in its range, 0 to 1.
constexpr float centreRatio (float start, float end, float centre) { return (centre - start) / (end - start); }

// These ranges were first written with their ratios folded to constants; the centres give the
// same floats, so the skews and every stored or automated value stay as they were.
static_assert (centreRatio (0.0f, 1000.0f, 120.0f) == 0.12f, "glide");
static_assert (centreRatio (1.0f, 500.0f, 60.0f) == 0.118236475f, "pitch_time");
static_assert (centreRatio (0.1f, 100.0f, 5.0f) == 0.04904905f, "attack");
static_assert (centreRatio (20.0f, 2000.0f, 400.0f) == 0.1919192f, "decay");

// Skew that puts the normalised middle on the value whose position in the range is `ratio`.
float skewForCentreRatio (float ratio) { return std::log (0.5f) / std::log (ratio); }

juce::NormalisableRange<float> makeSkewedRange (float start, float end, float interval, float centreRatio)
{
    // The last argument turns off the symmetric skew, so the curve bends from start to end rather
    // than around the range's midpoint.
    return { start, end, interval, skewForCentreRatio (centreRatio), false };
}

juce::NormalisableRange<float> makeLinearRange (float start, float end, float interval)
{
    // A skew of 1 maps normalised positions to values in a straight line.
    return { start, end, interval, 1.0f, false };
}

using FloatParam = juce::AudioParameterFloat;

std::unique_ptr<FloatParam> makeFloat (const char* id, const char* name, juce::NormalisableRange<float> range,
                                       float defaultValue, const char* unit)
{
    // Every float built here gets version hint 1 and carries its unit only as a label; the value
    // itself stays in the plain units of its range.
    return std::make_unique<FloatParam> (makeParameterId (id), name, range, defaultValue, makeUnitAttributes (unit));
}
} // namespace

juce::AudioParameterFloatAttributes makeUnitAttributes (const juce::String& unit)
{
    return juce::AudioParameterFloatAttributes().withLabel (unit);
}

// The centre must lie strictly between start and end, so that the ratio falls between 0 and 1 and
// the skew comes out finite and positive. For release, 200 in 5 to 1500 gives a ratio of 195/1495
// ≈ 0.130.
juce::NormalisableRange<float> makeCentredRange (float start, float end, float centre, float interval)
{
    return makeSkewedRange (start, end, interval, centreRatio (start, end, centre));
}

juce::ParameterID makeParameterId (const char* id) { return { id, 1 }; }

juce::AudioProcessorValueTreeState::ParameterLayout PLKorvaneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    namespace id = korvane::paramId;

    // The order of add calls fixes host order, so the nine voice parameters take host indices 0 to
    // 8. Reordering them would move every later parameter's index.
    layout.add (makeFloat (id::tune, "Tune", makeLinearRange (-24.0f, 24.0f, 1.0f), 0.0f, "st"),
                makeFloat (id::fine, "Fine", makeLinearRange (-100.0f, 100.0f, 1.0f), 0.0f, "ct"),
                makeFloat (id::glide, "Glide", makeCentredRange (0.0f, 1000.0f, 120.0f, 0.1f), 0.0f, "ms"),
                makeFloat (id::pitchAmount, "Pitch Amount", makeLinearRange (0.0f, 48.0f, 0.1f), 24.0f, "st"),
                makeFloat (id::pitchTime, "Pitch Time", makeCentredRange (1.0f, 500.0f, 60.0f, 0.1f), 60.0f, "ms"),
                makeFloat (id::attack, "Attack", makeCentredRange (0.1f, 100.0f, 5.0f, 0.1f), 2.0f, "ms"),
                makeFloat (id::decay, "Decay", makeCentredRange (20.0f, 2000.0f, 400.0f, 1.0f), 500.0f, "ms"),
                makeFloat (id::sustain, "Sustain", makeLinearRange (0.0f, 100.0f, 0.1f), 0.0f, "%"),
                makeFloat (id::release, "Release", makeCentredRange (5.0f, 1500.0f, 200.0f, 1.0f), 200.0f, "ms"));

    // Each slot adds its switch, knob a and knob b in that order, so slot i's switch sits at host
    // index 9 + 3i.
    for (int i = 0; i < korvane::numModSlots; ++i)
    {
        const auto& info = korvane::modSlotInfos[i];
        // IDs count slots from 0 but names count from 1. Slot 0 gets the ID "mod0_on" and the name
        // "1 <name> On".
        const auto prefix = juce::String (i + 1) + " " + info.name;

        // Knobs are stored as percent from 0 to 100. The slot table's defaults are fractions, so a
        // default of 0.35 becomes 35 %.
        layout.add (std::make_unique<juce::AudioParameterBool> (makeParameterId (modOnParamId (i).toRawUTF8()),
                                                                prefix + " On", info.defaultOn),
                    std::make_unique<FloatParam> (makeParameterId (modAParamId (i).toRawUTF8()),
                                                  prefix + " " + info.labelA,
                                                  makeLinearRange (0.0f, 100.0f, 0.1f),
                                                  info.defaultA * 100.0f,
                                                  makeUnitAttributes ("%")),
                    std::make_unique<FloatParam> (makeParameterId (modBParamId (i).toRawUTF8()),
                                                  prefix + " " + info.labelB,
                                                  makeLinearRange (0.0f, 100.0f, 0.1f),
                                                  info.defaultB * 100.0f,
                                                  makeUnitAttributes ("%")));
    }

    // Tone's centre of 2000 Hz gives a ratio of 1800/17800 ≈ 0.101. Its 12000 Hz default therefore
    // sits well above the knob's middle.
    layout.add (makeFloat (id::tone, "Tone", makeCentredRange (200.0f, 18000.0f, 2000.0f, 1.0f), 12000.0f, "Hz"),
                makeFloat (id::click, "Click", makeLinearRange (0.0f, 100.0f, 0.1f), 20.0f, "%"),
                makeFloat (id::level, "Level", makeLinearRange (-24.0f, 6.0f, 0.1f), 0.0f, "dB"));

    return layout;
}
