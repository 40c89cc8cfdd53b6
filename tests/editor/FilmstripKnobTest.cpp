// Tests of the filmstrip knob: which frame each value shows, and a knob without an image.
#include "FilmstripKnob.h"
#include "FilmstripTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct KnobCase
{
    double start, end, skew;
    double value;
    int frames;
};

// The frame of a value worked out from the knob's mapping: the position along the range with
// its skew, times the last frame index, rounded half away from zero.
int expectedFrame (const KnobCase& c)
{
    const double proportion = std::pow ((c.value - c.start) / (c.end - c.start), c.skew);
    return (int) std::lround ((c.frames - 1) * proportion);
}
} // namespace

TEST (FilmstripKnob, ShowsTheFrameOfItsValue)
{
    const KnobCase cases[] = {
        { 0.0, 2.0, 1.0, 0.0, 64 },        // bottom: frame 0
        { 0.0, 2.0, 1.0, 1.0, 64 },        // middle: 31.5 rounds up to 32
        { 0.0, 2.0, 1.0, 2.0, 64 },        // top: frame 63
        { -24.0, 24.0, 1.0, -7.0, 64 },
        { 200.0, 18000.0, 0.3025, 2000.0, 64 },   // a skewed range follows its skew
        { 200.0, 18000.0, 0.3025, 12000.0, 64 },
        { 0.0, 1000.0, 0.3269, 5.0, 64 },
        { 0.0, 100.0, 1.0, 40.0, 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + ".." + juce::String (c.end) + " skew " + juce::String (c.skew)
                      + " value " + juce::String (c.value) + ", " + juce::String (c.frames) + " frames");
        korvane::FilmstripKnob knob;
        knob.setBounds (0, 0, 20, 10);
        knob.setRange (c.start, c.end);
        knob.setSkewFactor (c.skew);
        knob.setValue (c.value, juce::dontSendNotification);
        knob.setFilmstrip (korvane::test::makeNumberedStrip (20, 10, c.frames), c.frames);

        EXPECT_EQ (korvane::test::frameShown (knob), expectedFrame (c));
    }
}

TEST (FilmstripKnob, EndsAndMiddleOfASixtyFourFrameStrip)
{
    korvane::FilmstripKnob knob;
    knob.setBounds (0, 0, 20, 10);
    knob.setRange (0.0, 1.0);
    knob.setFilmstrip (korvane::test::makeNumberedStrip (20, 10, 64), 64);

    knob.setValue (0.0);
    EXPECT_EQ (korvane::test::frameShown (knob), 0);
    knob.setValue (0.5);
    EXPECT_EQ (korvane::test::frameShown (knob), 32);
    knob.setValue (1.0);
    EXPECT_EQ (korvane::test::frameShown (knob), 63);
}

TEST (FilmstripKnob, IsARotaryDragKnobWithoutTextBox)
{
    korvane::FilmstripKnob knob;
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (knob.getVelocityBasedMode());
}

TEST (FilmstripKnob, StretchesTheFrameToItsBounds)
{
    // A 4 x 2 frame shown in a 40 x 20 knob fills the whole knob.
    korvane::FilmstripKnob knob;
    knob.setBounds (0, 0, 40, 20);
    knob.setRange (0.0, 1.0);
    knob.setValue (1.0);
    knob.setFilmstrip (korvane::test::makeNumberedStrip (4, 2, 3), 3);

    const auto image = korvane::test::renderComponent (knob);
    for (auto [x, y] : { std::pair { 1, 1 }, { 38, 1 }, { 1, 18 }, { 38, 18 } })
    {
        SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
        EXPECT_EQ (image.getPixelAt (x, y).getRed(), 2 * 3);
    }
}

TEST (FilmstripKnob, WithoutAValidImageDrawsNothingAndStillWorks)
{
    // What the image cache gives for bytes that are no image.
    const char garbage[] = "not a png at all";
    const auto undecodable = juce::ImageCache::getFromMemory (garbage, (int) sizeof (garbage));
    ASSERT_FALSE (undecodable.isValid());

    for (const auto& image : { juce::Image(), undecodable })
    {
        korvane::FilmstripKnob knob;
        knob.setBounds (0, 0, 30, 30);
        knob.setRange (0.0, 100.0, 0.1);
        knob.setFilmstrip (image, 64);

        EXPECT_TRUE (korvane::test::isFullyTransparent (korvane::test::renderComponent (knob)));

        knob.setValue (42.0);
        EXPECT_DOUBLE_EQ (knob.getValue(), 42.0);
        EXPECT_TRUE (korvane::test::isFullyTransparent (korvane::test::renderComponent (knob)));
    }
}

TEST (FilmstripKnob, AFrameCountBelowOneShowsTheWholeStrip)
{
    korvane::FilmstripKnob knob;
    knob.setBounds (0, 0, 20, 30);
    knob.setRange (0.0, 1.0);
    knob.setValue (1.0);
    knob.setFilmstrip (korvane::test::makeNumberedStrip (20, 10, 3), 0);

    // The three bands of the strip are all visible, top to bottom.
    const auto image = korvane::test::renderComponent (knob);
    EXPECT_EQ (image.getPixelAt (10, 5).getRed(), 0);
    EXPECT_EQ (image.getPixelAt (10, 15).getRed(), 3);
    EXPECT_EQ (image.getPixelAt (10, 25).getRed(), 6);
}
