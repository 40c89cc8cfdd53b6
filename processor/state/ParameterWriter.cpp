// The one way programs, clone results, preset files and restored states write parameter values.
#include "ParameterWriter.h"

#include <cmath>

float canonicalValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertTo0to1 (parameter.convertFrom0to1 (parameter.getValue()));
}

bool setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    // Not-a-number passes every range limit unchanged and would make every later block NaN;
    // an infinite value is limited to the range like any other.
    if (std::isnan (plainValue))
        return false;

    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    return true;
}

bool setPlainValue (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId, float plainValue)
{
    auto* parameter = apvts.getParameter (paramId);
    return parameter != nullptr && setPlainValue (*parameter, plainValue);
}

void applyPlainValuesOverDefaults (juce::AudioProcessorValueTreeState& apvts, const PlainValues& values)
{
    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (const auto& [paramId, plainValue] : values)
        setPlainValue (apvts, paramId, plainValue);
}

void canonicaliseParameters (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (const auto canonical = canonicalValue (*ranged); ranged->getValue() != canonical)
                ranged->setValueNotifyingHost (canonical);
}
