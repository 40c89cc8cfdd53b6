// Tests of the filmstrip view: frame choice, repaints only on a change, and clicks passing through.
#include "FilmstripTestSupport.h"
#include "FilmstripView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Builds a 20 x 10 view on a numbered strip whose frames are the same 20 x 10, so the centre pixel
// that frameShown reads lies inside one whole frame.
std::unique_ptr<korvane::FilmstripView> makeView (int frames)
{
    auto view = std::make_unique<korvane::FilmstripView>();
    view->setBounds (0, 0, 20, 10);
    view->setFilmstrip (korvane::test::makeNumberedStrip (20, 10, frames), frames);
    return view;
}
} // namespace

// The expected frame is the value limited to 0 .. 1, times the last index, rounded. With 32
// frames, 0.5 gives 31 x 0.5 = 15.5, which becomes 16, and 0.113 gives 3.503, which becomes 4;
// -0.3 and 1.7 are first limited to 0 and 1.
TEST (FilmstripView, ShowsTheFrameNearestTheLimitedValue)
{
    struct Case { int frames; float value; int frame; };
    const Case cases[] = {
        { 32, 0.0f, 0 },
        { 32, 0.5f, 16 },    // 15.5 goes up
        { 32, -0.3f, 0 },
        { 32, 1.7f, 31 },
        { 32, 1.0f, 31 },
        { 32, 0.1f, 3 },     // 3.1
        { 32, 0.113f, 4 },   // 3.503
        { 9, 0.5f, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames, value " + juce::String (c.value));
        auto view = makeView (c.frames);
        view->setNormalisedValue (c.value);
        EXPECT_EQ (korvane::test::frameShown (*view), c.frame);
    }
}

// Nine frames for ten pages means one frame is shared: page 4 gives 32 / 9 = 3.56 and page 5 gives
// 40 / 9 = 4.44, and both round to frame 4.
TEST (FilmstripView, NinePageDotsServeTenPages)
{
    // Page p is fed as p / 9: the nearest of the nine frames to 8 p / 9.
    const int expected[] = { 0, 1, 2, 3, 4, 4, 5, 6, 7, 8 };
    auto view = makeView (9);

    for (int page = 0; page < 10; ++page)
    {
        SCOPED_TRACE ("page " + juce::String (page));
        view->setNormalisedValue ((float) page / 9.0f);
        EXPECT_EQ (korvane::test::frameShown (*view), expected[page]);
    }
}

TEST (FilmstripView, RepaintsOnlyWhenTheFrameChanges)
{
    auto view = makeView (32);
    view->setVisible (true);
    auto* counter = new korvane::test::RepaintCounter();
    view->setCachedComponentImage (counter);
    // Installing the counter asked for one repaint, so it starts again from zero.
    counter->count = 0;

    view->setNormalisedValue (0.0f);      // frame 0 is already shown
    EXPECT_EQ (counter->count, 0);
    view->setNormalisedValue (0.5f);      // frame 16
    EXPECT_EQ (counter->count, 1);
    // 0.51 x 31 = 15.81 still rounds to 16, so an unchanged frame must not repaint.
    view->setNormalisedValue (0.51f);     // 15.81: still frame 16
    EXPECT_EQ (counter->count, 1);
    view->setNormalisedValue (0.6f);      // 18.6: frame 19
    EXPECT_EQ (counter->count, 2);
    // 2.0 and 1.5 both limit to 1.0 and so to frame 31: only the first of the two calls repaints.
    view->setNormalisedValue (2.0f);      // frame 31
    view->setNormalisedValue (1.5f);
    EXPECT_EQ (counter->count, 3);
}

TEST (FilmstripView, FrameCountsBelowTwoShowTheWholeImage)
{
    for (int frames : { 0, 1, -4 })
    {
        SCOPED_TRACE (frames);
        korvane::FilmstripView view;
        view.setBounds (0, 0, 20, 30);
        // The 20 x 10 x 3 strip is 20 x 30, the size of the view, so the whole image fills it and
        // its three bands land at rows 5, 15 and 25 with red 0, 3 and 6.
        view.setFilmstrip (korvane::test::makeNumberedStrip (20, 10, 3), frames);
        view.setNormalisedValue (1.0f);

        const auto image = korvane::test::renderComponent (view);
        EXPECT_EQ (image.getPixelAt (10, 5).getRed(), 0);
        EXPECT_EQ (image.getPixelAt (10, 15).getRed(), 3);
        EXPECT_EQ (image.getPixelAt (10, 25).getRed(), 6);
    }
}

TEST (FilmstripView, KeepsItsFrameWhenTheStripIsReplaced)
{
    auto view = makeView (32);
    view->setNormalisedValue (0.5f);
    // The new strip has the same frame count, and the index kept from 0.5 (frame 16) still shows
    // without a new value.
    view->setFilmstrip (korvane::test::makeNumberedStrip (20, 10, 32), 32);
    EXPECT_EQ (korvane::test::frameShown (*view), 16);
}

TEST (FilmstripView, AShorterStripShowsItsLastFrameUntilTheNextValue)
{
    // Frame 31 of a 32-frame strip, then a 4-frame strip: the kept index lies beyond the new
    // strip, which then shows its last frame rather than nothing.
    auto view = makeView (32);
    view->setNormalisedValue (1.0f);
    // The kept index 31 lies past the new strip's 4 frames, so the view is expected to show frame
    // 3.
    view->setFilmstrip (korvane::test::makeNumberedStrip (20, 10, 4), 4);
    EXPECT_EQ (korvane::test::frameShown (*view), 3);

    view->setNormalisedValue (0.4f); // 1.2 rounds to frame 1
    EXPECT_EQ (korvane::test::frameShown (*view), 1);

    // A one-frame strip always shows the whole image.
    view->setNormalisedValue (1.0f);
    view->setFilmstrip (korvane::test::makeNumberedStrip (20, 10, 1), 1);
    EXPECT_EQ (korvane::test::frameShown (*view), 0);
}

TEST (FilmstripView, WithoutAValidImageDrawsNothing)
{
    korvane::FilmstripView view;
    view.setBounds (0, 0, 20, 10);
    view.setFilmstrip (juce::Image(), 32);
    view.setNormalisedValue (0.7f);
    EXPECT_TRUE (korvane::test::isFullyTransparent (korvane::test::renderComponent (view)));
}

TEST (FilmstripView, ANotANumberLevelShowsTheLowestFrame)
{
    auto view = makeView (32);
    view->setNormalisedValue (0.5f);
    // A value of 0.5 comes first, so the lowest frame can only come from how NaN is handled.
    view->setNormalisedValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (korvane::test::frameShown (*view), 0);
}

TEST (FilmstripView, ClicksReachTheComponentBelow)
{
    juce::Component page;
    page.setBounds (0, 0, 200, 100);
    page.setVisible (true);
    juce::TextButton button;
    button.setBounds (10, 10, 50, 30);
    page.addAndMakeVisible (button);

    auto view = makeView (9);
    view->setBounds (0, 0, 200, 100);
    page.addAndMakeVisible (*view);

    // The view covers the whole page, yet the point resolves to the button beneath it, and an
    // empty spot resolves to the page itself, not to the view.
    EXPECT_EQ (page.getComponentAt (20, 20), &button);
    EXPECT_EQ (page.getComponentAt (150, 80), &page);
}
