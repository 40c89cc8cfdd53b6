// Tests of MIDI learn on the page: from the menu through a controller and a click to a working mapping.
#include "KorvaneContent.h"
#include "LearnTestSupport.h"
#include "MidiMappingPrinting.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
using korvane::learntest::clickButton;
using korvane::learntest::findButton;
using korvane::learntest::mouseDownAt;
using korvane::learntest::pumpMessagesUntil;
using OverlayPointer = juce::Component::SafePointer<MidiLearnOverlay>;

constexpr int blockSize = 64;

// Centres of some controls of the page, in page coordinates.
const juce::Point<int> toneKnob { 178 + 36, 611 + 33 };
const juce::Point<int> levelKnob { 548 + 35, 612 + 33 };
const juce::Point<int> modKnob5 { 428 + 29, 457 + 27 };
const juce::Point<int> switch2 { 464 + 13, 414 + 12 };
const juce::Point<int> pageButton3 { 255 + 19 * 3 + 9, 560 };

// Each test gets a fresh processor prepared at 48 kHz with blocks of blockSize samples, and a
// visible page built on it. TearDown clears the manager's callback after the page is gone, so no
// callback from the processor's manager outlives the test.
class KorvaneContentMidiLearnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rate and block size are set before prepareToPlay, so the processBlock calls made by
        // sendControllers run on a prepared processor.
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        page = makePage();
    }

    void TearDown() override
    {
        // The page goes first, before the processor's resources are released; the tests below show
        // that destroying a page can clear the manager's onStateChange by itself.
        page.reset();
        processor.midiLearn.onStateChange = nullptr;
        processor.releaseResources();
    }

    // The page is made visible because getComponentAt finds nothing on a hidden component, and
    // clickPageAt relies on it.
    std::unique_ptr<KorvaneContent> makePage()
    {
        auto content = std::make_unique<KorvaneContent> (processor);
        content->setVisible (true);
        return content;
    }

    // The learn manager belongs to the processor, not the page, so it keeps its state and mappings
    // while pages come and go.
    MidiLearnManager& manager() { return processor.midiLearn; }

    /** One block through the processor carrying controller messages. */
    void sendControllers (std::initializer_list<std::array<int, 3>> channelCcValue)
    {
        // A silent two-channel buffer; only the MIDI matters here.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // Each message goes on its own sample in the order given, so {74, 75} reaches the
        // processor as 74 first; a list longer than blockSize would put events past the end of the
        // block.
        int position = 0;
        for (const auto& c : channelCcValue)
            midi.addEvent (juce::MidiMessage::controllerEvent (c[0], c[1], c[2]), position++);
        // processBlock is where the controllers reach the learn manager; the page sees the result
        // only after a manager timer tick.
        processor.processBlock (buffer, midi);
    }

    /** A click on the page where the user clicks: on whatever component lies at the point. */
    void clickPageAt (juce::Point<int> point)
    {
        // getComponentAt returns the topmost child under the point, so while the learn overlay
        // covers the page it receives the click instead of the knob below.
        auto* target = page->getComponentAt (point);
        ASSERT_NE (target, nullptr);
        // The point is turned into the target's own coordinates, because mouseDownAt expects a
        // local point.
        const auto local = target->getLocalPoint (page.get(), point);
        // Buttons are clicked through their button logic; any other component gets a plain
        // mouse-down at the point.
        if (auto* button = dynamic_cast<juce::Button*> (target))
            clickButton (*button);
        else
            mouseDownAt (*target, local);
    }

    // The parameter's value on its 0 to 1 scale, so CC 127 is expected as 1.0 and CC 0 as 0.0.
    float normalisedValue (const juce::String& id) { return processor.apvts.getParameter (id)->getValue(); }

    // The processor is declared before the page, so the page is destroyed first even if a test
    // leaves it set.
    PLKorvaneAudioProcessor processor;
    std::unique_ptr<KorvaneContent> page;
};

