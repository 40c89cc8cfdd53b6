// Tests of the page's menus and button actions: items, ids, ticks, and what each choice does.
#include "LearnTestSupport.h"
#include "FactoryPresets.h"
#include "KorvaneContent.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using korvane::learntest::clickButton;

// Tests the page's main and preset menus and its buttons. rowsOf flattens a menu's top-level items
// into MenuRow values for comparison. The fixture builds a visible page for each test and offers
// helpers: clicking whichever button lies under a point, reading the program name button, setting
// a parameter in plain units, and creating a MIDI mapping by stepping the learn manager through
// its states. Most tests call the page's result handlers directly with item ids; a few open real
// menus and dismiss them.
struct MenuRow
{
    bool separator;
    int id;
    juce::String text;
    bool enabled;
    bool ticked;
};

// The iterator visits only the top level; a submenu appears as one item carrying its subMenu.
std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.isSeparator, item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    return rows;
}

class KorvaneContentMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = std::make_unique<KorvaneContent> (processor);
        page->setVisible (true);
    }

    void TearDown() override
    {
        page.reset();
        // Clears any callback a test left on the learn manager, such as a lambda capturing a
        // test's local variables, after the page is gone.
        processor.midiLearn.onStateChange = nullptr;
    }

    /** The button of the page whose area holds this point; clicks it as the framework does. */
    void clickAt (int x, int y)
    {
        // getComponentAt returns the topmost child under the point; anything that is not a button
        // fails the test and reports the coordinates.
        auto* button = dynamic_cast<juce::Button*> (page->getComponentAt (x, y));
        ASSERT_NE (button, nullptr) << x << ", " << y;
        clickButton (*button);
    }

    juce::String presetNameShown()
    {
        // The point 350,45 lies inside the program name button, which spans x 289 to 417 and y 32
        // to 58.
        auto* button = dynamic_cast<juce::TextButton*> (page->getComponentAt (350, 45));
        return button != nullptr ? button->getButtonText() : juce::String ("<no button>");
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // The plain value is converted to the 0 to 1 range before being set, with listeners
        // notified.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Drives learning step by step: start, feed one CC event, run the timer callback once as the
    // manager's own timer would, assign the pending control, and then cancel, so the manager is
    // left idle.
    void addMapping (int channel, int cc, const juce::String& paramId)
    {
        auto& manager = processor.midiLearn;
        manager.startLearn();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 1), 0);
        manager.processMidi (midi);
        manager.timerCallback();
        manager.assignPendingTo (paramId);
        manager.cancelLearn();
    }

    bool allParametersAtDefault()
    {
        // Compares normalised values exactly; parameters that are not ranged are skipped.
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getValue() != ranged->getDefaultValue())
                    return false;
        return true;
    }

    PLKorvaneAudioProcessor processor;
    std::unique_ptr<KorvaneContent> page;

    // Centres of the page's click areas.
    static constexpr int prevProgramX = 435, programArrowY = 45, nextProgramX = 462;
    // The page arrows start at 605 and 627 and are 20 wide, giving centres 615 and 637; 409 is 401
    // + 17/2, rounded down.
    static constexpr int prevPageX = 615, pageArrowY = 409, nextPageX = 637;
};

TEST_F (KorvaneContentMenusTest, MainMenuListsItsItemsInOrder)
{
    // Ids do not follow display order: Manual (4) and Help (5) come after ids 6 to 8, and the
    // version line, 99, is disabled.
    const std::vector<MenuRow> expected {
        { false, 1, "Reset", true, false },
        { true, 0, "", true, false },
        { false, 2, "Save Preset", true, false },
        { false, 3, "Load Preset", true, false },
        { true, 0, "", true, false },
        { false, 6, "Clone from Sample...", true, false },
        { true, 0, "", true, false },
        { false, 7, "MIDI Learn", true, false },
        { false, 8, "Clear All MIDI Mappings", true, false },
        { true, 0, "", true, false },
        { false, 4, "Manual", true, false },
        { false, 5, "Help", true, false },
        { true, 0, "", true, false },
        { false, 99, "Version 1.1.3", false, false },
    };

    const auto rows = rowsOf (page->createMainMenu());
    ASSERT_EQ (rows.size(), expected.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE ("position " + juce::String ((int) i + 1));
        EXPECT_EQ (rows[i].separator, expected[i].separator);
        // Separators are compared only on the separator flag.
        if (expected[i].separator)
            continue;
        EXPECT_EQ (rows[i].id, expected[i].id);
        EXPECT_EQ (rows[i].text, expected[i].text);
        EXPECT_EQ (rows[i].enabled, expected[i].enabled);
        EXPECT_EQ (rows[i].ticked, expected[i].ticked);
    }
}

