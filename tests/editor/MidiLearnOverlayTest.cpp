// Tests of the MIDI-learn overlay on its own: panel geometry, texts, buttons and the choosing click.
#include "LearnTestSupport.h"
#include "MidiLearnOverlay.h"
#include "PLKorvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using korvane::learntest::clickButton;
using korvane::learntest::findButton;
using korvane::learntest::mouseDownAt;

// Each test gets a fresh processor whose midiLearn manager drives the overlay, plus a record of
// every point the overlay asked about.
class MidiLearnOverlayTest : public ::testing::Test
{
protected:
    MidiLearnManager& manager() { return processor.midiLearn; }

    /** An overlay of the page's size whose lookup answers from a fixed table of points. */
    std::unique_ptr<MidiLearnOverlay> makeOverlay (bool withNames = true)
    {
        // The lookup adds each point it is asked about to lookedUp and reports "tone" only at
        // knobPoint; every other point yields an empty id, which the tests treat as a spot without
        // a control.
        auto idAt = [this] (juce::Point<int> p) -> juce::String
        {
            lookedUp.add (p);
            return p == knobPoint ? juce::String ("tone") : juce::String();
        };

        // Without names, nameOf stays an empty std::function, and the status text then shows the
        // raw id, as MappedTextShowsTheIdWithoutANameFunction checks.
        std::function<juce::String (const juce::String&)> nameOf;
        if (withNames)
            nameOf = [] (const juce::String& id) { return id == "tone" ? juce::String ("Tone") : id; };

        auto overlay = std::make_unique<MidiLearnOverlay> (manager(), idAt, nameOf);
        overlay->setBounds (0, 0, 700, 750);
        return overlay;
    }

    /** Starts a learn and lets the manager take over controller 74 on channel 1. */
    void captureController (int channel = 1, int cc = 74)
    {
        // The controller is fed through processMidi, and timerCallback is then called directly
        // instead of waiting for a running timer; only after both must the manager be waiting for
        // a control.
        manager().startLearn();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 100), 0);
        manager().processMidi (midi);
        manager().timerCallback();
        ASSERT_EQ (manager().learnState.load(), MidiLearnManager::waitingForControl);
    }

    PLKorvaneAudioProcessor processor;
    // At the default 700 x 750 size the panel's rows end at 179, so this point lies below the
    // panel and a click here goes to the lookup.
    const juce::Point<int> knobPoint { 200, 640 };
    juce::Array<juce::Point<int>> lookedUp;
};

TEST_F (MidiLearnOverlayTest, PanelAndButtonGeometryFollowTheSize)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> panel, button;
    };

    // Panel: width 0.55 W limited to 360..640, height 0.18 H limited to 120..200, centred, top
    // at 0.06 H; button 110 x 30, centred, its top 44 above the panel's bottom.
    const Case cases[] = {
        { 700, 750, { 157, 45, 385, 135 }, { 294, 136, 110, 30 } },
        { 600, 400, { 120, 24, 360, 120 }, { 245, 100, 110, 30 } },
        { 1400, 1500, { 380, 90, 640, 200 }, { 645, 246, 110, 30 } },
        { 1000, 1000, { 225, 60, 550, 180 }, { 445, 196, 110, 30 } },
    };

    // Worked case for 700 x 750: the panel is 0.55 x 700 = 385 wide and 0.18 x 750 = 135 high, its
    // left is (700 - 385) / 2 = 157.5, taken as 157, and its top is 0.06 x 750 = 45; the button's
    // left is 157 + (385 - 110) / 2 = 294.5, taken as 294, so it is centred in the panel, and its
    // top is 45 + 135 - 44 = 136.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        captureController();
        auto overlay = makeOverlay();
        overlay->setSize (c.width, c.height);

        EXPECT_EQ (overlay->getPanelBounds(), c.panel);
        EXPECT_EQ (findButton (*overlay, "Cancel")->getBounds(), c.button);
        EXPECT_EQ (findButton (*overlay, "OK")->getBounds(), c.button);
    }
}

