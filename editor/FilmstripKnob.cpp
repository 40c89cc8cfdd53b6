// A rotary knob drawn as one frame of a vertical filmstrip image.
#include "FilmstripKnob.h"

#include <cmath>

namespace korvane
{
FilmstripKnob::FilmstripKnob()
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setVelocityBasedMode (false);
}

FilmstripKnob::~FilmstripKnob() = default;

void FilmstripKnob::setFilmstrip (juce::Image image, int frames)
{
    filmstrip = std::move (image);
    numFrames = juce::jmax (1, frames);
    frameHeight = filmstrip.isValid() ? filmstrip.getHeight() / numFrames : 0;
    repaint();
}

int FilmstripKnob::frameForCurrentValue()
{
    // The proportion follows the range's skew, so with an attachment this is the parameter's
    // normalised value; halves round away from zero (31.5 of 63 shows frame 32).
    const double proportion = valueToProportionOfLength (getValue());
    const long frame = std::lround ((double) (numFrames - 1) * proportion);
    return (int) juce::jlimit (0L, (long) (numFrames - 1), frame);
}

void FilmstripKnob::paint (juce::Graphics& g)
{
    if (! filmstrip.isValid() || frameHeight <= 0)
        return;

    g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(),
                 0, frameForCurrentValue() * frameHeight, filmstrip.getWidth(), frameHeight, false);
}
} // namespace korvane