TEST_F (KorvaneContentMidiLearnTest, LearnsAControllerForAKnobOfTheShownPage)
{
    // Page button 3 sits at x 255 + 19 * 3 = 312 with width 19; adding 9 puts the click near its
    // middle.
    clickPageAt (pageButton3);
    ASSERT_EQ (page->getCurrentPage(), 3);

    // Menu result 7 starts the learn, as the overlay and status text checked below show.
    page->handleMainMenuResult (7);
    OverlayPointer overlay (page->getMidiLearnOverlay());
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getStatusText(), "Touch a MIDI control to begin");

    // The controller is captured by the audio thread; the state moves at the manager's timer.
    sendControllers ({ { 1, 74, 90 }, { 1, 75, 10 } });
    // Only the audio thread has seen the controller so far; the state stays waitingForCc until the
    // manager's timer runs.
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::waitingForCc);
    // The timer is driven by hand. Of the two controllers sent, the learn keeps CC 74, the first
    // one, as the mapping below shows.
    manager().timerCallback();
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::waitingForControl);
    EXPECT_EQ (overlay->getStatusText(), "Now touch a control in the plugin");
    EXPECT_TRUE (findButton (*overlay, "Cancel")->isVisible());

    // The overlay takes the click meant for the knob; it maps slot 14's knob b (page 3, knob 5).
    EXPECT_EQ (page->getComponentAt (modKnob5), overlay.getComponent());
    clickPageAt (modKnob5);
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::mapped);
    ASSERT_EQ (manager().getMappings().size(), 1u);
    // A mapping reads controller, channel, parameter id; modKnob5 on page 3 is slot 4 * 3 + 5 / 2
    // = 14, and odd knob 5 is its side b.
    EXPECT_EQ (manager().getMappings()[0], (MidiMapping { 74, 1, "mod14_b" }));
    EXPECT_TRUE (findButton (*overlay, "OK")->isVisible());
    EXPECT_FALSE (findButton (*overlay, "Cancel")->isVisible());
    EXPECT_TRUE (overlay->getStatusText().endsWith (" is now mapped to CC 74  (Ch 1)"));

    // OK closes the overlay; the controller now drives the parameter.
    clickButton (*findButton (*overlay, "OK"));
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::idle);
    // The page drops its pointer to the overlay at once, but the overlay object itself is deleted
    // later from the message loop.
    EXPECT_EQ (page->getMidiLearnOverlay(), nullptr);
    // The safe pointer only turns null once queued messages have run, so the deletion is deferred.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return overlay == nullptr; }));

    // A mapped controller reaches the parameter only after a block has been processed and the
    // manager's timer has run.
    sendControllers ({ { 1, 74, 127 } });
    manager().timerCallback();
    EXPECT_EQ (normalisedValue ("mod14_b"), 1.0f);
    sendControllers ({ { 1, 74, 0 } });
    manager().timerCallback();
    EXPECT_EQ (normalisedValue ("mod14_b"), 0.0f);
}

// The status text uses the parameter's display name, "Tone", rather than its id.
TEST_F (KorvaneContentMidiLearnTest, MappedTextNamesTheParameter)
{
    page->startMidiLearn();
    sendControllers ({ { 1, 74, 64 } });
    manager().timerCallback();
    clickPageAt (toneKnob);

    ASSERT_NE (page->getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (page->getMidiLearnOverlay()->getStatusText(), "Tone is now mapped to CC 74  (Ch 1)");
}

TEST_F (KorvaneContentMidiLearnTest, FindsTheParameterOfTheControlUnderAPoint)
{
    struct Case
    {
        int page;
        juce::Point<int> point;
        const char* expected;
    };

    // Each case gives a page, a point and the id expected there; an empty id means no learnable
    // control at that point. Knob k on page p is slot 4 p + k / 2, side a or b by k % 2: page 9,
    // knob 7 gives slot 39, side b. The tune cases mark the edges of its area: x 106 to 168 and y
    // 290 to 348 are inside, x 169 and y 349 are not.
    const Case cases[] = {
        { 3, modKnob5, "mod14_b" },
        { 0, switch2, "mod2_on" },
        { 0, levelKnob, "level" },
        { 7, levelKnob, "level" },
        { 0, { 86 + 264, 90 + 73 }, "" },       // the envelope graph
        { 9, { 66, 457 }, "mod36_a" },          // mod knob 0's top-left corner
        { 9, { 576 + 57, 457 + 53 }, "mod39_b" }, // mod knob 7's bottom-right pixel
        { 9, { 576 + 58, 457 + 20 }, "" },       // just right of it
        { 5, { 612, 414 }, "mod23_on" },
        { 0, { 106, 290 }, "tune" },
        { 0, { 168, 348 }, "tune" },
        { 0, { 169, 300 }, "" },
        { 0, { 106, 349 }, "" },
        { 0, { 212 + 30, 290 + 30 }, "fine" },
        { 0, { 318 + 30, 290 + 30 }, "glide" },
        { 0, { 425 + 30, 290 + 30 }, "pitch_amt" },
        { 0, { 531 + 30, 290 + 30 }, "pitch_time" },
        { 0, toneKnob, "tone" },
        { 0, { 398 + 36, 614 + 34 }, "click" },
        { 0, { 130, 358 }, "" },                 // a main value label
        { 0, { 90, 528 }, "" },                  // a mod value label
        { 0, { 230, 44 }, "" },                  // the menu button
        { 0, { 350, 44 }, "" },                  // the program name
        { 0, pageButton3, "" },
        { 0, { 10, 10 }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.page) + " at " + c.point.toString());
        // The module strips depend on the shown page, so the page is set before each lookup; level
        // on pages 0 and 7 shows the main knobs do not.
        page->setModPage (c.page);
        EXPECT_EQ (page->parameterIdAt (c.point), c.expected);
    }
}

