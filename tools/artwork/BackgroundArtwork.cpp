// Draws the page's background: panel, sections, wells, value boxes, slot panels and icons.
#include "BackgroundArtwork.h"
#include "ArtworkLayout.h"
#include "ArtworkStyle.h"
#include "LedArtwork.h"

namespace korvane::artwork
{
namespace
{
// The outer panel's corner radius. boxCorner serves the value boxes, the slot headers, the caption
// strips and the switch squares.
constexpr float panelCorner = 14.0f;
constexpr float boxCorner = 3.0f;

//==============================================================================
// Surfaces

void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom, float corner)
{
    // A vertical gradient uses only the y coordinates, so both x values are 0; false makes it
    // linear rather than radial.
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, corner);
}

/** A surface sunk into the panel: dark fill, darker upper edge, a faint lit lower lip. */
void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill = palette::recess)
{
    // The light copy is drawn first and one pixel lower, so once the fill covers it only a
    // one-pixel lip shows along the bottom edge.
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRoundedRectangle (area.translated (0.0f, 1.0f), corner);
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (palette::recessEdge);
    g.drawRoundedRectangle (area, corner, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The dark line sits one pixel inside the top edge and is cut short by the corner radius at
    // both ends, so it stays off the rounded corners.
    g.drawHorizontalLine ((int) area.getY() + 1, area.getX() + corner, area.getRight() - corner);
}

/** A surface raised from the panel: lighter top, a highlight on its upper edge. */
void drawRaised (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // The shadow is drawn first, one pixel lower, in the same way as the recess lip but dark, so
    // the surface appears to stand above the panel.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (area.translated (0.0f, 1.0f), corner);
    fillVertical (g, area, juce::Colour (0xFF2A2E35), juce::Colour (0xFF1B1E23), corner);
    g.setColour (juce::Colour (0xFF353A43));
    g.drawRoundedRectangle (area, corner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawHorizontalLine ((int) area.getY() + 1, area.getX() + corner, area.getRight() - corner);
}

// A ruleEnd of zero or less, as with the default -1, runs the rule to 12 pixels short of the right
// edge. The effects section passes a positive end so that its rule stops before the page caption.
void drawSection (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, int titleBaseline,
                  float ruleEnd = -1.0f)
{
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (area.translated (0.0f, 1.5f), sectionCorner);
    fillVertical (g, area, juce::Colour (0xFF191B20), palette::sectionFill, sectionCorner);
    g.setColour (palette::sectionEdge);
    g.drawRoundedRectangle (area, sectionCorner, 1.0f);
    g.setColour (palette::highlight);
    g.drawHorizontalLine ((int) area.getY() + 1, area.getX() + sectionCorner, area.getRight() - sectionCorner);

    // Title with a red marker, and a hairline rule running on to the right.
    const int x = (int) area.getX() + 12;
    // For the pitch section, x is (int) 49.5 + 12 = 61. The marker fills x 61 to 63, from 8 pixels
    // above the baseline down to it, and the title starts at x 70.
    g.setColour (palette::red);
    g.fillRect (x, titleBaseline - 8, 3, 8);

    const auto font = panelFont (11.5f, 0.16f);
    g.setColour (palette::text.withAlpha (0.92f));
    drawTextAt (g, title, font, x + 9, titleBaseline);

    // The rule starts 8 pixels after the title and sits 4 pixels above the baseline, level with
    // the middle of the red marker.
    const float textEnd = (float) (x + 9) + font.getStringWidthFloat (title) + 8.0f;
    const float end = ruleEnd > 0.0f ? ruleEnd : area.getRight() - 12.0f;
    g.setColour (juce::Colour (0xFF2A2E35));
    g.drawHorizontalLine (titleBaseline - 4, textEnd, end);
}

void drawWell (juce::Graphics& g, juce::Rectangle<int> knobBounds)
{
    // With 60 by 60 bounds, KnobGeometry gives an arc radius of 26, so the well's radius is 29.5,
    // which leaves room outside the arc for the end stops.
    const KnobGeometry k (knobBounds.toFloat());
    const float r = k.wellRadius;
    const auto c = k.centre;

    // A light copy one pixel lower shows as a lit lower rim once the darker gradient disc is drawn
    // over it.
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillEllipse (c.x - r, c.y - r + 1.0f, 2.0f * r, 2.0f * r);
    juce::ColourGradient dark (juce::Colour (0xFF050607), c.x, c.y - r, juce::Colour (0xFF131519), c.x, c.y + r, false);
    g.setGradientFill (dark);
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colour (0xFF23272E));
    g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 1.0f);

    // End stops of the knob's travel, just outside the arc.
    for (float angle : { KnobGeometry::startAngle, KnobGeometry::endAngle })
    {
        // x uses sin and y uses minus cos, so angle 0 points straight up and angles grow
        // clockwise; -0.75π lands at lower left. With an arc radius of 26, each stop runs from
        // radius 28 to radius 29.
        const float inner = k.arcRadius + 2.0f, outer = r - 0.5f;
        g.setColour (palette::textFaint);
        g.drawLine (c.x + inner * std::sin (angle), c.y - inner * std::cos (angle),
                    c.x + outer * std::sin (angle), c.y - outer * std::cos (angle), 1.0f);
    }
}

