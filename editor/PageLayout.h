// Where the content page puts its widgets, in design pixels. The editor places its widgets by this
// table and the artwork tool draws the wells, value boxes, strips and panels around the same places.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

#include "ParameterIds.h"

namespace korvane::pageLayout
{
using IntRect = juce::Rectangle<int>;

constexpr int pageWidth = 700;
constexpr int pageHeight = 750;

/** The knob filmstrips, named once here: the artwork tool writes each to its file and the editor
    takes each from the embedded image of that file. */
enum class KnobImage : int
{
    tune, fine, glide, pitch, pitchTime, tone, click, level,
    mix1, gain1, freq2, reso2, freq3, gain3, freq4, gain4
};
constexpr int numKnobImages = 16;

inline const char* knobImageFile (KnobImage image)
{
    static constexpr std::array<const char*, numKnobImages> files {
        "Knob_Tune.png", "Knob_Fine.png", "Knob_Glide.png", "Knob_Pitch.png",
        "Knob_PTime.png", "Knob_Tone.png", "Knob_Click.png", "Knob_Level.png",
        "Knob_1Mix.png", "Knob_1Gain.png", "Knob_2Freq.png", "Knob_2Reso.png",
        "Knob_3Freq.png", "Knob_3Gain.png", "Knob_4Freq.png", "Knob_4Gain.png"
    };
    return files[(size_t) image];
}

/** A main knob: its filmstrip, its parameter, the caption the artwork letters above it, its
    bounds and the value box under it (drawn on its own grid, not derived from the knob). */
struct MainKnobPlace
{
    KnobImage image;
    const char* paramId;
    const char* caption;
    IntRect bounds;
    IntRect valueBox;
};

inline const std::array<MainKnobPlace, 8> mainKnobs {{
    { KnobImage::tune,  paramId::tune,        "TUNE",   { 106, 290, 63, 59 }, { 106, 351, 63, 14 } },
    { KnobImage::fine,  paramId::fine,        "FINE",   { 212, 290, 63, 58 }, { 212, 351, 63, 14 } },
    { KnobImage::glide, paramId::glide,       "GLIDE",  { 318, 290, 63, 59 }, { 318, 351, 63, 14 } },
    { KnobImage::pitch, paramId::pitchAmount, "AMOUNT", { 425, 290, 63, 58 }, { 425, 351, 63, 14 } },
    { KnobImage::pitchTime, paramId::pitchTime,   "TIME",   { 531, 290, 63, 59 }, { 531, 351, 63, 14 } },
    { KnobImage::tone,  paramId::tone,        "TONE",   { 178, 611, 72, 67 }, { 177, 680, 71, 14 } },
    { KnobImage::click, paramId::click,       "CLICK",  { 398, 614, 72, 68 }, { 398, 683, 71, 14 } },
    { KnobImage::level, paramId::level,       "LEVEL",  { 548, 612, 71, 67 }, { 547, 681, 71, 14 } },
}};

//==============================================================================
// The four module strips of the visible page. Each has a header (filled and lettered by the page)
// with the on/off switch at its right end, and two knobs, all 58 x 54 at y 457, each with a
// caption strip above it (wider than the knob by the overhang on both sides) and a value box
// below it. The knob images are only knob artwork and serve every page.
constexpr int numStrips = 4;

constexpr int stripHeaderY = 422;
constexpr int stripHeaderWidth = 105;
constexpr int stripHeaderHeight = 14;

constexpr int modKnobY = 457;
constexpr int modKnobWidth = 58;
constexpr int modKnobHeight = 54;
constexpr int modValueY = 522;
constexpr int modValueHeight = 13;
constexpr int modCaptionY = 443;
constexpr int modCaptionHeight = 12;
constexpr int modCaptionOverhang = 4;

struct StripKnobPlace
{
    KnobImage image;
    int x;

    IntRect bounds() const { return { x, modKnobY, modKnobWidth, modKnobHeight }; }
    IntRect valueBox() const { return { x, modValueY, modKnobWidth, modValueHeight }; }
    IntRect caption() const { return { x - modCaptionOverhang, modCaptionY, modKnobWidth + 2 * modCaptionOverhang, modCaptionHeight }; }
};

struct StripPlace
{
    int headerX;
    IntRect onSwitch;
    std::array<StripKnobPlace, 2> knobs; // knob a, knob b

    IntRect header() const { return { headerX, stripHeaderY, stripHeaderWidth, stripHeaderHeight }; }
};

inline const std::array<StripPlace, numStrips> strips {{
    { 63,  { 167, 414, 27, 25 }, {{ { KnobImage::mix1,  66 }, { KnobImage::gain1, 131 } }} },
    { 208, { 315, 414, 27, 25 }, {{ { KnobImage::freq2, 214 }, { KnobImage::reso2, 279 } }} },
    { 353, { 464, 414, 27, 25 }, {{ { KnobImage::freq3, 362 }, { KnobImage::gain3, 428 } }} },
    { 498, { 612, 414, 27, 25 }, {{ { KnobImage::freq4, 510 }, { KnobImage::gain4, 576 } }} },
}};

//==============================================================================
// The buttons, invisible over faces that the background draws.
inline const IntRect menuButton { 221, 32, 28, 26 };
inline const IntRect saveButton { 250, 32, 28, 26 };
inline const IntRect presetNameField { 289, 32, 128, 26 };
inline const IntRect prevPresetButton { 423, 33, 24, 24 };
inline const IntRect nextPresetButton { 450, 33, 24, 24 };
inline const IntRect prevPageButton { 605, 401, 20, 17 };
inline const IntRect nextPageButton { 627, 401, 20, 17 };

// One page button per module page, side by side under the page indicator.
constexpr int numPageButtons = 10;
inline const IntRect pageButtonsArea { 255, 549, 190, 22 };
inline IntRect pageButton (int page)
{
    const auto width = pageButtonsArea.getWidth() / numPageButtons;
    return pageButtonsArea.withX (pageButtonsArea.getX() + width * page).withWidth (width);
}

// The other widgets.
inline const IntRect envelopeGraph { 86, 90, 528, 146 };
inline const IntRect outputMeter { 49, 66, 602, 482 };
inline const IntRect pageIndicator { 255, 555, 190, 10 };
} // namespace korvane::pageLayout
