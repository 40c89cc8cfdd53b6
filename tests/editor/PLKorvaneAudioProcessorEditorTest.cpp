// Tests of the editor window: sizes, limits, the page's scale, reopening and a rendered snapshot.
#include "PLKorvaneAudioProcessorEditor.h"
#include "KorvaneContent.h"
#include "PageTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>

namespace
{
using korvane::pagetest::childrenOfType;

/** The page's uniform scale factor, checked to be a pure scale. */
float pageScale (PLKorvaneAudioProcessorEditor& editor)
{
    // The page must be drawn through a transform that only scales, equally in x and y and with no
    // shift, so one factor describes it.
    const auto transform = editor.getContent()->getTransform();
    EXPECT_EQ (transform.mat01, 0.0f);
    EXPECT_EQ (transform.mat10, 0.0f);
    EXPECT_EQ (transform.mat02, 0.0f);
    EXPECT_EQ (transform.mat12, 0.0f);
    EXPECT_EQ (transform.mat00, transform.mat11);
    return transform.mat00;
}

TEST (PLKorvaneAudioProcessorEditor, ProcessorMakesItsOwnEditor)
{
    PLKorvaneAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    // The unique_ptr owns the editor, which is deleted before the processor, declared earlier.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<PLKorvaneAudioProcessorEditor*> (editor.get()), nullptr);
}

TEST (PLKorvaneAudioProcessorEditor, OpensAtDesignSizeWithItsLimits)
{
    PLKorvaneAudioProcessor processor;
    PLKorvaneAudioProcessorEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), 700);
    EXPECT_EQ (editor.getHeight(), 750);
    EXPECT_TRUE (editor.isResizable());
    ASSERT_NE (editor.getContent(), nullptr);
    EXPECT_EQ (editor.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 700, 750));
    EXPECT_EQ (pageScale (editor), 1.0f);

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are 0.7 and 2 times the design size: 700 x 0.7 = 490, 750 x 0.7 = 525, 700 x 2 =
    // 1400 and 750 x 2 = 1500.
    EXPECT_EQ (constrainer->getMinimumWidth(), 490);
    EXPECT_EQ (constrainer->getMinimumHeight(), 525);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1400);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1500);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 700.0 / 750.0);
}

TEST (PLKorvaneAudioProcessorEditor, PageScalesWithTheWidthOnly)
{
    PLKorvaneAudioProcessor processor;
    PLKorvaneAudioProcessorEditor editor (processor);

    struct Case
    {
        int width, height;
        float scale;
    };

    // The scale is the width over 700, so 980 / 700 gives 1.4 and 490 / 700 gives 0.7.
    const Case cases[] = {
        { 490, 525, 0.7f },
        { 1400, 1500, 2.0f },
        { 1050, 1125, 1.5f },
        { 700, 750, 1.0f },
        // A height that disagrees with the ratio does not count.
        { 700, 900, 1.0f },
        { 980, 750, 1.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor.setSize (c.width, c.height);
        EXPECT_FLOAT_EQ (pageScale (editor), c.scale);
        // Nothing is laid out again: the page keeps its design bounds.
        EXPECT_EQ (editor.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 700, 750));
        // The bounds in the parent apply the transform, so at 1050 x 1125 the page shows as 700 x
        // 1.5 = 1050 by 750 x 1.5 = 1125.
        const auto shown = editor.getContent()->getBoundsInParent();
        EXPECT_EQ (shown.getWidth(), juce::roundToInt (700.0f * c.scale));
        EXPECT_EQ (shown.getHeight(), juce::roundToInt (750.0f * c.scale));
    }
}

