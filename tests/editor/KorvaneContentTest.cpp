// Tests of the content page: module pages and their bindings, captions, page controls and the idle timer.
#include "KorvaneContent.h"
#include "FilmstripTestSupport.h"
#include "ModSlotInfo.h"
#include "PageTestSupport.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include "BinaryData.h"

#include <cmath>

namespace
{
using korvane::pagetest::childrenOfType;
using korvane::pagetest::ParameterEventLog;


// The fixture builds the page in the member initialiser after the processor, so the processor
// exists before the page binds to its parameters.
class KorvaneContentTest : public ::testing::Test
{
protected:
    KorvaneContentTest()
    {
        page->setVisible (true);
        // With the page's own timer stopped, the tests below control every tick by calling
        // timerCallback.
        page->stopTimer(); // ticks are driven by hand
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }

    // The first eight knobs in child order are the main knobs, so of the sixteen knobs the last
    // eight are the ones on the module strip.
    std::vector<korvane::FilmstripKnob*> modKnobs()
    {
        auto knobs = childrenOfType<korvane::FilmstripKnob> (*page);
        return { knobs.begin() + 8, knobs.end() };
    }

    // Labels follow the same order as the knobs: eight main labels, then eight for the module
    // strip.
    std::vector<KorvaneContent::ValueLabel*> modLabels()
    {
        auto labels = childrenOfType<KorvaneContent::ValueLabel> (*page);
        return { labels.begin() + 8, labels.end() };
    }

    std::vector<juce::ToggleButton*> toggles() { return childrenOfType<juce::ToggleButton> (*page); }

    // Stacking order: menu, save, preset name, previous and next program, previous and next
    // page, then the ten page buttons.
    std::vector<juce::TextButton*> textButtons() { return childrenOfType<juce::TextButton> (*page); }
    // By the stacking order above: index 2 is the preset name, 3 and 4 the program arrows, 5 and 6
    // the page arrows, and 7 to 16 the page buttons.
    juce::TextButton& presetNameButton() { return *textButtons()[2]; }
    juce::TextButton& prevPageButton() { return *textButtons()[5]; }
    juce::TextButton& nextPageButton() { return *textButtons()[6]; }
    juce::TextButton& pageButton (int k) { return *textButtons()[(size_t) (7 + k)]; }

    /** Gives every module parameter a value of its own, so each slot is told apart. */
    void giveEverySlotItsOwnValues()
    {
        for (int slot = 0; slot < 40; ++slot)
        {
            // Since 7 and 40 share no factor, (slot * 7) % 40 gives each slot a different value,
            // and adding 1 and dividing by 41 keeps it strictly between 0 and 1; slot 3 gives 22 /
            // 41.
            param (modAParamId (slot)).setValueNotifyingHost ((float) ((slot * 7) % 40 + 1) / 41.0f);
            // The same holds for 13: slot 3 gives (39 % 40 + 1) / 41 = 40 / 41, so knobs a and b
            // of a slot differ as well.
            param (modBParamId (slot)).setValueNotifyingHost ((float) ((slot * 13) % 40 + 1) / 41.0f);
            // Slots 0, 3, 6 and so on are switched on; the page test expects toggle j to match
            // slot % 3.
            param (modOnParamId (slot)).setValueNotifyingHost (slot % 3 == 0 ? 1.0f : 0.0f);
        }
    }

