// Tests of the content page's fixed layout: every child's place, stacking, cursor and look, and the painted captions.
#include "KorvaneContent.h"
#include "LearnTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks the content page's fixed layout against a hand-written table of its children.
// expectedChildren lists each child from bottom to top, and isKind maps each Kind to the class
// that child must have. The fixture builds a visible page with its timer stopped. The tests then
// compare child i with row i, check the text buttons' texts, paint the page into an image to
// inspect the caption strips, and open both menus to read their colours. Because rows are matched
// by index, the table must follow the exact order in which the page stacks its children.
enum class Kind { meter, graph, knob, label, toggle, textButton, indicator };
// Rows marked flat must all share one FlatLNF instance, and plain rows must not use a FlatLNF at
// all.
enum class Look { plain, flat };

// One expected child; name only labels the trace output and plays no part in matching.
struct Expected
{
    const char* name;
    Kind kind;
    juce::Rectangle<int> bounds;
    juce::MouseCursor::StandardCursorType cursor;
    Look look;
};

/** The page's children from bottom to top, with the places and looks the page is drawn for. */
std::vector<Expected> expectedChildren()
{
    using C = juce::MouseCursor;
    std::vector<Expected> rows;

    // The meter comes first, so it is the bottom-most child, and the envelope graph lies inside
    // its area, stacked above it.
    rows.push_back ({ "meter", Kind::meter, { 49, 66, 602, 482 }, C::NormalCursor, Look::plain });
    rows.push_back ({ "envelope", Kind::graph, { 86, 90, 528, 146 }, C::NormalCursor, Look::plain });

    // Five knobs form a row at y 290 and three sit lower, near y 611 to 614; neighbouring sizes
    // differ by a pixel, so each rectangle is listed exactly.
    const juce::Rectangle<int> mainKnobs[] = { { 106, 290, 63, 59 }, { 212, 290, 63, 58 }, { 318, 290, 63, 59 },
                                               { 425, 290, 63, 58 }, { 531, 290, 63, 59 }, { 178, 611, 72, 67 },
                                               { 398, 614, 72, 68 }, { 548, 612, 71, 67 } };
    // Each label sits just under its knob: the first knob starts at y 290 with height 59 and ends
    // at 349, and its label starts at 351.
    const juce::Rectangle<int> mainLabels[] = { { 106, 351, 63, 14 }, { 212, 351, 63, 14 }, { 318, 351, 63, 14 },
                                                { 425, 351, 63, 14 }, { 531, 351, 63, 14 }, { 177, 680, 71, 14 },
                                                { 398, 683, 71, 14 }, { 547, 681, 71, 14 } };
    // Knobs and labels alternate, so child 2 is the first knob, child 3 its label, and so on up to
    // child 17.
    for (int i = 0; i < 8; ++i)
    {
        rows.push_back ({ "main knob", Kind::knob, mainKnobs[i], C::PointingHandCursor, Look::plain });
        rows.push_back ({ "main label", Kind::label, mainLabels[i], C::IBeamCursor, Look::plain });
    }

    // Eight modulation knobs at y 457, each followed in stacking order by its label at y 522, at
    // the same x and width.
    for (int x : { 66, 131, 214, 279, 362, 428, 510, 576 })
    {
        rows.push_back ({ "mod knob", Kind::knob, { x, 457, 58, 54 }, C::PointingHandCursor, Look::plain });
        rows.push_back ({ "mod label", Kind::label, { x, 522, 58, 13 }, C::IBeamCursor, Look::plain });
    }

    for (int x : { 167, 315, 464, 612 })
        rows.push_back ({ "switch", Kind::toggle, { x, 414, 27, 25 }, C::PointingHandCursor, Look::flat });

    // Seven buttons; the menu button is first at x 221, and the third, at 289 and 128 wide, is the
    // program name that the text test singles out.
    const juce::Rectangle<int> buttons[] = { { 221, 32, 28, 26 }, { 250, 32, 28, 26 }, { 289, 32, 128, 26 },
                                             { 423, 33, 24, 24 }, { 450, 33, 24, 24 }, { 605, 401, 20, 17 },
                                             { 627, 401, 20, 17 } };
    for (const auto& bounds : buttons)
        rows.push_back ({ "text button", Kind::textButton, bounds, C::PointingHandCursor, Look::flat });

    // Ten 19-pixel page buttons side by side, with no gaps: button 9 spans x 426 to 445.
    for (int k = 0; k < 10; ++k)
        rows.push_back ({ "page button", Kind::textButton, { 255 + 19 * k, 549, 19, 22 }, C::PointingHandCursor, Look::flat });

    // The indicator spans the same 190 pixels as the ten buttons (255 + 19 × 10 = 445) and sits
    // above them, at y 555 to 565 inside their 549 to 571.
    rows.push_back ({ "page indicator", Kind::indicator, { 255, 555, 190, 10 }, C::NormalCursor, Look::plain });
    return rows;
}

