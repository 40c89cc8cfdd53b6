// The artwork's palette, fonts and the knob geometry shared by the knobs and their wells.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvane::artwork
{
namespace palette
{
const juce::Colour panelTop (0xFF1C1F24);
const juce::Colour panelBottom (0xFF111316);
const juce::Colour panelEdge (0xFF2E333B);
const juce::Colour sectionFill (0xFF16181C);
const juce::Colour sectionEdge (0xFF282C33);
const juce::Colour recess (0xFF08090B);
const juce::Colour recessEdge (0xFF22262C);
const juce::Colour highlight (0x12FFFFFF);
const juce::Colour strip (0xFF0C0C0C);        // the page fills its caption strips with this
const juce::Colour text (0xFFE6EAF0);
const juce::Colour textDim (0xFF8C95A2);
const juce::Colour textFaint (0xFF59616C);
const juce::Colour icon (0xFFC9CFD8);
const juce::Colour red (0xFFE0342F);
const juce::Colour redDeep (0xFFB3211E);
const juce::Colour unlitRed (0xFF3A1416);
} // namespace palette

/** Bold sans-serif for titles and captions, slightly spaced as engraved panel lettering. */
juce::Font panelFont (float height, float kerning = 0.12f);

/** Draws one line of text with its start and baseline on whole pixels, so that stems land on
    the pixel grid and stay sharp at the image's own resolution. */
void drawTextAt (juce::Graphics& g, const juce::String& text, const juce::Font& font, int x, int baseline);

/** The same, centred on a horizontal position (rounded to a whole pixel). */
void drawTextCentred (juce::Graphics& g, const juce::String& text, const juce::Font& font, float centreX, int baseline);

/** Geometry of a knob drawn in a frame of the given size: the pointer's travel runs from
    lower left (minimum) clockwise over the top to lower right (maximum). */
struct KnobGeometry
{
    explicit KnobGeometry (juce::Rectangle<float> frame);

    juce::Point<float> centre;
    float arcRadius;
    float faceRadius;
    float wellRadius;

    static constexpr float arcThickness = 3.0f;
    static constexpr float startAngle = -0.75f * juce::MathConstants<float>::pi;
    static constexpr float endAngle = 0.75f * juce::MathConstants<float>::pi;
};
} // namespace korvane::artwork