TEST_F (KorvaneContentMidiLearnTest, EnvelopeParametersCanNeverBeLearned)
{
    // Every point of the page: only the eight main knobs and the visible strips are found.
    for (int pageNumber : { 0, 6 })
    {
        page->setModPage (pageNumber);
        std::set<juce::String> found;
        // Every pixel of the 700 by 750 page is queried on two pages, so any control that exposes
        // an envelope parameter would show up in found.
        for (int y = 0; y < 750; ++y)
            for (int x = 0; x < 700; ++x)
                if (auto id = page->parameterIdAt ({ x, y }); id.isNotEmpty())
                    found.insert (id);

        std::set<juce::String> expected { "tune", "fine", "glide", "pitch_amt", "pitch_time", "tone", "click", "level" };
        // On page p the visible strips are slots 4 p to 4 p + 3, for example slots 24 to 27 on
        // page 6, each with its on switch and knobs a and b.
        for (int slot = 4 * pageNumber; slot < 4 * pageNumber + 4; ++slot)
            for (const auto& id : { modOnParamId (slot), modAParamId (slot), modBParamId (slot) })
                expected.insert (id);

        EXPECT_EQ (found, expected) << "page " << pageNumber;
    }

    // Clicks on the graph outside the panel leave the learn waiting.
    page->startMidiLearn();
    sendControllers ({ { 1, 20, 64 } });
    manager().timerCallback();
    for (auto point : { juce::Point<int> (90, 95), juce::Point<int> (100, 200), juce::Point<int> (600, 230),
                        juce::Point<int> (350, 220), juce::Point<int> (545, 120) })
    {
        SCOPED_TRACE (point.toString());
        clickPageAt (point);
        // A click where no control is found neither maps nor cancels; the learn keeps waiting for
        // a control.
        EXPECT_EQ (manager().learnState.load(), MidiLearnManager::waitingForControl);
    }
    EXPECT_TRUE (manager().getMappings().empty());
}

TEST_F (KorvaneContentMidiLearnTest, NewMappingReplacesThoseOfItsControllerAndParameter)
{
    // Three earlier mappings, made the same way: 74/1 -> level, 20/2 -> tone, 5/1 -> click.
    const std::vector<std::pair<std::array<int, 2>, juce::Point<int>>> earlier {
        { { 1, 74 }, levelKnob }, { { 2, 20 }, toneKnob }, { { 1, 5 }, { 398 + 36, 614 + 34 } },
    };
    for (const auto& [pair, point] : earlier)
    {
        page->startMidiLearn();
        sendControllers ({ { pair[0], pair[1], 1 } });
        manager().timerCallback();
        clickPageAt (point);
        // OK ends each learn, so the next startMidiLearn begins again from idle.
        clickButton (*findButton (*page->getMidiLearnOverlay(), "OK"));
    }
    ASSERT_EQ (manager().getMappings().size(), 3u);

    page->startMidiLearn();
    sendControllers ({ { 1, 74, 1 } });
    manager().timerCallback();
    // CC 74 on channel 1 to tone displaces level, which had the same controller, and the channel 2
    // CC 20 mapping, which had the same parameter; click survives and the new mapping comes last.
    clickPageAt (toneKnob);

    const std::vector<MidiMapping> expected { { 5, 1, "click" }, { 74, 1, "tone" } };
    EXPECT_EQ (manager().getMappings(), expected);
}