// Meter and indicator are both FilmstripView, so the kind alone cannot tell them apart; only their
// place in the table does.
bool isKind (juce::Component& child, Kind kind)
{
    switch (kind)
    {
        case Kind::meter:
        case Kind::indicator:  return dynamic_cast<korvane::FilmstripView*> (&child) != nullptr;
        case Kind::graph:      return dynamic_cast<korvane::EnvelopeGraph*> (&child) != nullptr;
        case Kind::knob:       return dynamic_cast<korvane::FilmstripKnob*> (&child) != nullptr;
        case Kind::label:      return dynamic_cast<KorvaneContent::ValueLabel*> (&child) != nullptr;
        case Kind::toggle:     return dynamic_cast<juce::ToggleButton*> (&child) != nullptr;
        case Kind::textButton: return dynamic_cast<juce::TextButton*> (&child) != nullptr;
    }
    // Reached only for a value outside the enum.
    return false;
}

class KorvaneContentLayoutTest : public ::testing::Test
{
protected:
    KorvaneContentLayoutTest()
    {
        page->setVisible (true);
        // Stopping the timer keeps periodic updates from changing children while the tests inspect
        // them.
        page->stopTimer();
    }

    ~KorvaneContentLayoutTest() override
    {
        // Runs before the page member is destroyed: any menu a test opened is dismissed, and its
        // posted messages are delivered while the page still exists.
        juce::PopupMenu::dismissAllActiveMenus();
        korvane::learntest::deliverPostedMessages();
    }

    PLKorvaneAudioProcessor processor;
    std::unique_ptr<KorvaneContent> page = std::make_unique<KorvaneContent> (processor);
};

TEST_F (KorvaneContentLayoutTest, EveryChildSitsInItsPlaceInStackingOrder)
{
    const auto expected = expectedChildren();
    // The counts must match first, so that indexing by the table's rows below stays within the
    // children.
    ASSERT_EQ (page->getNumChildComponents(), (int) expected.size());

    // The first flat child found fixes the instance that every later flat child must match.
    const juce::LookAndFeel* flatLook = nullptr;

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        const auto& row = expected[(size_t) i];
        SCOPED_TRACE (juce::String (i) + " " + row.name);
        auto& child = *page->getChildComponent (i);

        EXPECT_TRUE (isKind (child, row.kind));
        EXPECT_EQ (child.getBounds(), row.bounds);
        EXPECT_TRUE (child.isVisible());
        EXPECT_TRUE (child.getMouseCursor() == row.cursor);

        auto* flat = dynamic_cast<KorvaneContent::FlatLNF*> (&child.getLookAndFeel());
        if (row.look == Look::flat)
        {
            ASSERT_NE (flat, nullptr);
            if (flatLook == nullptr)
                flatLook = flat;
            EXPECT_EQ (flat, flatLook); // one shared look for all of them
        }
        else
        {
            EXPECT_EQ (flat, nullptr);
        }
    }
}

TEST_F (KorvaneContentLayoutTest, TextButtonsHaveNoTextButTheProgramName)
{
    const auto expected = expectedChildren();

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (page->getChildComponent (i)))
        {
            SCOPED_TRACE (i);
            // The third text button in stacking order is the program name.
            const bool isProgramName = button->getBounds() == juce::Rectangle<int> (289, 32, 128, 26);
            // Every other text button shows no text, and no text button carries a component name.
            EXPECT_EQ (button->getButtonText(), isProgramName ? juce::String ("Init 808") : juce::String());
            EXPECT_TRUE (button->getName().isEmpty());
        }
    }
}

