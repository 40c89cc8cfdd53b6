// The artwork's palette, fonts and the knob geometry shared by the knobs and their wells.
#include "ArtworkStyle.h"

namespace korvane::artwork
{
juce::Font panelFont (float height, float kerning)
{
    return juce::Font ("DejaVu Sans", height, juce::Font::bold).withExtraKerningFactor (kerning);
}

void drawTextAt (juce::Graphics& g, const juce::String& text, const juce::Font& font, int x, int baseline)
{
    // Spaced lettering puts most letters at fractional positions, which would blur their
    // stems; each letter is moved to the nearest whole pixel instead.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, (float) x, (float) baseline);
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const float left = glyphs.getGlyph (i).getLeft();
        glyphs.moveRangeOfGlyphs (i, 1, std::round (left) - left, 0.0f);
    }
    glyphs.draw (g);
}

void drawTextCentred (juce::Graphics& g, const juce::String& text, const juce::Font& font, float centreX, int baseline)
{
    // Extra kerning also follows the last letter; leave it out of the centring.
    const float width = font.getStringWidthFloat (text) - font.getHeight() * font.getExtraKerningFactor();
    drawTextAt (g, text, font, juce::roundToInt (centreX - width * 0.5f), baseline);
}

KnobGeometry::KnobGeometry (juce::Rectangle<float> frame)
    : centre (frame.getCentre()),
      arcRadius (juce::jmin (frame.getWidth(), frame.getHeight()) * 0.5f - 4.0f),
      faceRadius (arcRadius - 7.0f),
      wellRadius (arcRadius + 3.5f)
{
}
} // namespace korvane::artwork
