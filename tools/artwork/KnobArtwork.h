// Draws a knob filmstrip: a light face with a red pointer and a red arc that grows with the value.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvane::artwork
{
/** A vertical strip of frameCount frames of frameWidth x frameHeight; frame 0 points at the
    minimum (lower left), the last frame at the maximum (lower right). */
juce::Image drawKnobStrip (int frameWidth, int frameHeight, int frameCount);
} // namespace korvane::artwork
