// Tests of the envelope graph: handle reach, drags inside gestures, limits, polling and text.
#include "EnvelopeGraph.h"
#include "PLKorvaneAudioProcessor.h"
#include "FilmstripTestSupport.h"
#include "PageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using korvane::EnvelopeGraph;
using korvane::pagetest::ParameterEventLog;
using korvane::pagetest::makeMouseEvent;

// The page's size for the graph; its plot is then (14, 30, 500, 86) with its bottom at 116.
constexpr int graphWidth = 528;
constexpr int graphHeight = 146;
constexpr double plotLeft = 14.0;
constexpr double plotTop = 30.0;
constexpr double plotWidth = 500.0;
constexpr double plotHeight = 86.0;
constexpr double plotBottom = 116.0;

/** Whether text in the colour shows in the area. Text from FreeType's outlines covers whole
    pixels in its colour; the GDI outlines that Windows gives are thinner and cover no pixel of
    small text fully, so there the colour must show in a mostly covered pixel instead. */
bool showsTextIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    const bool gdiText = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0;
    const int minimumAlpha = gdiText ? 192 : 255;
    const int tolerance = gdiText ? 3 : 0; // a partly covered pixel's colour is rounded

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (p.getAlpha() >= minimumAlpha && std::abs (p.getRed() - colour.getRed()) <= tolerance
                && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                return true;
        }

    return false;
}

class EnvelopeGraphTest : public ::testing::Test
{
protected:
    EnvelopeGraphTest()
    {
        graph.setBounds (0, 0, graphWidth, graphHeight);
        graph.stopTimer(); // ticks are driven by hand
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }
    float normalised (const char* id) { return param (id).getValue(); }
    void setNormalised (const char* id, float value) { param (id).setValueNotifyingHost (value); }
    void setPlain (const char* id, float value) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (value)); }

    /** The normalised value a parameter ends up with when asked for this one (its grid). */
    float stored (const char* id, double value)
    {
        auto& p = param (id);
        return p.convertTo0to1 (p.convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, value)));
    }

    void press (double x, double y) { graph.mouseDown (makeMouseEvent (graph, { (float) x, (float) y })); }
    void dragTo (double x, double y) { graph.mouseDrag (makeMouseEvent (graph, { (float) x, (float) y })); }
    void release (double x, double y) { graph.mouseUp (makeMouseEvent (graph, { (float) x, (float) y })); }

    // The handle points, worked out from the current values.
    juce::Point<double> attackPeak() { return { plotLeft + 0.2 * plotWidth * normalised ("attack"), plotTop }; }
    juce::Point<double> decayEnd()
    {
        return { attackPeak().x + 0.28 * plotWidth * normalised ("decay"), plotBottom - normalised ("sustain") * plotHeight };
    }
    juce::Point<double> releaseEnd()
    {
        return { decayEnd().x + 0.14 * plotWidth + 0.28 * plotWidth * normalised ("release"), plotBottom };
    }

    void setAllStages (float a, float d, float s, float r)
    {
        setNormalised ("attack", a);
        setNormalised ("decay", d);
        setNormalised ("sustain", s);
        setNormalised ("release", r);
    }

    PLKorvaneAudioProcessor processor;
    EnvelopeGraph graph { processor.apvts };
};

