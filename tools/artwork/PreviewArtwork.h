// Composes the images into a picture of the whole page, to judge the artwork without a host.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvane::artwork
{
/** The page as the editor shows it at the given scale: background, meter, knobs at sample
    values, value texts, slot captions and a lit switch, read back from the PNG files in
    imageDir so that the preview shows exactly what was written. */
juce::Image drawPreview (const juce::File& imageDir, float scale);
} // namespace korvane::artwork
