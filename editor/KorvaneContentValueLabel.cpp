// The value label under each knob of the content page: shows and accepts parameter values.
#include "KorvaneContent.h"

#include <cmath>

namespace
{
// Text colour of the labels: the panel's light grey, slightly translucent over the value boxes.
const juce::Colour labelTextColour = juce::Colour (0xFFE6EAF0).withAlpha (0.85f);
}

KorvaneContent::ValueLabel::ValueLabel()
    : juce::Label ({}, {})
{
    setJustificationType (juce::Justification::centred);
    setFont (juce::Font (10.5f, juce::Font::plain));
    setColour (juce::Label::textColourId, labelTextColour);
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xFF000000));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xFF888888));
    setEditable (true, true, false);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

KorvaneContent::ValueLabel::~ValueLabel() = default;

void KorvaneContent::ValueLabel::refresh()
{
    if (parameter != nullptr && ! isBeingEdited())
        setText (getDisplayText(), juce::dontSendNotification);
}

juce::String KorvaneContent::ValueLabel::getDisplayText() const
{
    jassert (parameter != nullptr);
    const auto unit = parameter->getLabel();

    if (unit == "Hz")
    {
        // Frequencies read better in kHz above 1 kHz; the value is snapped to the range's
        // grid first so that a knob between two legal values shows the one it will send.
        const auto& range = parameter->getNormalisableRange();
        const float normalised = juce::jlimit (0.0f, 1.0f, parameter->getValue());
        const float hz = range.snapToLegalValue (range.convertFrom0to1 (normalised));

        if (hz > 1000.0f)
            return juce::String (hz / 1000.0f, 2) + " kHz";

        return juce::String (hz, 1) + " Hz";
    }

    auto text = parameter->getCurrentValueAsText();

    // A value that rounds to zero never shows a sign: "-0.0" reads as a fault to the user.
    if (text.startsWithChar ('-') && (float) text.getDoubleValue() == 0.0f)
        text = text.substring (1);

    return unit.isEmpty() ? text : text + " " + unit;
}

void KorvaneContent::ValueLabel::textWasEdited()
{
    if (parameter != nullptr)
    {
        const auto typed = getText();
        const auto number = typed.retainCharacters ("0123456789.-");

        if (number.isNotEmpty())
        {
            auto value = (float) number.getDoubleValue();

            // Frequencies may be typed in kHz: with a k anywhere, or as a number too small to
            // be meant in hertz (below 20).
            if (parameter->getLabel() == "Hz" && (typed.containsAnyOf ("kK") || std::abs (value) < 20.0f))
                value *= 1000.0f;

            const auto& range = parameter->getNormalisableRange();
            const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));

            // One complete gesture per typed value, so the host records it as one change.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();
        }
    }

    // Show the value the parameter took, not the text as typed.
    refresh();
}