void drawValueBox (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    // Insetting integer bounds by half a pixel puts the one-pixel edge stroke on pixel centres, so
    // it stays sharp.
    drawRecess (g, bounds.toFloat().reduced (0.5f), boxCorner);
}

//==============================================================================
// Top bar

void drawLogo (juce::Graphics& g)
{
    // A kick drum seen from the front: ring and beater spot.
    const juce::Point<float> c (51.0f, 45.0f);
    // The wide faint ring under the narrower solid one, both on the same centre, gives the drum's
    // rim a soft halo.
    g.setColour (palette::red.withAlpha (0.25f));
    g.drawEllipse (c.x - 11.0f, c.y - 11.0f, 22.0f, 22.0f, 3.5f);
    g.setColour (palette::red);
    g.drawEllipse (c.x - 10.0f, c.y - 10.0f, 20.0f, 20.0f, 2.0f);
    g.fillEllipse (c.x - 3.5f, c.y - 3.5f, 7.0f, 7.0f);

    g.setColour (palette::text);
    drawTextAt (g, "KORVANE", panelFont (22.0f, 0.2f), 70, 53);
}

void drawMenuIcon (juce::Graphics& g, juce::Rectangle<int> b)
{
    drawRaised (g, b.toFloat().reduced (0.5f), 4.0f);
    g.setColour (palette::icon);
    // Three 12 by 2 bars, 4 pixels apart, start 8 pixels below the button's top and are centred on
    // its middle.
    const int x = b.getCentreX() - 6;
    for (int row = 0; row < 3; ++row)
        g.fillRect (x, b.getY() + 8 + 4 * row, 12, 2);
}

void drawSaveIcon (juce::Graphics& g, juce::Rectangle<int> b)
{
    drawRaised (g, b.toFloat().reduced (0.5f), 4.0f);

    // A floppy disk with its shutter and label.
    const juce::Rectangle<float> disk ((float) b.getCentreX() - 6.0f, (float) b.getY() + 7.0f, 12.0f, 12.0f);
    // The outline's top right corner is cut off 3 pixels along each side. The shutter is filled,
    // while the label is only outlined.
    juce::Path body;
    body.startNewSubPath (disk.getX(), disk.getY());
    body.lineTo (disk.getRight() - 3.0f, disk.getY());
    body.lineTo (disk.getRight(), disk.getY() + 3.0f);
    body.lineTo (disk.getRight(), disk.getBottom());
    body.lineTo (disk.getX(), disk.getBottom());
    body.closeSubPath();
    g.setColour (palette::icon);
    g.strokePath (body, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered));
    g.fillRect (disk.getX() + 3.0f, disk.getY() + 0.5f, 5.0f, 3.5f);
    g.drawRect (disk.getX() + 2.5f, disk.getY() + 6.5f, 7.0f, 4.5f, 1.0f);
}