TEST_F (KorvaneContentMenusTest, WebPagesHaveTheirAddresses)
{
    EXPECT_STREQ (KorvaneContent::manualUrl, "https://www.pellucor.com/korvane/manual");
    EXPECT_STREQ (KorvaneContent::helpUrl, "https://www.pellucor.com/korvane/help");
    // Both address constants must parse as well-formed URLs.
    EXPECT_TRUE (juce::URL (KorvaneContent::manualUrl).isWellFormed());
    EXPECT_TRUE (juce::URL (KorvaneContent::helpUrl).isWellFormed());
}

TEST_F (KorvaneContentMenusTest, PresetMenuHoldsTenCategoriesOfTwentyFivePrograms)
{
    const char* categories[] = { "Essentials", "Trap", "Punch", "Sub Bass", "Growl",
                                 "Distorted", "Knock", "Lo-Fi", "Boom", "Classic" };
    // Program 30 falls in category 1 (30 / 25) at position 5 (30 % 25), the sixth "Trap" item.
    processor.setCurrentProgram (30);
    ASSERT_EQ (processor.currentProgram, 30);

    const auto menu = page->createPresetMenu();
    const auto& presets = getFactoryPresets();

    int category = 0;
    // The category count advances with each top-level item.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++category)
    {
        const auto& item = it.getItem();
        SCOPED_TRACE (item.text);
        ASSERT_LT (category, 10);
        EXPECT_EQ (item.text, categories[category]);
        EXPECT_TRUE (item.isEnabled);
        // Program 30 is the sixth of "Trap".
        EXPECT_EQ (item.isTicked, category == 1);
        ASSERT_NE (item.subMenu, nullptr);

        // Item ids are index + 1, so program 0 has id 1, and 0 remains free to mean a dismissed
        // menu.
        int index = 25 * category;
        for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next(); ++index)
        {
            const auto& program = sub.getItem();
            EXPECT_EQ (program.itemID, index + 1);
            EXPECT_EQ (program.text, presets[(size_t) index].name);
            EXPECT_TRUE (program.isEnabled);
            EXPECT_EQ (program.isTicked, index == 30) << index;
        }
        // Confirms that each submenu holds exactly 25 programs.
        EXPECT_EQ (index, 25 * category + 25);
    }
    EXPECT_EQ (category, 10);
}

TEST_F (KorvaneContentMenusTest, PresetMenuTicksFollowTheProgramWhenItOpens)
{
    // 24 and 25 lie on either side of the first category boundary, and 249 is the last program.
    const int programs[] = { 0, 24, 25, 249 };
    for (auto program : programs)
    {
        SCOPED_TRACE (program);
        processor.setCurrentProgram (program);

        int tickedItems = 0, tickedMenus = 0, tickedId = -1, tickedMenu = -1, category = 0;
        const auto menu = page->createPresetMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++category)
        {
            if (it.getItem().isTicked)
            {
                ++tickedMenus;
                tickedMenu = category;
            }
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
            {
                if (sub.getItem().isTicked)
                {
                    ++tickedItems;
                    tickedId = sub.getItem().itemID;
                }
            }
        }

        EXPECT_EQ (tickedItems, 1);
        EXPECT_EQ (tickedMenus, 1);
        EXPECT_EQ (tickedId, program + 1);
        // The ticked category is program / 25: for example, 249 gives category 9.
        EXPECT_EQ (tickedMenu, program / 25);
    }
}

