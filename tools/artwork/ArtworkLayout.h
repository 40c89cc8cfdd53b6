// Where the page puts its widgets, in design pixels, so the artwork lines up with them.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace korvane::artwork
{
using IntRect = juce::Rectangle<int>;
using FloatRect = juce::Rectangle<float>;

constexpr int pageWidth = 700;
constexpr int pageHeight = 750;

struct KnobPlace
{
    const char* fileName;
    const char* caption;
    IntRect bounds;
    IntRect valueBox;
};

// The eight main knobs and the value labels under them, as the page places them.
inline const std::array<KnobPlace, 8> mainKnobs {{
    { "Knob_Tune.png",  "TUNE",   { 106, 290, 63, 59 }, { 106, 351, 63, 14 } },
    { "Knob_Fine.png",  "FINE",   { 212, 290, 63, 58 }, { 212, 351, 63, 14 } },
    { "Knob_Glide.png", "GLIDE",  { 318, 290, 63, 59 }, { 318, 351, 63, 14 } },
    { "Knob_Pitch.png", "AMOUNT", { 425, 290, 63, 58 }, { 425, 351, 63, 14 } },
    { "Knob_PTime.png", "TIME",   { 531, 290, 63, 59 }, { 531, 351, 63, 14 } },
    { "Knob_Tone.png",  "TONE",   { 178, 611, 72, 67 }, { 177, 680, 71, 14 } },
    { "Knob_Click.png", "CLICK",  { 398, 614, 72, 68 }, { 398, 683, 71, 14 } },
    { "Knob_Level.png", "LEVEL",  { 548, 612, 71, 67 }, { 547, 681, 71, 14 } },
}};

// The eight knobs of the visible module page: two per slot strip, all 58 x 54 at y 457,
// with a value box at y 522 and a caption strip at y 443 that the page fills and letters.
constexpr int modKnobY = 457;
constexpr int modKnobWidth = 58;
constexpr int modKnobHeight = 54;
constexpr int modValueY = 522;
constexpr int modValueHeight = 13;
constexpr int modCaptionY = 443;
constexpr int modCaptionHeight = 12;
inline const std::array<const char*, 8> modKnobFiles { "Knob_1Mix.png", "Knob_1Gain.png", "Knob_2Freq.png", "Knob_2Reso.png",
                                                       "Knob_3Freq.png", "Knob_3Gain.png", "Knob_4Freq.png", "Knob_4Gain.png" };
inline const std::array<int, 8> modKnobX { 66, 131, 214, 279, 362, 428, 510, 576 };

// Slot strip headers (filled and lettered by the page) and the on/off switches.
constexpr int slotHeaderY = 422;
constexpr int slotHeaderWidth = 105;
constexpr int slotHeaderHeight = 14;
inline const std::array<int, 4> slotHeaderX { 63, 208, 353, 498 };
inline const std::array<IntRect, 4> switchBounds {{ { 167, 414, 27, 25 }, { 315, 414, 27, 25 },
                                                    { 464, 414, 27, 25 }, { 612, 414, 27, 25 } }};

// The invisible buttons whose faces the background draws.
const IntRect menuButton { 221, 32, 28, 26 };
const IntRect saveButton { 250, 32, 28, 26 };
const IntRect presetNameField { 289, 32, 128, 26 };
const IntRect prevPresetButton { 423, 33, 24, 24 };
const IntRect nextPresetButton { 450, 33, 24, 24 };
const IntRect prevPageButton { 605, 401, 20, 17 };
const IntRect nextPageButton { 627, 401, 20, 17 };
const IntRect pageButtonsArea { 255, 549, 190, 22 };

// The other widgets.
const IntRect envelopeGraph { 86, 90, 528, 146 };
const IntRect outputMeter { 49, 66, 602, 482 };
const IntRect pageIndicator { 255, 555, 190, 10 };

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
