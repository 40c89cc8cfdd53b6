// A passive indicator that shows one frame of a vertical filmstrip image.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{
/** Shows the frame of a filmstrip that a normalised value from outside selects, as the
    output meter and the page indicator do. It takes no mouse clicks, so whatever lies below
    it stays clickable. Without a valid image it draws nothing.
*/
class FilmstripView : public juce::Component
{
public:
    FilmstripView();
    ~FilmstripView() override;

    /** Installs the strip; counts below 2 give a one-frame view of the whole image. The
        frame shown is kept. */
    void setFilmstrip (const juce::Image& image, int frames);

    /** Picks the frame for a value from 0 to 1 (values outside are limited) and repaints
        only when the frame changes. */
    void setNormalisedValue (float value);

    void paint (juce::Graphics& g) override;

private:
    juce::Image filmstrip;
    int numFrames = 1;
    int frameHeight = 0;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripView)
};
} // namespace korvane
