// Helpers for the filmstrip tests: strips whose frames say their own number, and reading it back.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane::test
{
/** A strip of frameCount frames, each filled with one colour that encodes its index in the
    red channel (index x 3), so a rendered widget tells which frame it shows. */
inline juce::Image makeNumberedStrip (int frameWidth, int frameHeight, int frameCount)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * frameCount, true);
    juce::Graphics g (strip);
    for (int frame = 0; frame < frameCount; ++frame)
    {
        g.setColour (juce::Colour ((juce::uint8) (frame * 3), (juce::uint8) 200, (juce::uint8) 100));
        g.fillRect (0, frame * frameHeight, frameWidth, frameHeight);
    }
    return strip;
}

inline juce::Image renderComponent (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** The frame a component shows, read from the centre pixel of its rendering; -1 when that
    pixel is transparent (nothing drawn). */
inline int frameShown (juce::Component& component)
{
    const auto pixel = renderComponent (component).getPixelAt (component.getWidth() / 2, component.getHeight() / 2);
    if (pixel.getAlpha() == 0)
        return -1;
    return juce::roundToInt (pixel.getRed() / 3.0);
}

inline bool isFullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** Counts the repaints a component asks for: a repaint of a visible component with a cached
    image invalidates that image first. */
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
    void releaseResources() override {}

    int count = 0;
};
} // namespace korvane::test
