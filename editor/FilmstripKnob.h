// A rotary knob drawn as one frame of a vertical filmstrip image.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{
/** A juce::Slider whose look is one frame of a filmstrip: a vertical strip of equally tall
    frames, frame 0 at the top. The frame follows the slider's proportional position, so the
    lowest value shows frame 0 and the highest the last frame. Dragging, the wheel, the range
    and the gestures are the slider's own. Without a valid image the knob draws nothing and
    still works.
*/
class FilmstripKnob : public juce::Slider
{
public:
    FilmstripKnob();
    ~FilmstripKnob() override;

    /** Installs the strip and its frame count and repaints. A frame count below 1 is taken
        as 1, so a bad count can never divide by zero. */
    void setFilmstrip (juce::Image image, int frames);

    void paint (juce::Graphics& g) override;

private:
    int frameForCurrentValue();

    juce::Image filmstrip;
    int numFrames = 1;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripKnob)
};
} // namespace korvane
