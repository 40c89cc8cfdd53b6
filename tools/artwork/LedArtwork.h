// Draws the two indicator filmstrips: the output-level glow and the module page dots.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvane::artwork
{
/** The outlines that glow with the output level: the top edge of the display and the four
    slot panels, from nearly dark (frame 0) to bright red (last frame). Sized and placed as
    the meter widget. */
juce::Image drawMeterStrip (int frameCount);

/** Nine dots in a row; frame k lights dot k. */
juce::Image drawPageDotStrip (int frameCount);

/** The outlines the meter lights, in page coordinates; the background draws them unlit. */
juce::Path meterOutline();
} // namespace korvane::artwork
