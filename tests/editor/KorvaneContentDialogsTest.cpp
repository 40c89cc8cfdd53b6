// Tests of the page's file dialogs: what each opens with, and what a choice or a cancel does.
#include "KorvaneContent.h"
#include "LearnTestSupport.h"
#include "SystemFileDialog.h"

#include <gtest/gtest.h>

namespace
{
using korvane::learntest::clickButton;
using korvane::learntest::deliverPostedMessages;
using korvane::learntest::pumpMessagesUntil;
using korvane::dialogtest::systemFileDialogTitle;
using korvane::dialogtest::usesSystemFileDialog;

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

    /** The framework's dialog box the page has just opened (null where the system's dialog is used). */
    juce::FileChooserDialogBox* openDialog()
    {
        return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    }

    /** The title of the dialog the page has just opened. The system's dialog opens on a thread of
        its own, so it is waited for. */
    juce::String openDialogTitle()
    {
        if (usesSystemFileDialog())
        {
            pumpMessagesUntil ([] { return systemFileDialogTitle().isNotEmpty(); });
            return systemFileDialogTitle();
        }

        auto* dialog = openDialog();
        return dialog != nullptr ? dialog->getName() : juce::String();
    }

    /** What the framework's dialog box offers: its folder, its mode and which files it lists. The
        system's dialog keeps these to itself: there the framework's box must not appear at all. */
    void expectBrowser (const juce::File& root, bool saveMode, juce::StringArray suitable, juce::StringArray unsuitable)
    {
        if (usesSystemFileDialog())
        {
            EXPECT_EQ (openDialog(), nullptr);
            return;
        }

        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        auto* browser = findBrowser (*dialog);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), root);
        EXPECT_EQ (browser->isSaveMode(), saveMode);

        for (auto& name : suitable)
            EXPECT_TRUE (browser->isFileSuitable (juce::File ("/a").getChildFile (name))) << name;
        for (auto& name : unsuitable)
            EXPECT_FALSE (browser->isFileSuitable (juce::File ("/a").getChildFile (name))) << name;
    }

    /** True once no file dialog of either kind is open. */
    bool dialogGone()
    {
        return systemFileDialogTitle().isEmpty() && juce::Component::getCurrentlyModalComponent() == nullptr;
    }

    /** Finishes the open dialog as the user would: with a typed name (a full path, or a name in the
        dialog's folder) and "OK", or with "Cancel"; returns once the dialog has gone, its
        chooser's callback having run. */
    void finishDialog (const juce::String& typed, bool confirm)
    {
        if (usesSystemFileDialog())
        {
            ASSERT_TRUE (pumpMessagesUntil ([] { return systemFileDialogTitle().isNotEmpty(); }));
            // While the system's dialog is open, the framework keeps a modal placeholder; it is
            // deleted just before the chooser's callback runs.
            juce::Component::SafePointer<juce::Component> placeholder (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (placeholder, nullptr);
            ASSERT_TRUE (korvane::dialogtest::finishSystemFileDialog (typed, confirm));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return systemFileDialogTitle().isEmpty() && placeholder == nullptr; }));
            return;
        }

        juce::Component::SafePointer<juce::FileChooserDialogBox> dialog (openDialog());
        ASSERT_NE (dialog, nullptr);
        auto* browser = findBrowser (*dialog);
        ASSERT_NE (browser, nullptr);
        browser->setFileName (typed);
        dialog->exitModalState (confirm ? 1 : 0);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog == nullptr; }));
    }

    void finishDialog (const juce::File& choice, bool confirm) { finishDialog (choice.getFullPathName(), confirm); }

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
    EXPECT_EQ (openDialogTitle(), "Load Korvane preset");
    expectBrowser (presetFolder, false, { "b.korvane" }, { "b.xml" });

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
    if (usesSystemFileDialog())
    {
        // The system's dialog opens a typed folder instead of returning it; then it is cancelled.
        ASSERT_TRUE (pumpMessagesUntil ([] { return systemFileDialogTitle().isNotEmpty(); }));
        ASSERT_TRUE (korvane::dialogtest::finishSystemFileDialog (folder.getFullPathName(), true));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        EXPECT_EQ (systemFileDialogTitle(), "Load Korvane preset");
        finishDialog (juce::String(), false);
    }
    else
    {
        finishDialog (folder, true);
    }

    EXPECT_EQ (tune(), 0.0f);
    EXPECT_NE (processor.apvts.state.getProperty ("presetName").toString(), "Other");
}

TEST_F (KorvaneContentDialogsTest, SaveButtonWritesThePresetWithItsExtension)
{
    processor.apvts.getParameter ("tune")->setValueNotifyingHost (processor.apvts.getParameter ("tune")->convertTo0to1 (3.0f));

    auto* saveButton = dynamic_cast<juce::Button*> (page->getComponentAt (250 + 14, 32 + 13));
    ASSERT_NE (saveButton, nullptr);
    clickButton (*saveButton);

    EXPECT_EQ (openDialogTitle(), "Save Korvane preset");
    // Existing presets are listed, so one can be picked to be replaced.
    expectBrowser (presetFolder, true, { "b.korvane" }, { "b.wav" });

    finishDialog (folder.getChildFile ("Mine"), true);

    const auto written = folder.getChildFile ("Mine.korvane");
    ASSERT_TRUE (written.existsAsFile());
    const auto xml = juce::XmlDocument::parse (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
    auto* tuneElement = xml->getChildByAttribute ("id", "tune");
    ASSERT_NE (tuneElement, nullptr);
    EXPECT_EQ (tuneElement->getDoubleAttribute ("value"), 3.0);

    // The next dialog opens where the last file went: a bare name typed there is saved there.
    page->handleMainMenuResult (2);
    EXPECT_EQ (openDialogTitle(), "Save Korvane preset");
    expectBrowser (folder, true, { "b.korvane" }, {});
    finishDialog ("Again", true);
    EXPECT_TRUE (folder.getChildFile ("Again.korvane").existsAsFile());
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
    EXPECT_EQ (openDialogTitle(), "Clone from sample");
    expectBrowser (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), false,
                   { "k.wav", "k.aif", "k.aiff", "k.flac", "k.mp3", "k.ogg" }, { "k.korvane", "k.txt", "k.wave" });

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
    EXPECT_EQ (openDialogTitle(), "Load Korvane preset");
    juce::Component::SafePointer<juce::Component> firstDialog (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (firstDialog, nullptr);

    page->handleMainMenuResult (2);

    EXPECT_NE (page->getFileChooser(), firstChooser);
    EXPECT_EQ (firstDialog, nullptr);
    if (usesSystemFileDialog()) // the first system dialog closes on its own thread
    {
        EXPECT_TRUE (pumpMessagesUntil ([] { return systemFileDialogTitle() == "Save Korvane preset"; }));
    }
    EXPECT_EQ (openDialogTitle(), "Save Korvane preset");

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
    EXPECT_EQ (openDialogTitle(), "Load Korvane preset");
    juce::Component::SafePointer<juce::Component> dialog (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    page.reset();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return dialog == nullptr && dialogGone(); }));
    EXPECT_EQ (tune(), 0.0f);
}
} // namespace
