// Draws the two indicator filmstrips: the output-level glow and the module page dots.
#include "LedArtwork.h"
#include "ArtworkLayout.h"
#include "ArtworkStyle.h"

namespace korvane::artwork
{
namespace
{
// How far the top edge of the display runs down its rounded corners before it fades.
constexpr float displayEdgeDrop = 14.0f;

// Level runs from 0 to 1. Halo rings go widest first so each narrower, stronger ring sits on top,
// then the core, then the hot line. At level 0, shaped is 0: every halo alpha is 0, the core is
// plain unlitRed and the hot line is skipped, so frame 0 shows only the unlit outline.
void drawGlowingPath (juce::Graphics& g, const juce::Path& path, float level)
{
    // Level 0 is an unlit line; higher levels add a brighter core and a wider halo.
    const float shaped = std::pow (level, 0.8f);
    const auto core = palette::unlitRed.interpolatedWith (juce::Colour (0xFFFF4A3F), shaped);

    const std::initializer_list<std::pair<float, float>> halo { { 10.0f, 0.07f }, { 6.5f, 0.13f }, { 3.5f, 0.24f } };
    for (auto [width, alpha] : halo)
    {
        g.setColour (juce::Colour (0xFFFF2A20).withAlpha (alpha * shaped));
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (core);
    g.strokePath (path, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // A white-hot centre line only near the top of the range.
    if (level > 0.6f)
    {
        // Alpha ramps from 0 at level 0.6 to 0.55 at level 1, e.g. level 0.8 gives 0.2 / 0.4 ×
        // 0.55 = 0.275.
        g.setColour (juce::Colour (0xFFFFD0C8).withAlpha ((level - 0.6f) / 0.4f * 0.55f));
        g.strokePath (path, juce::PathStrokeType (0.6f));
    }
}
} // namespace

// An open path along the display's top edge, plus four closed slot outlines, all in page
// coordinates. The meter and the background both stroke this same path, so the lit and unlit lines
// coincide.
juce::Path meterOutline()
{
    juce::Path outline;

    // Top edge of the display, down into the start of both rounded corners.
    const auto d = display;
    const float r = displayCorner;
    outline.startNewSubPath (d.getX(), d.getY() + displayEdgeDrop);
    outline.lineTo (d.getX(), d.getY() + r);
    // Arc angles run clockwise from twelve o'clock, so −halfPi to 0 sweeps from the left edge at y
    // + r up to the top at x + r. The arc joins the current subpath rather than starting a new
    // one.
    outline.addCentredArc (d.getX() + r, d.getY() + r, r, r, 0.0f, -juce::MathConstants<float>::halfPi, 0.0f);
    outline.lineTo (d.getRight() - r, d.getY());
    outline.addCentredArc (d.getRight() - r, d.getY() + r, r, r, 0.0f, 0.0f, juce::MathConstants<float>::halfPi);
    outline.lineTo (d.getRight(), d.getY() + displayEdgeDrop);

    // Each slot panel is its own closed subpath, so it is not joined to the display edge.
    for (int slot = 0; slot < 4; ++slot)
        outline.addRoundedRectangle (slotPanel (slot), slotPanelCorner);

    return outline;
}

// Each frame is the size of the outputMeter widget. The clip keeps the wide halo strokes from
// spilling into neighbouring frames.
juce::Image drawMeterStrip (int frameCount)
{
    const int width = outputMeter.getWidth();
    const int height = outputMeter.getHeight();
    juce::Image strip (juce::Image::ARGB, width, height * frameCount, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < frameCount; ++frame)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, frame * height, width, height);

        // Page coordinates into this frame.
        const auto toFrame = juce::AffineTransform::translation ((float) -outputMeter.getX(),
                                                                 (float) (frame * height - outputMeter.getY()));
        // With 32 frames, frame 22 gets 22 / 31 ≈ 0.71. A single-frame strip is drawn fully lit.
        const float level = frameCount > 1 ? (float) frame / (float) (frameCount - 1) : 1.0f;
        // The outline is rebuilt each frame because applyTransform changes the path in place.
        auto outline = meterOutline();
        outline.applyTransform (toFrame);
        drawGlowingPath (g, outline, level);
    }

    return strip;
}

// Dots sit at the centres of nine equal cells across the width, e.g. width 90 gives pitch 10 and
// dot 0 at x = 5. Frame k lights dot k, and frames from 9 on light no dot.
juce::Image drawPageDotStrip (int frameCount)
{
    const int width = pageIndicator.getWidth();
    const int height = pageIndicator.getHeight();
    constexpr int dotCount = 9;
    const float pitch = (float) width / (float) dotCount;
    const float radius = 2.6f;

    juce::Image strip (juce::Image::ARGB, width, height * frameCount, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < frameCount; ++frame)
    {
        const float cy = (float) (frame * height) + (float) height * 0.5f;

        for (int dot = 0; dot < dotCount; ++dot)
        {
            const float cx = pitch * ((float) dot + 0.5f);

            if (dot == frame)
            {
                // Three translucent rings with radii 5.3, 4.4 and 3.5 overlap, so the glow is
                // densest near the dot and fades outwards.
                for (int ring = 3; ring >= 1; --ring)
                {
                    const float glow = radius + (float) ring * 0.9f;
                    g.setColour (juce::Colour (0xFFFF3A2E).withAlpha (0.13f));
                    g.fillEllipse (cx - glow, cy - glow, 2.0f * glow, 2.0f * glow);
                }
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFFFB0A4), cx, cy - radius,
                                                         juce::Colour (0xFFE8261C), cx, cy + radius, false));
                g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
            }
            else
            {
                g.setColour (juce::Colour (0xFF2A1517));
                g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
                g.setColour (juce::Colour (0xFF47262A));
                // The outline is inset by half a pixel so the 0.8 px stroke stays close to the
                // dark fill's edge.
                g.drawEllipse (cx - radius + 0.5f, cy - radius + 0.5f, 2.0f * radius - 1.0f, 2.0f * radius - 1.0f, 0.8f);
            }
        }
    }

    return strip;
}
} // namespace korvane::artwork
