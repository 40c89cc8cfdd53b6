// The artwork's own panels and text lines, around the places where the page puts its widgets
// (the editor's PageLayout.h, shared so that the artwork lines up with them).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

#include "PageLayout.h"

namespace korvane::artwork
{
using namespace korvane::pageLayout;
using FloatRect = juce::Rectangle<float>;

// The artwork's own panels, chosen around the widgets above.
const FloatRect panel { 4.5f, 4.5f, 691.0f, 741.0f };
const FloatRect topBar { 28.5f, 20.5f, 643.0f, 50.0f };
const FloatRect display { 74.5f, 80.5f, 551.0f, 163.0f };
const FloatRect pitchSection { 49.5f, 250.5f, 601.0f, 128.0f };
const FloatRect effectsSection { 49.5f, 388.5f, 601.0f, 187.0f };
const FloatRect characterSection { 49.5f, 582.5f, 447.0f, 125.0f };
const FloatRect outputSection { 504.5f, 582.5f, 146.0f, 125.0f };
constexpr float displayCorner = 10.0f;
constexpr float sectionCorner = 8.0f;

// Slot panels, each holding a header, a switch, two knobs with their caption strips and value
// boxes. The page spaces its headers 145 apart but its knobs 148 apart, so each panel is cut
// to hold both, which leaves the panels slightly unequal.
constexpr float slotPanelCorner = 7.0f;
inline const std::array<FloatRect, 4> slotPanels {{ { 57.5f, 416.5f, 141.0f, 125.0f }, { 204.5f, 416.5f, 141.0f, 125.0f },
                                                    { 350.5f, 416.5f, 142.0f, 125.0f }, { 496.5f, 416.5f, 146.0f, 125.0f } }};
inline FloatRect slotPanel (int slot) { return slotPanels[(size_t) slot]; }

// Text baselines of the section titles and of the knob captions under them.
constexpr int pitchTitleBaseline = 269;
constexpr int pitchCaptionBaseline = 284;
constexpr int effectsTitleBaseline = 408;
constexpr int bottomTitleBaseline = 597;
constexpr int bottomCaptionBaseline = 608;
} // namespace korvane::artwork