TEST_F (KorvaneContentMidiLearnTest, ClicksAfterMappingChangeNothingAndOkKeepsTheMapping)
{
    page->startMidiLearn();
    sendControllers ({ { 3, 30, 1 } });
    manager().timerCallback();
    clickPageAt (levelKnob);
    // Once mapped, the overlay ignores further clicks: the second click must not remap CC 30 to
    // tone.
    clickPageAt (toneKnob);

    const std::vector<MidiMapping> expected { { 30, 3, "level" } };
    EXPECT_EQ (manager().getMappings(), expected);
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::mapped);

    clickButton (*findButton (*page->getMidiLearnOverlay(), "OK"));
    EXPECT_EQ (manager().getMappings(), expected);
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::idle);
}

TEST_F (KorvaneContentMidiLearnTest, CancelWhileWaitingRemovesTheOverlay)
{
    page->startMidiLearn();
    sendControllers ({ { 3, 30, 1 } });
    manager().timerCallback();
    // A first mapping is made so the test can check that Cancel leaves earlier mappings untouched.
    clickPageAt (levelKnob);
    clickButton (*findButton (*page->getMidiLearnOverlay(), "OK"));
    const auto mappings = manager().getMappings();

    page->startMidiLearn();
    OverlayPointer overlay (page->getMidiLearnOverlay());
    // The child count is taken while the overlay is attached; Cancel must remove exactly that one
    // child.
    const auto childrenWithOverlay = page->getNumChildComponents();
    clickButton (*findButton (*overlay, "Cancel"));

    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::idle);
    EXPECT_EQ (page->getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (page->getNumChildComponents(), childrenWithOverlay - 1);
    EXPECT_EQ (manager().getMappings(), mappings);
    // With the overlay gone the page's controls take the clicks again.
    EXPECT_NE (dynamic_cast<juce::Slider*> (page->getComponentAt (levelKnob)), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return overlay == nullptr; }));
}

TEST_F (KorvaneContentMidiLearnTest, ClickInsideThePanelDoesNothing)
{
    page->startMidiLearn();
    sendControllers ({ { 1, 74, 1 } });
    manager().timerCallback();

    // The panel (157, 45, 385, 135) lies over the top buttons and the graph.
    for (auto point : { juce::Point<int> (350, 100), juce::Point<int> (300, 44 + 1), juce::Point<int> (160, 170) })
        clickPageAt (point);

    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::waitingForControl);
    EXPECT_TRUE (manager().getMappings().empty());
    // No click reached the page buttons beneath the panel, so the page is unchanged.
    EXPECT_EQ (page->getCurrentPage(), 0);
}

TEST_F (KorvaneContentMidiLearnTest, OverlayOutlivesItsOwnClickThenGoes)
{
    page->startMidiLearn();
    OverlayPointer overlay (page->getMidiLearnOverlay());

    // Inside the button's click: the overlay leaves the page at once but still exists.
    auto* cancel = findButton (*overlay, "Cancel");
    // Calling onClick directly runs the handler as a real click would, with the overlay's own
    // button still on the call stack.
    cancel->onClick();

    // The overlay is detached and hidden during its own click but not deleted, so its button is
    // not destroyed while its handler runs.
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (page->getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (overlay->getParentComponent(), nullptr);
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_FALSE (page->getChildren().contains (overlay.getComponent()));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return overlay == nullptr; }));
}