void drawPresetField (juce::Graphics& g, juce::Rectangle<int> b)
{
    drawRecess (g, b.toFloat().reduced (0.5f), 4.0f, juce::Colour (0xFF070809));

    // Drop-down chevron at the right end of the field.
    const float cx = (float) b.getRight() - 9.0f, cy = (float) b.getCentreY() + 0.5f;
    // The chevron's centre is 9 pixels in from the field's right edge and half a pixel below its
    // middle; its two strokes meet at the bottom point.
    juce::Path chevron;
    chevron.startNewSubPath (cx - 3.5f, cy - 2.0f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 3.5f, cy - 2.0f);
    g.setColour (palette::textDim);
    g.strokePath (chevron, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawTriangle (juce::Graphics& g, juce::Point<float> centre, float width, float height, bool pointsLeft)
{
    // The tip lies half the width to one side of the centre and the base half the width to the
    // other. A 6-wide triangle pointing left has its tip at x - 3 and its base at x + 3.
    const float tip = pointsLeft ? -width * 0.5f : width * 0.5f;
    juce::Path p;
    p.addTriangle (centre.x + tip, centre.y,
                   centre.x - tip, centre.y - height * 0.5f,
                   centre.x - tip, centre.y + height * 0.5f);
    g.fillPath (p);
}

void drawStepButton (juce::Graphics& g, juce::Rectangle<int> b, bool pointsLeft)
{
    const auto area = b.toFloat().reduced (1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (area.translated (0.0f, 1.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2B2F36), 0.0f, area.getY(),
                                             juce::Colour (0xFF1A1D21), 0.0f, area.getBottom(), false));
    g.fillEllipse (area);
    g.setColour (juce::Colour (0xFF373C45));
    g.drawEllipse (area, 1.0f);
    g.setColour (palette::icon);
    drawTriangle (g, area.getCentre().translated (pointsLeft ? -0.5f : 0.5f, 0.0f), 6.0f, 8.0f, pointsLeft);
}

void drawTopBar (juce::Graphics& g)
{
    drawRecess (g, topBar, 8.0f, juce::Colour (0xFF0E1013));
    drawLogo (g);
    drawMenuIcon (g, menuButton);
    drawSaveIcon (g, saveButton);
    drawPresetField (g, presetNameField);
    drawStepButton (g, prevPresetButton, true);
    drawStepButton (g, nextPresetButton, false);

    // Both tag lines end at the same right margin, 14 pixels inside the bar: (int) 671.5 - 14 =
    // 657. Each line starts its rounded width to the left of that point.
    const int right = (int) topBar.getRight() - 14;
    const auto upper = panelFont (9.0f, 0.18f);
    const auto lower = panelFont (8.0f, 0.18f);
    const juce::String upperText ("KICK & 808 SYNTHESIZER"), lowerText ("MONOPHONIC  /  40 FX MODULES");
    g.setColour (palette::textDim);
    drawTextAt (g, upperText, upper, right - juce::roundToInt (upper.getStringWidthFloat (upperText)), 43);
    g.setColour (palette::textFaint);
    drawTextAt (g, lowerText, lower, right - juce::roundToInt (lower.getStringWidthFloat (lowerText)), 56);
}

//==============================================================================
// Display

void drawDisplay (juce::Graphics& g)
{
    // The display has a lower lip and an edge like a recess, but a vertical gradient fill and no
    // dark upper line.
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRoundedRectangle (display.translated (0.0f, 1.0f), displayCorner);
    fillVertical (g, display, juce::Colour (0xFF0B0D10), juce::Colour (0xFF0F1216), displayCorner);
    g.setColour (palette::recessEdge);
    g.drawRoundedRectangle (display, displayCorner, 1.0f);

    // A faint sheen over the upper part, as on a glass screen.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), 0.0f, display.getY(),
                                             juce::Colours::transparentWhite, 0.0f, display.getY() + display.getHeight() * 0.45f, false));
    // Reduced by one pixel and given a corner one pixel smaller, the sheen stays inside the border
    // stroke.
    g.fillRoundedRectangle (display.reduced (1.0f), displayCorner - 1.0f);

    // Time grid under the envelope plot (the graph draws its own level lines).
    const auto plot = envelopeGraph.toFloat().withTrimmedLeft (14.0f).withTrimmedTop (30.0f)
                          .withWidth ((float) envelopeGraph.getWidth() - 28.0f).withHeight ((float) envelopeGraph.getHeight() - 60.0f);
    // The plot is the graph inset 14 pixels at each side and 30 at top and bottom. Eleven lines
    // cut it into ten equal columns, so a 500-wide plot gets a line every 50 pixels, each rounded
    // to a whole pixel.
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    for (int i = 0; i <= 10; ++i)
        g.drawVerticalLine (juce::roundToInt (plot.getX() + plot.getWidth() * (float) i / 10.0f), plot.getY(), plot.getBottom());

    // Title and legend along the top of the display.
    const int baseline = envelopeGraph.getY() + 16;
    // The title and the legend share one baseline, 16 pixels below the graph's top.
    const int titleX = envelopeGraph.getX() + 12;
    g.setColour (palette::textDim);
    drawTextAt (g, "AMP ENVELOPE", panelFont (10.0f, 0.16f), titleX, baseline);

    const auto legendFont = panelFont (8.5f, 0.14f);
    // The legend is laid out from right to left. PITCH ends 12 pixels inside the graph's right
    // edge, and its 12-wide swatch runs from 18 to 6 pixels before the word.
    int x = envelopeGraph.getRight() - 12 - juce::roundToInt (legendFont.getStringWidthFloat ("PITCH"));
    g.setColour (palette::textFaint);
    drawTextAt (g, "PITCH", legendFont, x, baseline);
    g.setColour (juce::Colour (0xFFE8E8E8).withAlpha (0.6f));
    g.fillRect (x - 18, baseline - 4, 12, 1);

    // AMP ends 38 pixels before PITCH starts, which leaves 20 pixels between it and PITCH's
    // swatch. AMP's own swatch is two pixels tall, against PITCH's one.
    x -= 38 + juce::roundToInt (legendFont.getStringWidthFloat ("AMP"));
    g.setColour (palette::textFaint);
    drawTextAt (g, "AMP", legendFont, x, baseline);
    g.setColour (juce::Colour (0xFFD42A2A));
    g.fillRect (x - 18, baseline - 5, 12, 2);
}

