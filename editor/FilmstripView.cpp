// A passive indicator that shows one frame of a vertical filmstrip image.
#include "FilmstripView.h"

#include <cmath>

namespace korvane
{
FilmstripView::FilmstripView()
{
    setInterceptsMouseClicks (false, false);
}

FilmstripView::~FilmstripView() = default;

void FilmstripView::setFilmstrip (const juce::Image& image, int frames)
{
    filmstrip = image;
    numFrames = frames > 1 ? frames : 1;
    frameHeight = filmstrip.isValid() ? filmstrip.getHeight() / numFrames : 0;
    repaint();
}

void FilmstripView::setNormalisedValue (float value)
{
    // A NaN (a broken level reading) would pass the limits below untouched and make the
    // rounding undefined; it shows the lowest frame instead.
    const float v = std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
    const long rounded = std::lroundf ((float) (numFrames - 1) * v);
    const int frame = (int) juce::jlimit (0L, (long) (numFrames - 1), rounded);

    if (frame == currentFrame)
        return;

    currentFrame = frame;
    repaint();
}

void FilmstripView::paint (juce::Graphics& g)
{
    if (! filmstrip.isValid() || frameHeight <= 0)
        return;

    // A strip with fewer frames than the one last chosen shows its last frame rather than
    // a band below the image.
    const int frame = juce::jmin (currentFrame, numFrames - 1);
    g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(),
                 0, frame * frameHeight, filmstrip.getWidth(), frameHeight, false);
}
} // namespace korvane