    PLKorvaneAudioProcessor processor;
    std::unique_ptr<KorvaneContent> page = std::make_unique<KorvaneContent> (processor);
};

TEST_F (KorvaneContentTest, StartsOnPageZeroWithTheProgramName)
{
    EXPECT_EQ (page->getWidth(), 700);
    EXPECT_EQ (page->getHeight(), 750);
    EXPECT_EQ (page->getCurrentPage(), 0);
    EXPECT_EQ (presetNameButton().getButtonText(), "Init 808");

    EXPECT_EQ (childrenOfType<korvane::FilmstripKnob> (*page).size(), 16u);
    EXPECT_EQ (childrenOfType<KorvaneContent::ValueLabel> (*page).size(), 16u);
    EXPECT_EQ (toggles().size(), 4u);
    EXPECT_EQ (textButtons().size(), 17u);

    // The meter's glow lies under everything and the page indicator on top.
    auto views = childrenOfType<korvane::FilmstripView> (*page);
    // There are two filmstrip views: the meter glow is the first child, the page indicator the
    // last.
    ASSERT_EQ (views.size(), 2u);
    EXPECT_EQ (page->getChildComponent (0), views[0]);
    EXPECT_EQ (views[0]->getBounds(), juce::Rectangle<int> (49, 66, 602, 482));
    EXPECT_EQ (page->getChildComponent (page->getNumChildComponents() - 1), views[1]);
    EXPECT_EQ (views[1]->getBounds(), juce::Rectangle<int> (255, 555, 190, 10));
}

TEST_F (KorvaneContentTest, MainKnobsAndLabelsFollowTheirParameters)
{
    const char* ids[] = { "tune", "fine", "glide", "pitch_amt", "pitch_time", "tone", "click", "level" };
    auto knobs = childrenOfType<korvane::FilmstripKnob> (*page);
    auto labels = childrenOfType<KorvaneContent::ValueLabel> (*page);

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (ids[i]);
        auto& p = param (ids[i]);
        p.setValueNotifyingHost (0.3f);
        // The knob shows the denormalised value right after the change, with no timer tick needed.
        EXPECT_NEAR (knobs[(size_t) i]->getValue(), p.convertFrom0to1 (p.getValue()), 1.0e-4);
        EXPECT_EQ (labels[(size_t) i]->parameter, &p);
    }

    // Label texts are compared only after one page tick.
    page->timerCallback();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (labels[(size_t) i]->getText(), labels[(size_t) i]->getDisplayText()) << ids[i];
}

TEST_F (KorvaneContentTest, EveryPageShowsItsFourSlots)
{
    giveEverySlotItsOwnValues();

    for (int p = 0; p < 10; ++p)
    {
        SCOPED_TRACE ("page " + juce::String (p));
        page->setModPage (p);
        ASSERT_EQ (page->getCurrentPage(), p);

        for (int j = 0; j < 4; ++j)
        {
            const auto slot = 4 * p + j;
            SCOPED_TRACE ("slot " + juce::String (slot));

            for (int side = 0; side < 2; ++side)
            {
                // Knobs come in pairs per slot: index 2 j is side 0 and 2 j + 1 is side 1 of slot
                // 4 p + j.
                const auto k = (size_t) (2 * j + side);
                auto& slotParam = param (modKnobParamId (slot, side));
                EXPECT_NEAR (modKnobs()[k]->getValue(), slotParam.convertFrom0to1 (slotParam.getValue()), 1.0e-4);
                EXPECT_EQ (modLabels()[k]->parameter, &slotParam);
                EXPECT_EQ (modLabels()[k]->getText(), modLabels()[k]->getDisplayText());
            }

            EXPECT_EQ (toggles()[(size_t) j]->getToggleState(), slot % 3 == 0);

            const auto& info = korvane::modSlotInfos[slot];
            // Headers number slots from 1: slot 39 on page 9 shows as "40" followed by its name.
            EXPECT_EQ (page->getSlotHeaderText (j), juce::String (slot + 1) + " " + info.name);
            EXPECT_EQ (page->getKnobCaptionText (2 * j), juce::String (info.labelA));
            EXPECT_EQ (page->getKnobCaptionText (2 * j + 1), juce::String (info.labelB));
        }
    }
}