//==============================================================================
// Sections

void drawMainKnobPlaces (juce::Graphics& g, int first, int last, int captionBaseline)
{
    // first and last are inclusive indexes into mainKnobs. Each caption is centred on its knob's
    // bounds, not on the value box.
    const auto font = panelFont (9.0f, 0.12f);
    for (int i = first; i <= last; ++i)
    {
        const auto& place = mainKnobs[(size_t) i];
        drawWell (g, place.bounds);
        drawValueBox (g, place.valueBox);
        g.setColour (palette::textDim);
        drawTextCentred (g, place.caption, font, place.bounds.toFloat().getCentreX(), captionBaseline);
    }
}

void drawPitchSection (juce::Graphics& g)
{
    drawSection (g, pitchSection, "PITCH", pitchTitleBaseline);
    // Knobs 0 to 4 belong to the pitch section, 5 and 6 to the character section and 7 to the
    // output section.
    drawMainKnobPlaces (g, 0, 4, pitchCaptionBaseline);
}

void drawSlotPanel (juce::Graphics& g, int slot)
{
    const auto area = slotPanel (slot);
    // Unlike a section, a slot panel gets a shadow and a gradient face but no edge stroke or
    // highlight.
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillRoundedRectangle (area.translated (0.0f, 1.5f), slotPanelCorner);
    fillVertical (g, area, juce::Colour (0xFF1D2025), juce::Colour (0xFF17191D), slotPanelCorner);

    // Header strip behind the slot's name; the switch sits in its own square at the right.
    const auto& strip = strips[(size_t) slot];
    // The header strip extends 1 pixel beyond the page's header area at each side and 2 pixels
    // above and below it.
    const auto header = strip.header().toFloat().expanded (1.0f, 2.0f);
    g.setColour (palette::strip);
    g.fillRoundedRectangle (header, boxCorner);

    const auto switchArea = strip.onSwitch.toFloat();
    // The recess is 17 by 15 and centred on the switch, whatever the switch's own size.
    const auto box = juce::Rectangle<float> (17.0f, 15.0f).withCentre (switchArea.getCentre());
    drawRecess (g, box, boxCorner, juce::Colour (0xFF050607));

    for (const auto& knob : strip.knobs)
    {
        g.setColour (palette::strip);
        // Each knob's caption strip is grown by 1 pixel all round before its well and value box
        // are drawn.
        g.fillRoundedRectangle (knob.caption().toFloat().expanded (1.0f), boxCorner);
        drawWell (g, knob.bounds());
        drawValueBox (g, knob.valueBox());
    }
}