TEST_F (KorvaneContentMidiLearnTest, OverlayLeftForDeletionSurvivesThePageClosing)
{
    page->startMidiLearn();
    OverlayPointer overlay (page->getMidiLearnOverlay());
    findButton (*overlay, "Cancel")->onClick();

    // The page is destroyed before the deferred deletion runs; the overlay is still deleted
    // afterwards.
    page.reset();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return overlay == nullptr; }));
}

TEST_F (KorvaneContentMidiLearnTest, StartingAgainReplacesTheOverlayAndRestarts)
{
    page->startMidiLearn();
    OverlayPointer first (page->getMidiLearnOverlay());
    sendControllers ({ { 1, 74, 1 } });
    manager().timerCallback();
    ASSERT_EQ (manager().learnState.load(), MidiLearnManager::waitingForControl);

    // A second start while waiting for a control throws the pending controller away.
    page->startMidiLearn();

    // Unlike Cancel, restarting deletes the old overlay straight away: the safe pointer is null
    // without pumping any messages.
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (page->getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::waitingForCc);
    EXPECT_EQ (manager().pendingCc, -1);
    // Exactly one overlay remains among the page's children after the restart.
    int overlays = 0;
    for (auto* child : page->getChildren())
        overlays += dynamic_cast<MidiLearnOverlay*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (overlays, 1);
}

TEST_F (KorvaneContentMidiLearnTest, ClosingTheEditorLeavesTheLearnRunning)
{
    // An earlier mapping: 20/2 -> level.
    page->startMidiLearn();
    // The mapping made here is used after the editor closes, to show that mappings survive it.
    sendControllers ({ { 2, 20, 1 } });
    manager().timerCallback();
    clickPageAt (levelKnob);
    clickButton (*findButton (*page->getMidiLearnOverlay(), "OK"));
    page.reset();

    // The editor holds the content page as one of its children; the loop finds it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    KorvaneContent* content = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* c = dynamic_cast<KorvaneContent*> (child))
            content = c;
    ASSERT_NE (content, nullptr);

    content->handleMainMenuResult (7);
    ASSERT_TRUE (manager().onStateChange != nullptr);
    // Destroying the editor destroys its page, which clears the manager's callback.
    editor.reset();

    // Nothing refers to the closed page any more; the learn goes on without it.
    EXPECT_TRUE (manager().onStateChange == nullptr);
    // The learn state belongs to the processor and stays waitingForCc with no page attached.
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::waitingForCc);

    sendControllers ({ { 1, 74, 1 } });
    manager().timerCallback();
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::waitingForControl);
    EXPECT_EQ (manager().pendingCc, 74);
    EXPECT_EQ (manager().pendingChannel, 1);

    // Mapped controllers keep working.
    sendControllers ({ { 2, 20, 127 } });
    manager().timerCallback();
    EXPECT_EQ (normalisedValue ("level"), 1.0f);

    // The next learn starts afresh.
    page = makePage();
    // Starting from a new page resets the learn: pending CC 74 is dropped and pendingCc returns to
    // -1.
    page->handleMainMenuResult (7);
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::waitingForCc);
    EXPECT_EQ (manager().pendingCc, -1);
    EXPECT_EQ (page->getMidiLearnOverlay()->getStatusText(), "Touch a MIDI control to begin");
}

TEST_F (KorvaneContentMidiLearnTest, ClosingOnePageKeepsAnotherPagesCallback)
{
    auto other = makePage();
    page->startMidiLearn();
    // The second start leaves the other page's overlay as the one the manager calls back.
    other->startMidiLearn();

    // The first page's overlay no longer hears the manager; closing it leaves the other's in place.
    page.reset();
    // Destroying the first page leaves the manager's callback in place, because it belongs to the
    // other page.
    ASSERT_TRUE (manager().onStateChange != nullptr);

    sendControllers ({ { 1, 74, 1 } });
    manager().timerCallback();
    // The surviving page's overlay still follows the manager to the next state.
    EXPECT_EQ (other->getMidiLearnOverlay()->getStatusText(), "Now touch a control in the plugin");
    EXPECT_TRUE (findButton (*other->getMidiLearnOverlay(), "Cancel")->isVisible());

    other.reset();
    // Once the last page listening to the manager is gone, its callback is cleared.
    EXPECT_TRUE (manager().onStateChange == nullptr);
}
} // namespace
