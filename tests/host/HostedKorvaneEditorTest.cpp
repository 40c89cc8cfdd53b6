// The plug-in's window as a host opens, sizes, resizes and closes it on an X display.
#include "HostedKorvane.h"
#include "MachineRequirement.h"

#include <gtest/gtest.h>

using korvane::test::HostedKorvane;
using korvane::test::ShownEditor;

namespace
{
constexpr int designWidth = 700, designHeight = 750;

void expectSize (const juce::Component& editor, int width, int height)
{
    // The framework rounds a constrained size up to whole pixels, so allow one pixel.
    EXPECT_NEAR (editor.getWidth(), width, 1);
    EXPECT_NEAR (editor.getHeight(), height, 1);
}
} // namespace

TEST (HostedKorvaneEditor, OpensAtItsDesignSizeInAHostWindow)
{
    KORVANE_REQUIRE_OR_SKIP (korvane::test::hasDisplay(), "an X display");

    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    ASSERT_TRUE (host.plugin->hasEditor());

    ShownEditor shown (*host.plugin);
    ASSERT_NE (shown.editor, nullptr);
    EXPECT_EQ (host.plugin->getActiveEditor(), shown.editor.get());
    EXPECT_NE (shown.window.getPeer(), nullptr);
    EXPECT_TRUE (shown.editor->isShowing());

    EXPECT_EQ (shown.editor->getWidth(), designWidth);
    EXPECT_EQ (shown.editor->getHeight(), designHeight);
}

// The plug-in keeps 700:750 between 490 × 525 and 1400 × 1500: a request of the wrong shape loses
// from its longer side, and one outside the limits is brought to them.
TEST (HostedKorvaneEditor, HostResizeKeepsTheAspectRatioWithinTheLimits)
{
    KORVANE_REQUIRE_OR_SKIP (korvane::test::hasDisplay(), "an X display");

    struct Case { int requestedWidth, requestedHeight, width, height; };
    const Case cases[] = {
        { 1050, 1125, 1050, 1125 }, // 150 %, already in proportion
        { 840, 1200, 840, 900 },    // too tall: the height follows the width
        { 1000, 900, 840, 900 },    // too wide: the width follows the height
        { 2000, 2000, 1400, 1500 }, // beyond the maximum
        { 300, 300, 490, 525 },     // below the minimum
        { 1400, 1500, 1400, 1500 },
        { 490, 525, 490, 525 },
        { 700, 750, 700, 750 },
    };

    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    ShownEditor shown (*host.plugin);
    ASSERT_NE (shown.editor, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.requestedWidth) + " x " + juce::String (c.requestedHeight));
        shown.editor->setSize (c.requestedWidth, c.requestedHeight);
        ShownEditor::settleUntil ([&]
        {
            return shown.editor->getWidth() == c.width && shown.editor->getHeight() == c.height
                && shown.window.getWidth() == shown.editor->getWidth();
        });

        expectSize (*shown.editor, c.width, c.height);
        EXPECT_NEAR ((double) shown.editor->getWidth() / shown.editor->getHeight(), 700.0 / 750.0, 1.0 / shown.editor->getHeight());
        EXPECT_EQ (shown.window.getWidth(), shown.editor->getWidth());
    }
}

// Every opening builds a new window at the design size; opening and closing leave the instrument
// as it was.
TEST (HostedKorvaneEditor, ClosesAndOpensAgainAtTheDesignSize)
{
    KORVANE_REQUIRE_OR_SKIP (korvane::test::hasDisplay(), "an X display");

    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    host.chooseProgram (62); // "Punch 13": decay 270 ms, click 57.5 %

    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE ("opening " + juce::String (opening + 1));

        {
            ShownEditor shown (*host.plugin);
            ASSERT_NE (shown.editor, nullptr);
            EXPECT_EQ (host.plugin->getActiveEditor(), shown.editor.get());
            EXPECT_EQ (shown.editor->getWidth(), designWidth);
            EXPECT_EQ (shown.editor->getHeight(), designHeight);

            shown.editor->setSize (1050, 1125);
            ShownEditor::settleUntil ([&] { return shown.editor->getWidth() == 1050 && shown.editor->getHeight() == 1125; });
            expectSize (*shown.editor, 1050, 1125);

            EXPECT_EQ (host.plugin->getCurrentProgram(), 62);
            EXPECT_NEAR (host.storedValue ("decay"), 270.0, 1.0e-4);
            EXPECT_NEAR (host.storedValue ("click"), 57.5, 1.0e-4);
        }

        ShownEditor::settleUntil ([&] { return host.plugin->getActiveEditor() == nullptr; });
        EXPECT_EQ (host.plugin->getActiveEditor(), nullptr);
    }

    // The instrument still plays after its window has come and gone.
    const auto output = host.renderNote (45, 100, 0, -1, (int) (0.1 * host.sampleRate));
    EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.1f);
}