void drawEffectsSection (juce::Graphics& g)
{
    const auto pageFont = panelFont (8.5f, 0.16f);
    // PAGE is right-aligned to end 8 pixels before the previous-page button, and the section's
    // rule stops 10 pixels before the word.
    const int pageTextX = prevPageButton.getX() - 8 - juce::roundToInt (pageFont.getStringWidthFloat ("PAGE"));
    drawSection (g, effectsSection, "EFFECTS", effectsTitleBaseline, (float) pageTextX - 10.0f);

    // Page stepping: a caption and two arrows in the upper part of the arrow buttons.
    const float arrowY = (float) effectsTitleBaseline - 4.0f;
    // arrowY is 4 pixels above the baseline, the height of the section rule, so the arrows line up
    // with it.
    g.setColour (palette::textFaint);
    drawTextAt (g, "PAGE", pageFont, pageTextX, effectsTitleBaseline);
    g.setColour (palette::icon);
    drawTriangle (g, { (float) prevPageButton.getCentreX(), arrowY }, 5.0f, 7.0f, true);
    drawTriangle (g, { (float) nextPageButton.getCentreX(), arrowY }, 5.0f, 7.0f, false);

    // There are four slots, one for each entry of slotPanels and strips.
    for (int slot = 0; slot < 4; ++slot)
        drawSlotPanel (g, slot);

    // The outlines the level meter lights, here unlit.
    g.setColour (palette::unlitRed);
    g.strokePath (meterOutline(), juce::PathStrokeType (1.4f));

    // The row of page buttons, with the page dots' track.
    const auto track = pageIndicator.toFloat().withSizeKeepingCentre ((float) pageIndicator.getWidth() + 10.0f, 17.0f);
    // The track is 10 pixels wider than the indicator and 17 tall, and a corner of half its height
    // turns its ends into semicircles.
    drawRecess (g, track, track.getHeight() * 0.5f, juce::Colour (0xFF0A0B0D));
}