TEST_F (MidiLearnOverlayTest, TextAndButtonFollowTheLearnState)
{
    auto overlay = makeOverlay();

    manager().startLearn();
    overlay->refresh();
    EXPECT_EQ (overlay->getStatusText(), "Touch a MIDI control to begin");
    EXPECT_TRUE (findButton (*overlay, "Cancel")->isVisible());
    EXPECT_FALSE (findButton (*overlay, "OK")->isVisible());

    captureController (1, 74);
    overlay->refresh();
    EXPECT_EQ (overlay->getStatusText(), "Now touch a control in the plugin");
    EXPECT_TRUE (findButton (*overlay, "Cancel")->isVisible());
    EXPECT_FALSE (findButton (*overlay, "OK")->isVisible());

    manager().assignPendingTo ("tone");
    overlay->refresh();
    // The text takes the name "Tone" from nameOf and the captured CC 74 on channel 1, with two
    // spaces before the channel.
    EXPECT_EQ (overlay->getStatusText(), "Tone is now mapped to CC 74  (Ch 1)");
    EXPECT_FALSE (findButton (*overlay, "Cancel")->isVisible());
    EXPECT_TRUE (findButton (*overlay, "OK")->isVisible());

    manager().cancelLearn();
    overlay->refresh();
    EXPECT_EQ (overlay->getStatusText(), "");
    EXPECT_FALSE (findButton (*overlay, "Cancel")->isVisible());
    EXPECT_FALSE (findButton (*overlay, "OK")->isVisible());
}

TEST_F (MidiLearnOverlayTest, MappedTextShowsTheIdWithoutANameFunction)
{
    // Channel 16 and CC 127 are the highest MIDI channel and controller number, and they must
    // appear unchanged in the text.
    captureController (16, 127);
    auto overlay = makeOverlay (false);
    manager().assignPendingTo ("mod39_b");
    EXPECT_EQ (overlay->getStatusText(), "mod39_b is now mapped to CC 127  (Ch 16)");
}

TEST_F (MidiLearnOverlayTest, ButtonsAreWhiteWithBlackText)
{
    auto overlay = makeOverlay();
    for (auto* text : { "OK", "Cancel" })
    {
        SCOPED_TRACE (text);
        auto* button = findButton (*overlay, text);
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xFFFFFFFF));
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOnId), juce::Colour (0xFF000000));
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), juce::Colour (0xFF000000));
    }
}

TEST_F (MidiLearnOverlayTest, ClickOutsideThePanelMapsTheControlUnderIt)
{
    captureController (1, 74);
    auto overlay = makeOverlay();

    // knobPoint lies outside the panel, so the overlay asks the lookup once, gets "tone", and maps
    // the waiting CC 74 on channel 1 to it.
    mouseDownAt (*overlay, knobPoint);

    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::mapped);
    ASSERT_EQ (manager().getMappings().size(), 1u);
    EXPECT_EQ (manager().getMappings()[0].cc, 74);
    EXPECT_EQ (manager().getMappings()[0].channel, 1);
    EXPECT_EQ (manager().getMappings()[0].paramId, "tone");
    ASSERT_EQ (lookedUp.size(), 1);
    EXPECT_EQ (lookedUp[0], knobPoint);
}

TEST_F (MidiLearnOverlayTest, ClicksThatFindNoControlKeepWaiting)
{
    captureController();
    auto overlay = makeOverlay();

    // Inside the panel (corners included, the far edges excluded), and a spot without control.
    const juce::Point<int> points[] = { { 157, 45 }, { 541, 179 }, { 350, 100 }, { 10, 10 } };
    for (auto p : points)
        mouseDownAt (*overlay, p);

    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::waitingForControl);
    EXPECT_TRUE (manager().getMappings().empty());
    // Only the spot outside the panel was looked up.
    ASSERT_EQ (lookedUp.size(), 1);
    EXPECT_EQ (lookedUp[0], juce::Point<int> (10, 10));

    // Just outside the panel's right and bottom edges the lookup is asked.
    mouseDownAt (*overlay, { 542, 100 });
    mouseDownAt (*overlay, { 300, 180 });
    // Two more lookups are made: column 542 and row 180 are the first ones past the panel.
    EXPECT_EQ (lookedUp.size(), 3);
}

