// Look-and-feel of the content page's buttons and switches, drawn over the background artwork.
#include "KorvaneContent.h"

namespace
{
const juce::Colour buttonTextColour (0xFFE6EAF0);
const juce::Colour switchOnColour (0xFFF5A742);

// The switch mark: a small rounded block centred in the switch.
constexpr float switchMarkWidth = 11.0f;
constexpr float switchMarkHeight = 10.0f;
constexpr float switchMarkCorner = 2.0f;
}

void KorvaneContent::FlatLNF::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
    // The artwork under the button is its face; hover and press leave it untouched.
}

void KorvaneContent::FlatLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();

    g.setColour (buttonTextColour);
    g.setFont (juce::Font (height * 0.5f, juce::Font::plain));
    g.drawText (button.getButtonText(), juce::Rectangle<float> (0.0f, 0.0f, width, height),
                juce::Justification::centred, true);
}

void KorvaneContent::FlatLNF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    if (! button.getToggleState())
        return;

    g.setColour (switchOnColour);
    g.fillRoundedRectangle ((float) (button.getWidth() - switchMarkWidth) * 0.5f,
                            (float) (button.getHeight() - switchMarkHeight) * 0.5f,
                            switchMarkWidth, switchMarkHeight, switchMarkCorner);
}