/** A kick drum's waveform: a sine that falls in pitch and dies away. */
void drawKickGlyph (juce::Graphics& g, juce::Rectangle<float> area)
{
    // t runs from 0 to 1 over 241 points. The frequency falls from 10.2 cycles per width at t = 0
    // to about 1.2 at t = 1, and summing frequency / steps as phase gives a little over two cycles
    // in all. The amplitude decays to e^-3.2, about 0.04, by the right end, and y = 1 reaches the
    // top of the area.
    juce::Path wave;
    constexpr int steps = 240;
    double phase = 0.0;
    for (int i = 0; i <= steps; ++i)
    {
        const double t = (double) i / steps;
        const double frequency = 1.2 + 9.0 * std::exp (-9.0 * t);
        phase += frequency / steps;
        const double y = std::exp (-3.2 * t) * std::sin (juce::MathConstants<double>::twoPi * phase);
        const juce::Point<float> p (area.getX() + (float) t * area.getWidth(),
                                    area.getCentreY() - (float) y * area.getHeight() * 0.5f);
        if (i == 0)
            wave.startNewSubPath (p);
        else
            wave.lineTo (p);
    }

    // A centre line comes first, then a wide faint stroke as a glow, then a thin brighter stroke
    // over it.
    g.setColour (juce::Colour (0xFF23272E));
    g.drawHorizontalLine (juce::roundToInt (area.getCentreY()), area.getX(), area.getRight());
    g.setColour (palette::red.withAlpha (0.15f));
    g.strokePath (wave, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (palette::red.withAlpha (0.7f));
    g.strokePath (wave, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawBottomSections (juce::Graphics& g)
{
    drawSection (g, characterSection, "CHARACTER", bottomTitleBaseline);
    drawMainKnobPlaces (g, 5, 6, bottomCaptionBaseline);
    // The glyph sits 16 pixels in from the character section's left edge, 100 by 52, starting at y
    // 626.
    drawKickGlyph (g, { characterSection.getX() + 16.0f, 626.0f, 100.0f, 52.0f });

    drawSection (g, outputSection, "OUTPUT", bottomTitleBaseline);
    drawMainKnobPlaces (g, 7, 7, bottomCaptionBaseline);
}

//==============================================================================
// Panel

void drawScrew (juce::Graphics& g, juce::Point<float> c)
{
    // The screw gets a shadow one pixel lower, a face lit at the top and a diagonal slot 5.2
    // pixels wide.
    const float r = 4.5f;
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (c.x - r, c.y - r + 1.0f, 2.0f * r, 2.0f * r);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF5A606A), c.x, c.y - r, juce::Colour (0xFF2A2E34), c.x, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    juce::Path slot;
    slot.startNewSubPath (c.x - 2.6f, c.y + 1.5f);
    slot.lineTo (c.x + 2.6f, c.y - 1.5f);
    g.setColour (juce::Colour (0xFF15171A));
    g.strokePath (slot, juce::PathStrokeType (1.2f));
}

void drawPanel (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The shadow is one pixel larger all round with a corner one pixel larger, so it shows as a
    // dark one-pixel border.
    g.fillRoundedRectangle (panel.expanded (1.0f), panelCorner + 1.0f);
    fillVertical (g, panel, palette::panelTop, palette::panelBottom, panelCorner);
    g.setColour (palette::panelEdge);
    g.drawRoundedRectangle (panel, panelCorner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawHorizontalLine ((int) panel.getY() + 1, panel.getX() + panelCorner, panel.getRight() - panelCorner);

    // Each screw sits 13 pixels in from two edges of the panel, which spans 4.5 to 695.5 across
    // and 4.5 to 745.5 down.
    for (auto c : { juce::Point<float> (17.5f, 17.5f), { 682.5f, 17.5f }, { 17.5f, 732.5f }, { 682.5f, 732.5f } })
        drawScrew (g, c);

    // Maker's line along the foot of the panel.
    const auto font = panelFont (8.0f, 0.3f);
    // The maker's name starts at x 34 and the product name with its version ends at 666, each 29.5
    // pixels inside the panel's sides; the version comes from the KORVANE_VERSION macro.
    const juce::String version (juce::String ("KORVANE  ") + KORVANE_VERSION);
    g.setColour (palette::textFaint);
    drawTextAt (g, "PELLUCOR", font, 34, 731);
    drawTextAt (g, version, font, 666 - juce::roundToInt (font.getStringWidthFloat (version)), 731);
}
} // namespace

juce::Image drawBackground()
{
    // true clears the image, so everything outside the panel's rounded shape stays transparent.
    juce::Image image (juce::Image::ARGB, pageWidth, pageHeight, true);
    juce::Graphics g (image);

    // Drawing runs back to front: the panel first, then the parts that are painted over it.
    drawPanel (g);
    drawTopBar (g);
    drawDisplay (g);
    drawPitchSection (g);
    drawEffectsSection (g);
    drawBottomSections (g);
    return image;
}
} // namespace korvane::artwork