TEST_F (EnvelopeGraphTest, HandleReachIsStrictlyLessThanTwelvePixels)
{
    // With every stage at zero the attack peak sits at (14, 30), the decay end at (14, 116)
    // and the release end at (14 + 0.14 * 500, 116) = (84, 116).
    setAllStages (0.0f, 0.0f, 0.0f, 0.0f);

    struct Case
    {
        double x, y;
        const char* grabbed; // first parameter whose gesture starts, or null for none
    };

    const Case cases[] = {
        { 14.0 + 11.9, 30.0, "attack" },
        { 14.0 + 12.0, 30.0, nullptr },
        { 14.0, 116.0 - 11.9, "decay" },
        { 84.0 + 11.9, 116.0, "release" },
        { 84.0, 116.0 - 12.0, nullptr },
        { 300.0, 60.0, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        const auto before = korvane::pagetest::allParameterValues (processor);
        ParameterEventLog log (processor);
        press (c.x, c.y);
        release (c.x, c.y);

        if (c.grabbed == nullptr)
        {
            EXPECT_TRUE (log.events.empty());
            EXPECT_EQ (korvane::pagetest::allParameterValues (processor), before);
        }
        else
        {
            ASSERT_FALSE (log.events.empty());
            EXPECT_EQ (log.events.front().kind, ParameterEventLog::begin);
            EXPECT_EQ (log.events.front().paramId, c.grabbed);
        }
        setAllStages (0.0f, 0.0f, 0.0f, 0.0f);
    }
}

TEST_F (EnvelopeGraphTest, OverlappingHandlesGiveTheAttackPeak)
{
    // Decay 0 and sustain 1 put the decay end on the attack peak.
    setAllStages (0.4f, 0.0f, 1.0f, 0.5f);
    const auto peak = attackPeak();

    ParameterEventLog log (processor);
    press (peak.x, peak.y);
    release (peak.x, peak.y);

    ASSERT_EQ (log.count (ParameterEventLog::begin), 1);
    EXPECT_EQ (log.events.front().paramId, "attack");
}

TEST_F (EnvelopeGraphTest, DragsFollowThePointer)
{
    struct Case
    {
        const char* name;
        int handle;           // 1 attack peak, 2 decay end, 3 release end
        double toX, toY;
        double attack, decay, sustain, release; // expected normalised values, -1 for unchanged
    };

    // Start: attack 0.5, decay 0.5, sustain 0.5, release 0.5 (on each parameter's grid).
    // Attack is measured from the plot's left edge over 100 px; decay from the attack peak
    // over 140 px; release from the end of the sustain (70 px after the decay end) over 140 px.
    setAllStages (0.5f, 0.5f, 0.5f, 0.5f);
    const double startA = normalised ("attack");
    const double startD = normalised ("decay");
    const double startS = normalised ("sustain");
    const double startR = normalised ("release");
    const double peakX = plotLeft + 100.0 * startA;
    const double sustainEndX = peakX + 140.0 * startD + 70.0;

    const Case cases[] = {
        { "attack to 30 %", 1, plotLeft + 30.0, 50.0, 0.3, -1, -1, -1 },
        { "attack past the right end", 1, 900.0, 50.0, 1.0, -1, -1, -1 },
        { "attack left of the plot", 1, -20.0, 50.0, 0.0, -1, -1, -1 },
        { "decay and sustain inside", 2, peakX + 0.25 * 140.0, plotBottom - 0.75 * plotHeight, -1, 0.25, 0.75, -1 },
        { "sustain above the plot", 2, peakX + 70.0, -40.0, -1, 0.5, 1.0, -1 },
        { "sustain below the plot", 2, peakX + 70.0, 300.0, -1, 0.5, 0.0, -1 },
        { "decay left of the peak", 2, peakX - 30.0, 60.0, -1, 0.0, (plotBottom - 60.0) / plotHeight, -1 },
        { "decay past the right end", 2, 2000.0, 60.0, -1, 1.0, (plotBottom - 60.0) / plotHeight, -1 },
        { "release inside", 3, sustainEndX + 0.6 * 140.0, 80.0, -1, -1, -1, 0.6 },
        { "release past the right end", 3, 1000.0, 80.0, -1, -1, -1, 1.0 },
        { "release left of the sustain end", 3, sustainEndX - 5.0, 80.0, -1, -1, -1, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setAllStages ((float) startA, (float) startD, (float) startS, (float) startR);

        const auto grab = c.handle == 1 ? attackPeak() : c.handle == 2 ? decayEnd() : releaseEnd();
        press (grab.x, grab.y);
        dragTo (c.toX, c.toY);
        release (c.toX, c.toY);

        const auto expectValue = [this] (const char* id, double expected, double start)
        {
            SCOPED_TRACE (id);
            EXPECT_NEAR (normalised (id), expected < 0.0 ? start : stored (id, expected), 1.0e-5);
        };
        expectValue ("attack", c.attack, startA);
        expectValue ("decay", c.decay, startD);
        expectValue ("sustain", c.sustain, startS);
        expectValue ("release", c.release, startR);
    }
}

TEST_F (EnvelopeGraphTest, EveryValueChangeLiesInsideTheHandlesGestures)
{
    struct Case
    {
        int handle;
        juce::StringArray ids;
    };

    const Case cases[] = {
        { 1, { "attack" } },
        { 2, { "decay", "sustain" } },
        { 3, { "release" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.handle);
        setAllStages (0.5f, 0.5f, 0.3f, 0.5f);
        const auto grab = c.handle == 1 ? attackPeak() : c.handle == 2 ? decayEnd() : releaseEnd();

        ParameterEventLog log (processor);
        press (grab.x, grab.y);
        dragTo (grab.x + 7.0, grab.y + 9.0);
        dragTo (grab.x + 13.0, grab.y + 11.0);
        release (grab.x + 13.0, grab.y + 11.0);

        const auto n = (int) c.ids.size();
        ASSERT_GE ((int) log.events.size(), 2 * n + 1);

        // The gestures open first, in order, and close last, in order.
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (log.events[(size_t) i].kind, ParameterEventLog::begin);
            EXPECT_EQ (log.events[(size_t) i].paramId, c.ids[i]);
            const auto& closing = log.events[log.events.size() - (size_t) (n - i)];
            EXPECT_EQ (closing.kind, ParameterEventLog::end);
            EXPECT_EQ (closing.paramId, c.ids[i]);
        }

        // In between only value changes, all of the handle's own parameters.
        for (size_t i = (size_t) n; i < log.events.size() - (size_t) n; ++i)
        {
            EXPECT_EQ (log.events[i].kind, ParameterEventLog::value);
            EXPECT_TRUE (c.ids.contains (log.events[i].paramId)) << log.events[i].paramId;
        }

        EXPECT_EQ (log.count (ParameterEventLog::begin), n);
        EXPECT_EQ (log.count (ParameterEventLog::end), n);
        EXPECT_GT (log.count (ParameterEventLog::value), 0);
    }
}

TEST_F (EnvelopeGraphTest, DragWithoutAHandleDoesNothing)
{
    setAllStages (0.5f, 0.5f, 0.5f, 0.5f);
    const auto before = korvane::pagetest::allParameterValues (processor);

    ParameterEventLog log (processor);
    press (400.0, 40.0);
    dragTo (20.0, 100.0);
    release (20.0, 100.0);

    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (korvane::pagetest::allParameterValues (processor), before);
}

TEST_F (EnvelopeGraphTest, TooSmallGraphNeverWritesANonNumber)
{
    // 20 x 40 leaves the plot without width or height; the attack peak is still at (14, 30).
    graph.setBounds (0, 0, 20, 40);
    setAllStages (0.0f, 0.0f, 0.0f, 0.0f);
    setNormalised ("attack", 0.25f);
    const auto attackBefore = normalised ("attack");

    press (14.0, 30.0);
    dragTo (18.0, 35.0);
    release (18.0, 35.0);

    for (auto* id : { "attack", "decay", "sustain", "release" })
    {
        SCOPED_TRACE (id);
        EXPECT_TRUE (std::isfinite (normalised (id)));
    }
    EXPECT_EQ (normalised ("attack"), attackBefore);
}

TEST_F (EnvelopeGraphTest, TimerRepaintsOnlyWhenAValueHasMoved)
{
    graph.setVisible (true);
    auto* counter = new korvane::test::RepaintCounter();
    graph.setCachedComponentImage (counter); // owned by the graph
    counter->count = 0;                      // installing it asked for one repaint

    graph.timerCallback(); // the first tick always repaints
    EXPECT_EQ (counter->count, 1);

    graph.timerCallback();
    graph.timerCallback();
    EXPECT_EQ (counter->count, 1);

    // Each of the six parameters is watched.
    int expected = 1;
    for (auto* id : { "attack", "decay", "sustain", "release", "pitch_amt", "pitch_time" })
    {
        SCOPED_TRACE (id);
        setNormalised (id, normalised (id) > 0.5f ? 0.25f : 0.75f);
        graph.timerCallback();
        EXPECT_EQ (counter->count, ++expected);
        graph.timerCallback();
        EXPECT_EQ (counter->count, expected);
    }

    // Two changes that cancel out leave the sum of the values as it was; the graph still moves.
    setPlain ("sustain", 0.0f);
    setPlain ("pitch_amt", 24.0f); // half of 48: normalised 0.5
    graph.timerCallback();
    const auto settled = counter->count;
    setPlain ("sustain", 50.0f);  // normalised +0.5
    setPlain ("pitch_amt", 0.0f); // normalised -0.5
    graph.timerCallback();
    EXPECT_EQ (counter->count, settled + 1);
    graph.timerCallback();
    EXPECT_EQ (counter->count, settled + 1);
}

TEST_F (EnvelopeGraphTest, HoverRepaintsOnlyWhenTheHandleChanges)
{
    setAllStages (0.5f, 0.5f, 0.5f, 0.5f);
    graph.setVisible (true);
    auto* counter = new korvane::test::RepaintCounter();
    graph.setCachedComponentImage (counter);
    counter->count = 0;

    const auto peak = attackPeak();
    graph.mouseMove (makeMouseEvent (graph, { (float) peak.x, (float) peak.y }));
    EXPECT_EQ (counter->count, 1);
    graph.mouseMove (makeMouseEvent (graph, { (float) peak.x + 3.0f, (float) peak.y + 2.0f }));
    EXPECT_EQ (counter->count, 1);
    graph.mouseMove (makeMouseEvent (graph, { 400.0f, 50.0f }));
    EXPECT_EQ (counter->count, 2);
    graph.mouseExit (makeMouseEvent (graph, { 600.0f, 50.0f }));
    EXPECT_EQ (counter->count, 2);

    graph.mouseMove (makeMouseEvent (graph, { (float) peak.x, (float) peak.y }));
    graph.mouseExit (makeMouseEvent (graph, { 600.0f, 50.0f }));
    EXPECT_EQ (counter->count, 4);
}

TEST_F (EnvelopeGraphTest, ValueLineWritesTimesInTheirUnits)
{
    struct Case
    {
        float attackMs, decayMs, sustainPercent, releaseMs;
        const char* text;
    };

    const Case cases[] = {
        { 2.0f, 1500.0f, 0.0f, 200.0f, "A 2.0ms   D 1.50s   S 0%   R 200ms" },
        { 12.5f, 1000.0f, 33.3f, 1500.0f, "A 12.5ms   D 1.00s   S 33.3%   R 1.50s" },
        { 0.1f, 500.0f, 100.0f, 5.0f, "A 0.1ms   D 500ms   S 100%   R 5.0ms" },
        { 100.0f, 20.0f, 50.0f, 999.0f, "A 100ms   D 20ms   S 50%   R 999ms" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        setPlain ("attack", c.attackMs);
        setPlain ("decay", c.decayMs);
        setPlain ("sustain", c.sustainPercent);
        setPlain ("release", c.releaseMs);
        EXPECT_EQ (graph.getValueLineText(), c.text);
    }
}

TEST_F (EnvelopeGraphTest, DrawsTheCurveWithAndWithoutTitle)
{
    setAllStages (0.5f, 0.5f, 0.5f, 0.5f);

    // Without the title box nothing is painted behind the curves.
    graph.setShowTitle (false);
    auto image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (500, 60).getAlpha(), 0);

    // The three handles are dark discs centred on their points.
    for (auto point : { attackPeak(), decayEnd(), releaseEnd() })
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (point.x), juce::roundToInt (point.y)), juce::Colour (0xFF14171C));

    graph.setShowTitle (true);
    image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (500, 60), juce::Colour (0xFF1D222A));
}
TEST_F (EnvelopeGraphTest, PaintsInItsColours)
{
    setAllStages (0.5f, 0.5f, 0.5f, 0.5f);
    setNormalised ("pitch_amt", 0.0f);
    graph.setShowTitle (false);
    const auto image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);

    // Grid rows at 30 + i * 86 / 4 cut to whole pixels (30, 51, 73, 94, 116), half-transparent.
    for (int y : { 30, 51, 73, 94 })
    {
        SCOPED_TRACE (y);
        const auto pixel = image.getPixelAt (500, y);
        EXPECT_EQ (pixel.getAlpha(), 128);
        EXPECT_NEAR (pixel.getRed(), 0x2B, 2);
        EXPECT_NEAR (pixel.getGreen(), 0x32, 2);
        EXPECT_NEAR (pixel.getBlue(), 0x3D, 2);
        EXPECT_EQ (image.getPixelAt (500, y + 1).getAlpha(), 0);
    }
    EXPECT_EQ (image.getPixelAt (516, 51).getAlpha(), 0); // the rows stop at the plot's right end

    // Under the sustain segment (73 .. 116) the curve is filled at alpha 0.14.
    const auto fill = image.getPixelAt (170, 100);
    EXPECT_EQ (fill.getAlpha(), 36);
    EXPECT_NEAR (fill.getRed(), 0xD4, 8);
    EXPECT_NEAR (fill.getGreen(), 0x2A, 8);

    const auto contains = [&image] (juce::Rectangle<int> area, juce::uint32 argb)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() == argb)
                    return true;
        return false;
    };

    // The sustain line at y 73 is drawn 2 px thick in the opaque curve colour.
    EXPECT_TRUE (contains ({ 150, 71, 40, 4 }, 0xFFD42A2Au));
    // The value line's text, right-aligned in (12, 130, 504, 14).
    EXPECT_TRUE (showsTextIn (image, { 300, 130, 216, 14 }, juce::Colour (0xFF8A93A0u)));
    EXPECT_FALSE (showsTextIn (image, { 0, 0, 528, 130 }, juce::Colour (0xFF8A93A0u)));

    // A hovered handle is drawn larger, ringed in light grey.
    const auto peak = attackPeak();
    graph.mouseMove (makeMouseEvent (graph, { (float) peak.x, (float) peak.y }));
    const auto hovered = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    const auto px = juce::roundToInt (peak.x);
    bool ring = false;
    for (int x = px + 5; x <= px + 8; ++x)
        ring = ring || hovered.getPixelAt (x, 30).getARGB() == 0xFFE8E8E8u;
    EXPECT_TRUE (ring);

    // The title, when shown, is written in its own colour at the top left.
    graph.setShowTitle (true);
    const auto titled = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    bool title = false;
    for (int y = 0; y < 22 && ! title; ++y)
        for (int x = 12; x < 120 && ! title; ++x)
            title = titled.getPixelAt (x, y).getARGB() == 0xFF3DD6C4u;
    EXPECT_TRUE (title);
}