TEST (PLKorvaneAudioProcessorEditor, ResizingKeepsTheRatioWithinTheLimits)
{
    PLKorvaneAudioProcessor processor;
    PLKorvaneAudioProcessorEditor editor (processor);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    struct Case
    {
        juce::Rectangle<int> asked, expected;
    };

    // The user drags the bottom-right corner; the ratio follows the changed width.
    const Case cases[] = {
        { { 0, 0, 300, 300 }, { 0, 0, 490, 525 } },
        { { 0, 0, 3000, 3200 }, { 0, 0, 1400, 1500 } },
        { { 0, 0, 1400, 1500 }, { 0, 0, 1400, 1500 } },
        { { 0, 0, 490, 525 }, { 0, 0, 490, 525 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked.toString());
        auto bounds = c.asked;
        // The flags keep the top and left edges fixed and let the bottom and right ones move; the
        // 10000 square limits nothing, so only the constrainer's own sizes and ratio act, raising
        // 300 x 300 to the minimum 490 x 525.
        constrainer->checkBounds (bounds, editor.getBounds(), { 0, 0, 10000, 10000 }, false, false, true, true);
        EXPECT_EQ (bounds, c.expected);
    }
}

TEST (PLKorvaneAudioProcessorEditor, ClosingAndReopeningStartsAfresh)
{
    PLKorvaneAudioProcessor processor;
    // Program 7, mod page 3 and one parameter set to 0.2 give closing and reopening some state to
    // keep or lose.
    processor.setCurrentProgram (7);

    auto* editor = dynamic_cast<PLKorvaneAudioProcessorEditor*> (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->getContent()->setModPage (3);
    processor.apvts.getParameter ("mod13_a")->setValueNotifyingHost (0.2f);

    const auto before = korvane::pagetest::allParameterValues (processor);
    // Deleting the editor is enough for the processor to stop reporting it as its active editor.
    delete editor;
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_EQ (korvane::pagetest::allParameterValues (processor), before);
    EXPECT_EQ (processor.getCurrentProgram(), 7);

    editor = dynamic_cast<PLKorvaneAudioProcessorEditor*> (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // The reopened page starts on page 0, not the mod page 3 chosen before, while the third text
    // button in stacking order shows program 7's name.
    EXPECT_EQ (editor->getContent()->getCurrentPage(), 0);
    auto buttons = childrenOfType<juce::TextButton> (*editor->getContent());
    ASSERT_GT (buttons.size(), 2u);
    EXPECT_EQ (buttons[2]->getButtonText(), processor.getProgramName (7));
    EXPECT_EQ (korvane::pagetest::allParameterValues (processor), before);
    delete editor;

    // Open and close a few more times with nothing changing.
    for (int i = 0; i < 3; ++i)
        delete processor.createEditorIfNeeded();
    EXPECT_EQ (korvane::pagetest::allParameterValues (processor), before);
}

TEST (PLKorvaneAudioProcessorEditor, RendersThePage)
{
    PLKorvaneAudioProcessor processor;
    PLKorvaneAudioProcessorEditor editor (processor);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 700);
    ASSERT_EQ (image.getHeight(), 750);

    // A drawn page has many colours; a blank one has one.
    std::set<juce::uint32> colours;
    // Sampling every third pixel in each direction gives 234 x 250 points, enough to tell a drawn
    // page from a blank one.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 100u);

    // The window is opaque everywhere: black or the page over it.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (350, 375).getAlpha(), 255);

    // The snapshot is saved as a PNG in KORVANE_TEST_OUTPUT_DIR, which is created if it does not
    // exist.
    const auto outputDir = juce::File (KORVANE_TEST_OUTPUT_DIR);
    outputDir.createDirectory();
    const auto file = outputDir.getChildFile ("editor-page.png");
    // The old file is deleted first because juce::FileOutputStream appends to an existing file
    // rather than replacing it.
    file.deleteFile();
    {
        // The inner block closes the stream, writing out its buffer, before the file's size is
        // checked.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, stream));
    }
    std::cout << "Editor snapshot: " << file.getFullPathName() << std::endl;
    EXPECT_GT (file.getSize(), 0);
}
} // namespace
