// Tests of the page's file dialogs: what each opens with, and what a choice or a cancel does.
#include "KorvaneContent.h"
#include "LearnTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using korvane::learntest::clickButton;
using korvane::learntest::deliverPostedMessages;
using korvane::learntest::pumpMessagesUntil;

juce::FileBrowserComponent* findBrowser (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
            return browser;
        if (auto* inner = findBrowser (*child))
            return inner;
    }
    return nullptr;
}

class KorvaneContentDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One folder per test, so tests run side by side never share files.
        folder = juce::File (KORVANE_TEST_OUTPUT_DIR).getChildFile ("page-dialogs")
                     .getChildFile (::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        page = std::make_unique<KorvaneContent> (processor);
        page->setVisible (true);
    }

    void TearDown() override
    {
        page.reset();
        deliverPostedMessages();
        folder.deleteRecursively();
    }

    /** The dialog the page has just opened: the framework's own, as no platform dialog exists here. */
    juce::FileChooserDialogBox* openDialog()
    {
        return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Finishes the open dialog as the user would: with a typed name and "OK", or with "Cancel";
        returns once the dialog has gone, its chooser's callback having run. */
    void finishDialog (const juce::File& choice, bool confirm)
    {
        juce::Component::SafePointer<juce::FileChooserDialogBox> dialog (openDialog());
        ASSERT_NE (dialog, nullptr);
        auto* browser = findBrowser (*dialog);
        ASSERT_NE (browser, nullptr);
        browser->setFileName (choice.getFullPathName());
        dialog->exitModalState (confirm ? 1 : 0);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog == nullptr; }));
    }

    void writePreset (const juce::File& file, float tune)
    {
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS>\n  <PARAM id=\"tune\" value=\""
                                           + juce::String (tune, 1) + "\"/>\n</PARAMETERS>\n"));
    }

    float tune() { return processor.apvts.getParameter ("tune")->convertFrom0to1 (processor.apvts.getParameter ("tune")->getValue()); }

    PLKorvaneAudioProcessor processor;
    std::unique_ptr<KorvaneContent> page;
    juce::File folder;
    const juce::File presetFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("PL Korvane Presets");
};

TEST_F (KorvaneContentDialogsTest, LoadDialogLoadsTheChosenPreset)
{
    const auto file = folder.getChildFile ("Deep One.korvane");
    writePreset (file, 7.0f);

    page->handleMainMenuResult (3);
    ASSERT_NE (page->getFileChooser(), nullptr);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Load Korvane preset");
    auto* browser = findBrowser (*dialog);
    EXPECT_EQ (browser->getRoot(), presetFolder);
    EXPECT_FALSE (browser->isSaveMode());
    EXPECT_TRUE (browser->isFileSuitable (juce::File ("/a/b.korvane")));
    EXPECT_FALSE (browser->isFileSuitable (juce::File ("/a/b.xml")));

    finishDialog (file, true);

    EXPECT_EQ (tune(), 7.0f);
    EXPECT_EQ (processor.apvts.state.getProperty ("presetName").toString(), "Deep One");
    // Loading a file is no program change.
    EXPECT_EQ (processor.currentProgram, 0);
}

TEST_F (KorvaneContentDialogsTest, CancelledOrFolderChoiceLoadsNothing)
{
    const auto file = folder.getChildFile ("Other.korvane");
    writePreset (file, -5.0f);

    page->handleMainMenuResult (3);
    finishDialog (file, false);

    page->handleMainMenuResult (3);
    finishDialog (folder, true);

    EXPECT_EQ (tune(), 0.0f);
    EXPECT_NE (processor.apvts.state.getProperty ("presetName").toString(), "Other");
}