TEST_F (EnvelopeGraphTest, PitchCurveFollowsAmountAndTime)
{
    // With every stage at 0 the amplitude curve keeps to x 14 and to the bottom row up to the
    // release handle at (84, 116); right of x 92 the rows 96 .. 114 show only the pitch curve,
    // which ends at 116 - e^-4 * 86 = 114.4.
    setAllStages (0.0f, 0.0f, 0.0f, 0.0f);
    graph.setShowTitle (false);

    const auto rightmostDrawn = [] (const juce::Image& image)
    {
        int rightmost = -1;
        for (int y = 96; y < 115; ++y)
            for (int x = 92; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    rightmost = juce::jmax (rightmost, x);
        return rightmost;
    };

    // The curve runs L = max (6, (0.5 time + 0.12) * 500) pixels from x 14.
    for (float time : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (time);
        setNormalised ("pitch_amt", 1.0f);
        setNormalised ("pitch_time", time);
        const double length = juce::jmax (6.0, (0.5 * normalised ("pitch_time") + 0.12) * 500.0);
        const auto image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);

        const auto rightmost = rightmostDrawn (image);
        if (14.0 + length < 92.0)
        {
            EXPECT_EQ (rightmost, -1); // 60 px at time 0: it ends under the handles
            continue;
        }
        EXPECT_NEAR (rightmost, 14.0 + length, 1.0);

        // Translucent light grey: alpha 0.6 where the 1.5 px line covers a whole pixel.
        int strongest = 0;
        juce::Colour strongestColour;
        for (int y = 96; y < 115; ++y)
            for (int x = 92; x < rightmost - 2; ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest)
                {
                    strongestColour = image.getPixelAt (x, y);
                    strongest = strongestColour.getAlpha();
                }
        EXPECT_EQ (strongest, 153);
        EXPECT_NEAR (strongestColour.getRed(), 0xE8, 2);
    }

    // At or below a normalised amount of 0.001 there is no pitch curve at all.
    setNormalised ("pitch_time", 1.0f);
    setNormalised ("pitch_amt", 0.0f);
    EXPECT_EQ (rightmostDrawn (graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f)), -1);
}
} // namespace
