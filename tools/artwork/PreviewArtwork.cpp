// Composes the images into a picture of the whole page, to judge the artwork without a host.
#include "PreviewArtwork.h"
#include "ArtworkLayout.h"

namespace korvane::artwork
{
namespace
{
// If the file is missing or unreadable, the returned image is invalid, and drawFrame then skips
// it.
juce::Image load (const juce::File& dir, const char* name)
{
    return juce::ImageFileFormat::loadFrom (dir.getChildFile (name));
}

// frames must be the count the strip was drawn with. Each frame's height is the strip height
// divided by frames, and the chosen frame is stretched into bounds.
void drawFrame (juce::Graphics& g, const juce::Image& strip, int frames, int frame, juce::Rectangle<int> bounds)
{
    if (! strip.isValid())
        return;
    const int frameHeight = strip.getHeight() / frames;
    g.drawImage (strip, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                 0, frame * frameHeight, strip.getWidth(), frameHeight, false);
}

void drawValue (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> bounds)
{
    g.setColour (juce::Colour (0xFFE6EAF0).withAlpha (0.85f));
    g.setFont (juce::Font (10.5f));
    g.drawText (text, bounds, juce::Justification::centred, true);
}
} // namespace

// All drawing is in page units. The scale transform sizes the output, whose dimensions are rounded
// to whole pixels. The background is stretched to the page whatever its resolution.
juce::Image drawPreview (const juce::File& imageDir, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (pageWidth * scale), juce::roundToInt (pageHeight * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    // The dark fill shows through where the background is transparent outside the panel outline.
    g.fillAll (juce::Colour (0xFF0A0A0A));
    g.drawImage (load (imageDir, "Background.png"), juce::Rectangle<float> (0.0f, 0.0f, (float) pageWidth, (float) pageHeight),
                 juce::RectanglePlacement::stretchToFit, false);

    // Captions of the first module page, as the page paints them.
    const char* names[] = { "DC Filter", "High-Pass", "Mud Cut", "Low-Mid EQ" };
    const char* labels[] = { "Mix", "Gain", "Freq", "Reso", "Freq", "Gain", "Freq", "Gain" };
    for (int j = 0; j < numStrips; ++j)
    {
        // Each caption area is painted dark first, so the text does not sit on the background
        // artwork.
        const auto header = strips[(size_t) j].header().toFloat();
        g.setColour (juce::Colour (0xFF0C0C0C));
        g.fillRect (header);
        g.setColour (juce::Colour (0xFFE6EAF0));
        g.setFont (juce::Font (12.0f));
        g.drawText (juce::String (j + 1) + " " + names[j], header, juce::Justification::centred, true);
    }
    for (int k = 0; k < 2 * numStrips; ++k)
    {
        const auto caption = strips[(size_t) k / 2].knobs[(size_t) k % 2].caption().toFloat();
        g.setColour (juce::Colour (0xFF0C0C0C));
        g.fillRect (caption);
        g.setColour (juce::Colour (0xFFE6EAF0));
        g.setFont (juce::Font (10.0f));
        g.drawText (labels[k], caption, juce::Justification::centred, true);
    }

    // Frame 22 of the meter's 32 frames shows a level of about 0.71.
    drawFrame (g, load (imageDir, "Base_LED.png"), 32, 22, outputMeter);

    const char* mainValues[] = { "0 st", "0 ct", "0.0 ms", "24.0 st", "60.0 ms", "12.00 kHz", "20.0 %", "0.0 dB" };
    // One entry per main knob, each an index into that knob's 64-frame strip, from 0 to 63.
    const int mainFrames[] = { 32, 32, 0, 32, 32, 55, 13, 51 };
    for (size_t i = 0; i < mainKnobs.size(); ++i)
    {
        drawFrame (g, load (imageDir, knobImageFile (mainKnobs[i].image)), 64, mainFrames[i], mainKnobs[i].bounds);
        drawValue (g, mainValues[i], mainKnobs[i].valueBox);
    }

    const int modFrames[] = { 63, 20, 40, 8, 32, 48, 0, 63 };
    for (size_t k = 0; k < 2 * numStrips; ++k)
    {
        const auto& knob = strips[k / 2].knobs[k % 2];
        drawFrame (g, load (imageDir, knobImageFile (knob.image)), 64, modFrames[k], knob.bounds());
        // The percentage follows the frame, e.g. frame 20 gives 100 × 20 / 63 ≈ 31.7 %, and frame
        // 63 gives 100.0 %.
        drawValue (g, juce::String (100.0 * modFrames[k] / 63.0, 1) + " %", knob.valueBox());
    }

    // The second slot switched on.
    g.setColour (juce::Colour (0xFFF5A742));
    g.fillRoundedRectangle ((float) strips[1].onSwitch.getX() + 8.0f, (float) strips[1].onSwitch.getY() + 7.5f, 11.0f, 10.0f, 2.0f);

    // Frame 0 lights the first page dot.
    drawFrame (g, load (imageDir, "PageIndicator_LED.png"), 9, 0, pageIndicator);

    g.setColour (juce::Colour (0xFFE6EAF0));
    g.setFont (juce::Font (13.0f));
    g.drawText ("Init 808", presetNameField.toFloat(), juce::Justification::centred, true);
    return image;
}
} // namespace korvane::artwork