TEST_F (KorvaneContentLayoutTest, CaptionsFillTheirStripsAndWriteLightText)
{
    // The page's own drawing, without its children: background and captions.
    juce::Image image (juce::Image::ARGB, 700, 750, true);
    {
        // The Graphics lives in its own scope, so drawing is finished before any pixel is read.
        juce::Graphics g (image);
        // Calling paint directly draws only the page itself, so the children cannot add light
        // pixels.
        page->paint (g);
    }

    // Counts pixels with brightness above 0.6, taken as drawn text, since the strip's fill is
    // dark.
    const auto countLightPixels = [&image] (juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
        return n;
    };

    std::vector<juce::Rectangle<int>> captions;
    // Four wide strips, 105 by 14 at y 422, one for each switch.
    for (int x : { 63, 208, 353, 498 })
        captions.emplace_back (x, 422, 105, 14);
    // Eight narrow strips, 66 by 12 at y 443, each starting 4 pixels left of a modulation knob (66
    // − 62 = 4).
    for (int x : { 62, 127, 210, 275, 358, 424, 506, 572 })
        captions.emplace_back (x, 443, 66, 12);

    for (const auto& area : captions)
    {
        SCOPED_TRACE (area.toString());
        // Corners and edges of the strip are the strip's fill; the text lies inside.
        for (auto corner : { area.getTopLeft(), area.getTopRight() - juce::Point<int> (1, 0),
                             area.getBottomLeft() - juce::Point<int> (0, 1), area.getBottomRight() - juce::Point<int> (1, 1) })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getARGB(), 0xFF0C0C0Cu) << corner.toString();

        // More than five light pixels means some text was drawn over the fill.
        EXPECT_GT (countLightPixels (area), 5);
    }

    // The light text is the caption colour: its brightest pixel is that colour itself.
    juce::Colour brightest;
    // Only the first wide strip is scanned for its brightest pixel.
    for (int y = 422; y < 436; ++y)
        for (int x = 63; x < 168; ++x)
            if (image.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                brightest = image.getPixelAt (x, y);
    // An exact match requires at least one pixel fully covered by the text, with no blending
    // against the fill.
    EXPECT_EQ (brightest.getARGB(), 0xFFE6EAF0u);
}

/** The popup windows open on the desktop: menus are the desktop components named "menu". */
std::vector<juce::Component*> openMenuWindows()
{
    std::vector<juce::Component*> windows;
    // Each open popup menu is its own desktop window, found by the name it carries.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent (i); component != nullptr && component->getName() == "menu")
            windows.push_back (component);
    return windows;
}

TEST_F (KorvaneContentLayoutTest, BothMenusOpenInTheLightScheme)
{
    // A focused window in front keeps the menu open until it is dismissed.
    const korvane::learntest::FocusedTestWindow focus;
    ASSERT_TRUE (focus.isInFront());

    // Centres of the menu button (221 + 28/2) and the program name button (289 + 128/2), both at
    // 32 + 26/2.
    for (auto point : { juce::Point<int> (221 + 14, 32 + 13), juce::Point<int> (289 + 64, 32 + 13) })
    {
        SCOPED_TRACE (point.toString());
        auto* button = dynamic_cast<juce::Button*> (page->getComponentAt (point));
        ASSERT_NE (button, nullptr);
        korvane::learntest::clickButton (*button);
        ASSERT_TRUE (korvane::learntest::pumpMessagesUntil ([] { return ! openMenuWindows().empty(); }));

        const auto windows = openMenuWindows();
        // Exactly one menu means the previous point's menu window is already gone.
        ASSERT_EQ (windows.size(), 1u);
        auto& look = windows.front()->getLookAndFeel();
        EXPECT_NE (dynamic_cast<KorvaneContent::WhiteMenuLNF*> (&look), nullptr);
        EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xFFFFFFFFu);
        EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId).getARGB(), 0xFF000000u);
        EXPECT_EQ (look.findColour (juce::PopupMenu::headerTextColourId).getARGB(), 0xFF000000u);
        EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xFFE6E6E6u);
        EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xFF000000u);

        // A dismissed menu's window goes with the messages that follow.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        // Waiting here keeps the dismissed menu out of the next round's count.
        ASSERT_TRUE (korvane::learntest::pumpMessagesUntil ([] { return openMenuWindows().empty(); }));
    }
}
} // namespace
