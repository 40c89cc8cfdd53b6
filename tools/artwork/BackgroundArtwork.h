// Draws the page's background: panel, sections, wells, value boxes, slot panels and icons.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvane::artwork
{
/** The whole content page, 700 x 750, transparent outside the panel's rounded outline. */
juce::Image drawBackground();
} // namespace korvane::artwork