TEST_F (KorvaneContentDialogsTest, SaveButtonWritesThePresetWithItsExtension)
{
    processor.apvts.getParameter ("tune")->setValueNotifyingHost (processor.apvts.getParameter ("tune")->convertTo0to1 (3.0f));

    auto* saveButton = dynamic_cast<juce::Button*> (page->getComponentAt (250 + 14, 32 + 13));
    ASSERT_NE (saveButton, nullptr);
    clickButton (*saveButton);

    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Korvane preset");
    auto* browser = findBrowser (*dialog);
    EXPECT_EQ (browser->getRoot(), presetFolder);
    EXPECT_TRUE (browser->isSaveMode());
    // Existing presets are listed, so one can be picked to be replaced.
    EXPECT_TRUE (browser->isFileSuitable (juce::File ("/a/b.korvane")));
    EXPECT_FALSE (browser->isFileSuitable (juce::File ("/a/b.wav")));

    finishDialog (folder.getChildFile ("Mine"), true);

    const auto written = folder.getChildFile ("Mine.korvane");
    ASSERT_TRUE (written.existsAsFile());
    const auto xml = juce::XmlDocument::parse (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
    auto* tuneElement = xml->getChildByAttribute ("id", "tune");
    ASSERT_NE (tuneElement, nullptr);
    EXPECT_EQ (tuneElement->getDoubleAttribute ("value"), 3.0);

    // The next dialog opens where the last file went.
    page->handleMainMenuResult (2);
    ASSERT_NE (openDialog(), nullptr);
    EXPECT_EQ (findBrowser (*openDialog())->getRoot(), folder);
    finishDialog (folder.getChildFile ("Unused"), false);
}

TEST_F (KorvaneContentDialogsTest, CancelledSaveWritesNothing)
{
    page->handleMainMenuResult (2);
    finishDialog (folder.getChildFile ("Never"), false);

    EXPECT_FALSE (folder.getChildFile ("Never.korvane").exists());
    EXPECT_FALSE (folder.getChildFile ("Never").exists());
}

TEST_F (KorvaneContentDialogsTest, CloneDialogOffersAudioFilesFromTheDocuments)
{
    page->handleMainMenuResult (6);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Clone from sample");
    auto* browser = findBrowser (*dialog);
    EXPECT_EQ (browser->getRoot(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_FALSE (browser->isSaveMode());

    for (auto* name : { "k.wav", "k.aif", "k.aiff", "k.flac", "k.mp3", "k.ogg" })
        EXPECT_TRUE (browser->isFileSuitable (juce::File ("/a").getChildFile (name))) << name;
    for (auto* name : { "k.korvane", "k.txt", "k.wave" })
        EXPECT_FALSE (browser->isFileSuitable (juce::File ("/a").getChildFile (name))) << name;

    finishDialog (folder.getChildFile ("none.wav"), false);
}

TEST_F (KorvaneContentDialogsTest, CloneOfASilentSampleWarnsAndChangesNothing)
{
    // One second of digital silence: long enough to be read, with nothing to measure.
    const auto file = folder.getChildFile ("silence.wav");
    {
        juce::AudioBuffer<float> silence (1, 44100);
        silence.clear();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }

    processor.setCurrentProgram (12);
    std::vector<float> before;
    for (auto* p : processor.getParameters())
        before.push_back (p->getValue());

    page->handleMainMenuResult (6);
    finishDialog (file, true);

    juce::Component::SafePointer<juce::Component> alert;
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        return alert != nullptr;
    }));
    EXPECT_EQ (alert->getName(), "Clone");
    alert->exitModalState (0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return alert == nullptr; }));

    std::vector<float> after;
    for (auto* p : processor.getParameters())
        after.push_back (p->getValue());
    EXPECT_EQ (before, after);
    EXPECT_EQ (processor.currentProgram, 12);
}

TEST_F (KorvaneContentDialogsTest, ANewDialogReplacesTheOpenOne)
{
    page->handleMainMenuResult (3);
    auto* firstChooser = page->getFileChooser();
    juce::Component::SafePointer<juce::FileChooserDialogBox> firstDialog (openDialog());
    ASSERT_NE (firstDialog, nullptr);

    page->handleMainMenuResult (2);

    EXPECT_NE (page->getFileChooser(), firstChooser);
    EXPECT_EQ (firstDialog, nullptr);
    ASSERT_NE (openDialog(), nullptr);
    EXPECT_EQ (openDialog()->getName(), "Save Korvane preset");

    finishDialog (folder.getChildFile ("Second"), true);
    EXPECT_TRUE (folder.getChildFile ("Second.korvane").existsAsFile());
    // The chooser stays with the page after its dialog has finished.
    EXPECT_NE (page->getFileChooser(), nullptr);
}

TEST_F (KorvaneContentDialogsTest, ClosingThePageWithAnOpenDialogRunsNothing)
{
    const auto file = folder.getChildFile ("Late.korvane");
    writePreset (file, 9.0f);

    page->handleMainMenuResult (3);
    juce::Component::SafePointer<juce::FileChooserDialogBox> dialog (openDialog());
    ASSERT_NE (dialog, nullptr);
    page.reset();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return dialog == nullptr; }));
    EXPECT_EQ (tune(), 0.0f);
}
} // namespace
