// Draws a knob filmstrip: a light face with a red pointer and a red arc that grows with the value.
#include "KnobArtwork.h"
#include "ArtworkStyle.h"

namespace korvane::artwork
{
namespace
{
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    // Angles run clockwise from twelve o'clock, as juce::Path's arcs do.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawFace (juce::Graphics& g, const KnobGeometry& k)
{
    const auto c = k.centre;
    const float r = k.faceRadius;

    // Soft shadow under the face, offset downwards as if lit from above.
    for (int i = 3; i >= 1; --i)
    {
        const float spread = (float) i * 1.1f;
        g.setColour (juce::Colours::black.withAlpha (0.22f));
        g.fillEllipse (c.x - r - spread, c.y - r - spread + 1.8f, 2.0f * (r + spread), 2.0f * (r + spread));
    }

    // Outer rim: a darker metal ring.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF9AA0A9), c.x, c.y - r,
                                             juce::Colour (0xFF4A4F57), c.x, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    // Face body: light at the top, greyer towards the bottom.
    const float body = r - 1.2f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFF4F5F7), c.x, c.y - body,
                                             juce::Colour (0xFFAEB3BB), c.x, c.y + body, false));
    g.fillEllipse (c.x - body, c.y - body, 2.0f * body, 2.0f * body);

    // A slightly dished centre catches the light the other way round.
    const float dish = body * 0.68f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFC9CDD3), c.x, c.y - dish,
                                             juce::Colour (0xFFEDEFF2), c.x, c.y + dish, false));
    g.fillEllipse (c.x - dish, c.y - dish, 2.0f * dish, 2.0f * dish);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawEllipse (c.x - dish, c.y - dish, 2.0f * dish, 2.0f * dish, 0.6f);

    // Gloss on the upper rim.
    juce::Path gloss;
    gloss.addCentredArc (c.x, c.y, body - 0.8f, body - 0.8f, 0.0f, -1.1f, 1.1f, true);
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.strokePath (gloss, juce::PathStrokeType (0.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawFrame (juce::Graphics& g, juce::Rectangle<float> frame, float proportion)
{
    const KnobGeometry k (frame);
    const float angle = k.startAngle + proportion * (k.endAngle - k.startAngle);

    // Track of the whole travel, then the lit part from the minimum to the value.
    g.setColour (juce::Colour (0xFF2E323A));
    strokeArc (g, k.centre, k.arcRadius, k.startAngle, k.endAngle, k.arcThickness);

    if (angle > k.startAngle + 0.001f)
    {
        g.setColour (palette::red.withAlpha (0.22f));
        strokeArc (g, k.centre, k.arcRadius, k.startAngle, angle, k.arcThickness + 3.0f);
        g.setColour (palette::red);
        strokeArc (g, k.centre, k.arcRadius, k.startAngle, angle, k.arcThickness);
    }

    drawFace (g, k);

    // The pointer: a red line from near the centre to just inside the rim.
    const auto inner = pointOnCircle (k.centre, k.faceRadius * 0.30f, angle);
    const auto outer = pointOnCircle (k.centre, k.faceRadius * 0.86f, angle);
    juce::Path pointer;
    pointer.startNewSubPath (inner);
    pointer.lineTo (outer);
    g.setColour (palette::redDeep.withAlpha (0.35f));
    g.strokePath (pointer, juce::PathStrokeType (3.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (0xFFD62A25));
    g.strokePath (pointer, juce::PathStrokeType (2.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

juce::Image drawKnobStrip (int frameWidth, int frameHeight, int frameCount)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * frameCount, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < frameCount; ++frame)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, frame * frameHeight, frameWidth, frameHeight);

        const auto bounds = juce::Rectangle<int> (0, frame * frameHeight, frameWidth, frameHeight).toFloat();
        const float proportion = frameCount > 1 ? (float) frame / (float) (frameCount - 1) : 0.0f;
        drawFrame (g, bounds, proportion);
    }

    return strip;
}
} // namespace korvane::artwork