TEST_F (MidiLearnOverlayTest, ClicksOutsideWaitingForControlDoNothing)
{
    auto overlay = makeOverlay();

    manager().startLearn();
    mouseDownAt (*overlay, knobPoint);
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::waitingForCc);

    captureController (2, 20);
    manager().assignPendingTo ("level");
    mouseDownAt (*overlay, knobPoint);
    EXPECT_EQ (manager().learnState.load(), MidiLearnManager::mapped);
    ASSERT_EQ (manager().getMappings().size(), 1u);
    EXPECT_EQ (manager().getMappings()[0].paramId, "level");

    manager().cancelLearn();
    mouseDownAt (*overlay, knobPoint);
    EXPECT_EQ (manager().getMappings().size(), 1u);
    // None of the states here, waiting for a controller, mapped or idle, asked the lookup at all.
    EXPECT_TRUE (lookedUp.isEmpty());
}

TEST_F (MidiLearnOverlayTest, OkAndCancelBothEndTheLearnAndKeepTheMappings)
{
    for (auto* text : { "OK", "Cancel" })
    {
        SCOPED_TRACE (text);
        captureController (3, 11);
        auto overlay = makeOverlay();
        if (juce::String (text) == "OK")
        {
            mouseDownAt (*overlay, knobPoint);
            overlay->refresh();
        }

        int stateChanges = 0;
        // onStateChange is cleared right after the click, as the lambda holds a reference to
        // stateChanges, which ends with this pass of the loop.
        manager().onStateChange = [&] { ++stateChanges; };
        clickButton (*findButton (*overlay, text));
        manager().onStateChange = nullptr;

        EXPECT_EQ (manager().learnState.load(), MidiLearnManager::idle);
        EXPECT_EQ (stateChanges, 1);
        // The Cancel pass makes no new mapping: the single mapping counted is the one the OK pass
        // made, kept because the fixture's processor lives through both passes.
        EXPECT_EQ (manager().getMappings().size(), 1u);
    }
}

TEST_F (MidiLearnOverlayTest, TakesEveryClickOfTheAreaItCovers)
{
    juce::Component page;
    page.setSize (700, 750);
    page.setVisible (true);
    juce::TextButton below;
    below.setBounds (200, 600, 100, 100);
    page.addAndMakeVisible (below);

    auto overlay = makeOverlay();
    // Added after below, the overlay is on top, so it is found both over the button at (250, 650)
    // and over the panel at (350, 100), away from the overlay's buttons.
    page.addAndMakeVisible (*overlay);

    EXPECT_EQ (page.getComponentAt (250, 650), overlay.get());
    EXPECT_EQ (page.getComponentAt (350, 100), overlay.get());
}

TEST_F (MidiLearnOverlayTest, PaintsShadePanelAndText)
{
    captureController();
    auto overlay = makeOverlay();
    const auto image = overlay->createComponentSnapshot (overlay->getLocalBounds(), true, 1.0f);

    // Black at alpha 0xB8 over nothing, away from the panel.
    const auto shade = image.getPixelAt (20, 400);
    EXPECT_EQ (shade.getAlpha(), 0xB8);
    EXPECT_EQ (shade.getRed(), 0);

    // The panel's fill, between the text and the button.
    const auto panel = image.getPixelAt (170, 170);
    EXPECT_EQ (panel.getAlpha(), 0xFF);
    EXPECT_EQ (panel.getRed(), 0x1C);

    // Some white text inside the text area (181, 61, 337, 59), none outside the panel.
    bool foundText = false;
    // The text area is the panel (157, 45, 385, 135) inset by 24 at the sides and 16 at the top,
    // ending 16 rows above the button's top at 136; the search stops at the first pixel whose red
    // exceeds 0x80, which the panel fill, red 0x1C, never does.
    for (int y = 61; y < 120 && ! foundText; ++y)
        for (int x = 181; x < 518 && ! foundText; ++x)
            foundText = image.getPixelAt (x, y).getRed() > 0x80;
    EXPECT_TRUE (foundText);
}
} // namespace