TEST_F (KorvaneContentTest, FirstAndLastPagesNameTheirSlots)
{
    struct Case
    {
        int page;
        const char* headers[4];
    };

    const Case cases[] = {
        { 0, { "1 DC Filter", "2 High-Pass", "3 Mud Cut", "4 Low-Mid EQ" } },
        { 9, { "37 Final Tilt", "38 Polarity", "39 Clipper", "40 Limiter" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        page->setModPage (c.page);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (page->getSlotHeaderText (j), c.headers[j]);
    }

    page->setModPage (0);
    EXPECT_EQ (page->getKnobCaptionText (0), "Mix");
    EXPECT_EQ (page->getKnobCaptionText (1), "Gain");
}

TEST_F (KorvaneContentTest, PageChangesChangeNoParameter)
{
    giveEverySlotItsOwnValues();
    param ("tune").setValueNotifyingHost (0.8f);
    const auto before = korvane::pagetest::allParameterValues (processor);

    ParameterEventLog log (processor);
    for (int p : { 3, 9, 0, 5, 5, -2, 14 })
        page->setModPage (p);
    for (int k = 0; k < 10; ++k)
        pageButton (k).onClick();
    for (int i = 0; i < 12; ++i)
        nextPageButton().onClick();
    for (int i = 0; i < 12; ++i)
        prevPageButton().onClick();

    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (korvane::pagetest::allParameterValues (processor), before);
}

TEST_F (KorvaneContentTest, PageNumbersAreLimitedAndArrowsWrap)
{
    // Page numbers are clamped, not wrapped: -3 gives page 0 and 12 gives page 9.
    page->setModPage (-3);
    EXPECT_EQ (page->getCurrentPage(), 0);
    page->setModPage (12);
    EXPECT_EQ (page->getCurrentPage(), 9);

    page->setModPage (0);
    // The arrows wrap: back from page 0 goes to 9, and forward from 9 goes to 0.
    prevPageButton().onClick();
    EXPECT_EQ (page->getCurrentPage(), 9);
    nextPageButton().onClick();
    EXPECT_EQ (page->getCurrentPage(), 0);
    nextPageButton().onClick();
    EXPECT_EQ (page->getCurrentPage(), 1);

    for (int k = 0; k < 10; ++k)
    {
        pageButton (k).onClick();
        EXPECT_EQ (page->getCurrentPage(), k);
        EXPECT_EQ (pageButton (k).getBounds(), juce::Rectangle<int> (255 + 19 * k, 549, 19, 22));
    }
}

TEST_F (KorvaneContentTest, ClickingThroughTheIndicatorReachesThePageButton)
{
    // The indicator lies over the buttons but takes no clicks.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (page->getComponentAt (255 + 19 * k + 9, 560), &pageButton (k)) << k;

    // The meter lies under everything: inside its area the controls get the clicks.
    auto knobs = childrenOfType<korvane::FilmstripKnob> (*page);
    // The point 136, 320 lies inside the meter's area 49 to 650 by 66 to 547, yet the knob above
    // it is found.
    EXPECT_EQ (page->getComponentAt (106 + 30, 290 + 30), knobs[0]);
    // Outside every child, the page itself answers.
    EXPECT_EQ (page->getComponentAt (10, 10), page.get());
}

TEST_F (KorvaneContentTest, PageIndicatorShowsTheNearestOfNineDots)
{
    const auto strip = juce::ImageCache::getFromMemory (BinaryData::PageIndicator_LED_png, BinaryData::PageIndicator_LED_pngSize);
    ASSERT_TRUE (strip.isValid());
    auto* indicator = childrenOfType<korvane::FilmstripView> (*page)[1];

    for (int p = 0; p < 10; ++p)
    {
        SCOPED_TRACE (p);
        page->setModPage (p);

        // Nine frames for ten pages: the frame nearest to 8 p / 9.
        const auto expectedFrame = (int) std::floor (8.0 * p / 9.0 + 0.5);
        const auto shown = indicator->createComponentSnapshot (indicator->getLocalBounds(), true, 1.0f);

        int mismatches = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 190; ++x)
            {
                const auto a = shown.getPixelAt (x, y);
                // Frames are stacked in the strip 10 pixels apart, so frame f starts at row 10 f.
                const auto b = strip.getPixelAt (x, 10 * expectedFrame + y);
                // Only red and alpha are compared, each allowing a difference of 2.
                if (std::abs (a.getRed() - b.getRed()) > 2 || std::abs (a.getAlpha() - b.getAlpha()) > 2)
                    ++mismatches;
            }
        EXPECT_EQ (mismatches, 0) << "expected frame " << expectedFrame;
    }
}

TEST_F (KorvaneContentTest, IdleTimerTicksRepaintNothing)
{
    auto* graph = childrenOfType<korvane::EnvelopeGraph> (*page)[0];
    // The graph has its own timer, stopped too so that its ticks are driven by hand.
    graph->stopTimer();

    // Let every poller take in the current state once.
    page->timerCallback();
    graph->timerCallback();

    // Count repaint requests of the page and everything on it.
    std::vector<std::pair<juce::Component*, korvane::test::RepaintCounter*>> counters;
    // A repaint counter is installed as the cached image of every component in the tree, so each
    // repaint request can be counted.
    std::function<void (juce::Component&)> watch = [&] (juce::Component& component)
    {
        auto* counter = new korvane::test::RepaintCounter(); // owned by the component
        component.setCachedComponentImage (counter);
        counters.emplace_back (&component, counter);
        for (auto* child : component.getChildren())
            watch (*child);
    };
    watch (*page);
    for (auto& entry : counters)
        entry.second->count = 0; // installing a counter asks for one repaint

    const auto totalRepaints = [&counters]
    {
        int total = 0;
        for (auto& entry : counters)
            total += entry.second->count;
        return total;
    };

    // Four further ticks with nothing changed must request no repaint anywhere.
    for (int tick = 0; tick < 4; ++tick)
    {
        page->timerCallback();
        graph->timerCallback();
    }
    EXPECT_EQ (totalRepaints(), 0);

    // The same counting sees the repaints of a real change: a louder output and a new value.
    processor.outputPeak.store (0.9f);
    param ("fine").setValueNotifyingHost (0.9f);
    const auto afterParameterChange = totalRepaints(); // the attached knob repaints at once
    page->timerCallback();
    // The tick after the change must add repaints beyond those made by the knob itself.
    EXPECT_GT (totalRepaints(), afterParameterChange);

    for (auto& entry : counters)
    {
        auto* view = dynamic_cast<korvane::FilmstripView*> (entry.first);
        // The meter is the only filmstrip view 602 pixels wide; it must repaint after the louder
        // peak.
        if (view != nullptr && view->getWidth() == 602)
        {
            EXPECT_GT (entry.second->count, 0) << "meter";
        }
    }
}

TEST_F (KorvaneContentTest, TimerKeepsTheProgramNameUpToDate)
{
    processor.setCurrentProgram (5);
    // The program name is read on the timer, so a tick is needed before the button shows it.
    page->timerCallback();
    EXPECT_EQ (presetNameButton().getButtonText(), processor.getProgramName (5));
    EXPECT_NE (presetNameButton().getButtonText(), "Init 808");

    processor.setCurrentProgram (0);
    page->timerCallback();
    EXPECT_EQ (presetNameButton().getButtonText(), "Init 808");
}

TEST_F (KorvaneContentTest, ProgramArrowsStepAndWrap)
{
    auto buttons = textButtons();
    auto& prevProgram = *buttons[3];
    auto& nextProgram = *buttons[4];

    processor.setCurrentProgram (0);
    // Stepping back from program 0 wraps to 249, and stepping forward from 249 returns to 0.
    prevProgram.onClick();
    EXPECT_EQ (processor.getCurrentProgram(), 249);
    nextProgram.onClick();
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    nextProgram.onClick();
    EXPECT_EQ (processor.getCurrentProgram(), 1);
}
} // namespace