TEST_F (KorvaneContentMenusTest, PresetMenuChoiceSelectsTheProgram)
{
    struct Case
    {
        int result, expectedProgram;
    };
    // 51 is the first item of "Punch"; 0 means dismissed; 251 names no program.
    const Case cases[] = { { 51, 50 }, { 1, 0 }, { 250, 249 }, { 0, 249 }, { 251, 249 }, { -3, 249 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        // The cases run in order on one processor, so each ignored result keeps the previous
        // program: 249, set by result 250.
        page->handlePresetMenuResult (c.result);
        EXPECT_EQ (processor.currentProgram, c.expectedProgram);
    }
}

TEST_F (KorvaneContentMenusTest, ProgramArrowsWrapAround)
{
    struct Case
    {
        int start, x, expected;
    };
    // 249 next wraps to 0, 0 previous wraps to 249, and 24 next to 25 crosses into the second
    // category.
    const Case cases[] = {
        { 249, nextProgramX, 0 },
        { 0, prevProgramX, 249 },
        { 17, prevProgramX, 16 },
        { 17, nextProgramX, 18 },
        { 24, nextProgramX, 25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + (c.x == nextProgramX ? " next" : " previous"));
        processor.setCurrentProgram (c.start);
        clickAt (c.x, programArrowY);
        EXPECT_EQ (processor.currentProgram, c.expected);

        // The name button is refreshed on a timer tick, so the tick is run by hand before reading
        // it.
        page->timerCallback();
        EXPECT_EQ (presetNameShown(), getFactoryPresets()[(size_t) c.expected].name);
    }
}

TEST_F (KorvaneContentMenusTest, PageArrowsAndButtonsChooseTheModulePage)
{
    struct Case
    {
        int start, x, y, expected;
    };
    // There are ten pages, so 0 previous wraps to 9 and 9 next wraps to 0; the button cases click
    // at x 255 + 19k + 9, the middle of button k.
    const Case cases[] = {
        { 0, prevPageX, pageArrowY, 9 },
        { 9, nextPageX, pageArrowY, 0 },
        { 4, nextPageX, pageArrowY, 5 },
        { 5, prevPageX, pageArrowY, 4 },
        // Page button k lies at x 255 + 19 k; the page indicator over it lets the click through.
        { 0, 255 + 19 * 7 + 9, 560, 7 },
        { 3, 255 + 19 * 0 + 9, 560, 0 },
        { 0, 255 + 19 * 9 + 9, 551, 9 },
        { 6, 255 + 19 * 6 + 9, 560, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " -> " + juce::String (c.expected));
        page->setModPage (c.start);
        clickAt (c.x, c.y);
        // 4 × page + 1 is the first slot number on that page; for example, page 7 begins with slot
        // 29.
        EXPECT_EQ (page->getCurrentPage(), c.expected);
        // The first strip now shows the first slot of that page, numbered from 1.
        EXPECT_TRUE (page->getSlotHeaderText (0).startsWith (juce::String (4 * c.expected + 1) + " "));
    }
}

TEST_F (KorvaneContentMenusTest, ResetReturnsToInitAndKeepsMappings)
{
    processor.setCurrentProgram (17);
    setPlain ("tune", 7.0f);
    setPlain ("decay", 1234.0f);
    setPlain ("mod20_on", 1.0f);
    addMapping (1, 74, "tone");
    page->timerCallback();
    // The name must differ before Reset, so that the later check shows a real change back to the
    // init program's name.
    ASSERT_NE (presetNameShown(), "Init 808");

    // Id 1 is the Reset item.
    page->handleMainMenuResult (1);

    EXPECT_EQ (processor.currentProgram, 0);
    EXPECT_TRUE (allParametersAtDefault());
    ASSERT_EQ (processor.midiLearn.getMappings().size(), 1u);
    // The single mapping made before Reset survives, with its parameter id unchanged.
    EXPECT_EQ (processor.midiLearn.getMappings()[0].paramId, "tone");

    page->timerCallback();
    EXPECT_EQ (presetNameShown(), "Init 808");
}

TEST_F (KorvaneContentMenusTest, ClearAllMappingsLeavesTheLearnRunning)
{
    addMapping (1, 74, "tone");
    addMapping (2, 20, "level");
    // Learning is restarted, so the manager is waiting for a CC when Clear is chosen.
    processor.midiLearn.startLearn();

    int stateChanges = 0;
    processor.midiLearn.onStateChange = [&] { ++stateChanges; };
    page->handleMainMenuResult (8);
    processor.midiLearn.onStateChange = nullptr;

    EXPECT_TRUE (processor.midiLearn.getMappings().empty());
    // The saved mappings node stays present in the state tree, but holds no children.
    const auto saved = processor.apvts.state.getChildWithName ("MIDI_MAPPINGS");
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ (saved.getNumChildren(), 0);
    EXPECT_EQ (processor.midiLearn.learnState.load(), MidiLearnManager::waitingForCc);
    // Clearing raised no state-change callback, and no overlay appeared.
    EXPECT_EQ (stateChanges, 0);
    EXPECT_EQ (page->getMidiLearnOverlay(), nullptr);
}

TEST_F (KorvaneContentMenusTest, DismissedAndUnknownChoicesDoNothing)
{
    processor.setCurrentProgram (42);
    setPlain ("tune", 5.0f);
    addMapping (3, 11, "click");
    const auto tuneBefore = processor.apvts.getParameter ("tune")->getValue();

    // 99 is the greyed-out version line; the others name no item.
    for (int result : { 0, 99, 9, 42, -1 })
    {
        SCOPED_TRACE (result);
        // Each result must leave the program, parameter, mapping, learn state, overlay and chooser
        // untouched.
        page->handleMainMenuResult (result);
        EXPECT_EQ (processor.currentProgram, 42);
        EXPECT_EQ (processor.apvts.getParameter ("tune")->getValue(), tuneBefore);
        EXPECT_EQ (processor.midiLearn.getMappings().size(), 1u);
        EXPECT_EQ (processor.midiLearn.learnState.load(), MidiLearnManager::idle);
        EXPECT_EQ (page->getMidiLearnOverlay(), nullptr);
        EXPECT_EQ (page->getFileChooser(), nullptr);
    }
}

TEST_F (KorvaneContentMenusTest, MenuButtonsOpenMenusThatCanBeDismissed)
{
    processor.setCurrentProgram (33);
    const korvane::learntest::FocusedTestWindow focus; // no menu closes itself before it is dismissed
    ASSERT_TRUE (focus.isInFront());

    // The menu button, then the program name.
    for (auto point : { juce::Point<int> (221 + 14, 32 + 13), juce::Point<int> (289 + 64, 32 + 13) })
    {
        SCOPED_TRACE (point.toString());
        clickAt (point.x, point.y);
        // A true return shows that the click really opened a menu.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        // Delivers the dismissal, whose result must change nothing.
        korvane::learntest::deliverPostedMessages();

        EXPECT_EQ (processor.currentProgram, 33);
        EXPECT_EQ (page->getMidiLearnOverlay(), nullptr);
        EXPECT_EQ (page->getFileChooser(), nullptr);
    }
}

TEST_F (KorvaneContentMenusTest, ClosingThePageWithAnOpenMenuIsSafe)
{
    processor.setCurrentProgram (33);
    // Opens the preset menu and then destroys the page while the menu is still open.
    clickAt (289 + 64, 32 + 13);
    page.reset();

    // The menu is dismissed after the page is gone; the unchanged program shows that the dismissal
    // changed nothing.
    juce::PopupMenu::dismissAllActiveMenus();
    korvane::learntest::deliverPostedMessages();
    EXPECT_EQ (processor.currentProgram, 33);
}

TEST_F (KorvaneContentMenusTest, MidiLearnItemLaysTheOverlayOverThePage)
{
    page->handleMainMenuResult (7);

    auto* overlay = page->getMidiLearnOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (processor.midiLearn.learnState.load(), MidiLearnManager::waitingForCc);
    // The overlay covers the whole 700 by 750 page, the same size as the image the layout test
    // paints.
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, 700, 750));
    // The overlay is the last child, so it is stacked above every other child.
    EXPECT_EQ (page->getChildComponent (page->getNumChildComponents() - 1), overlay);
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getStatusText(), "Touch a MIDI control to begin");
}
} // namespace
