// The content page's popup menus and file dialogs.
#include "KorvaneContent.h"

#include "CloneFromSample.h"
#include "FactoryPresets.h"
#include "PresetManager.h"

namespace
{
// Main-menu item ids. 0 stays free: the framework reports a dismissed menu as 0.
enum MainMenuId
{
    // handleMainMenuResult switches on these ids; their order in the menu is set by
    // createMainMenu, not by these values.
    resetId = 1,
    savePresetId = 2,
    loadPresetId = 3,
    manualId = 4,
    helpId = 5,
    cloneId = 6,
    midiLearnId = 7,
    clearMappingsId = 8,
    // The version line has an id far from the others and is added disabled, so it is never
    // returned as a result.
    versionId = 99
};

// Open dialogs for presets and samples may pick only files, not folders.
constexpr int openFileFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
// The framework's own dialog requires canSelectFiles in save mode too (it asserts one of the
// select flags) and without it lists no files, so existing presets could not be picked over.
constexpr int saveFileFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting;
} // namespace

// Lists only common audio formats; the chooser is returned to the caller, which keeps it alive
// while the dialog is open.
std::unique_ptr<juce::FileChooser> makeCloneFileChooser (const juce::File& startFolder)
{
    return std::make_unique<juce::FileChooser> ("Clone from sample", startFolder,
                                                "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");
}

//==============================================================================
juce::PopupMenu KorvaneContent::createMainMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLnf);

    menu.addItem (resetId, "Reset", true, false);
    menu.addSeparator();
    menu.addItem (savePresetId, "Save Preset", true, false);
    menu.addItem (loadPresetId, "Load Preset", true, false);
    menu.addSeparator();
    menu.addItem (cloneId, "Clone from Sample...", true, false);
    menu.addSeparator();
    menu.addItem (midiLearnId, "MIDI Learn", true, false);
    menu.addItem (clearMappingsId, "Clear All MIDI Mappings", true, false);
    menu.addSeparator();
    menu.addItem (manualId, "Manual", true, false);
    menu.addItem (helpId, "Help", true, false);
    menu.addSeparator();
    menu.addItem (versionId, juce::String ("Version ") + versionText, false, false);

    return menu;
}

void KorvaneContent::showMainMenu()
{
    // The menu shows asynchronously; the SafePointer becomes null if the page is deleted while the
    // menu is still open, and the result is then dropped.
    createMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                    juce::ModalCallbackFunction::create ([page = SafePointer<KorvaneContent> (this)] (int result)
                                    {
                                        if (page != nullptr)
                                            page->handleMainMenuResult (result);
                                    }));
}

void KorvaneContent::handleMainMenuResult (int result)
{
    // A dismissed menu reports 0, which falls through to default.
    switch (result)
    {
        // Reset selects program 0 rather than restoring individual parameters.
        case resetId:           audioProcessor.setCurrentProgram (0); break;
        case savePresetId:      showSavePresetDialog(); break;
        case loadPresetId:      showLoadPresetDialog(); break;
        case manualId:          juce::URL (manualUrl).launchInDefaultBrowser(); break;
        case helpId:            juce::URL (helpUrl).launchInDefaultBrowser(); break;
        case cloneId:           showCloneDialog(); break;
        case midiLearnId:       startMidiLearn(); break;
        case clearMappingsId:   audioProcessor.midiLearn.clearAllMappings(); break;
        default:                break;
    }
}

//==============================================================================
juce::PopupMenu KorvaneContent::createPresetMenu()
{
    // The current program is read once, so the ticks show the program selected at the moment the
    // menu opens.
    const auto current = audioProcessor.currentProgram.load();
    const auto& presets = getFactoryPresets();
    const auto& categoryNames = getFactoryCategoryNames();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLnf);

    for (int category = 0; category < numFactoryCategories; ++category)
    {
        // Categories take consecutive equal blocks of program indices: with 8 per category,
        // category 2 covers programs 16 to 23.
        const auto first = category * factoryPresetsPerCategory;
        const auto last = first + factoryPresetsPerCategory - 1;

        juce::PopupMenu subMenu;
        // Item ids are program index plus 1 so that id 0 stays free for a dismissed menu; the size
        // check cuts a short last block, and the sub-menu holding the current program is ticked
        // too.
        for (int index = first; index <= last && index < (int) presets.size(); ++index)
            subMenu.addItem (index + 1, presets[(size_t) index].name, true, index == current);

        // An index beyond the name list gives an empty name.
        menu.addSubMenu (categoryNames[category], subMenu, true, nullptr, current >= first && current <= last);
    }

    return menu;
}

void KorvaneContent::showPresetMenu()
{
    createPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetNameButton),
                                      juce::ModalCallbackFunction::create ([page = SafePointer<KorvaneContent> (this)] (int result)
                                      {
                                          if (page != nullptr)
                                              page->handlePresetMenuResult (result);
                                      }));
}

void KorvaneContent::handlePresetMenuResult (int result)
{
    // Ids greater than 0 map back to program indices: id 17 selects program 16.
    if (result > 0)
        audioProcessor.setCurrentProgram (result - 1);
}

//==============================================================================
void KorvaneContent::showLoadPresetDialog()
{
    // The chooser is kept in a member so it lives on after this call while the async dialog is
    // open; opening another dialog replaces it.
    fileChooser = std::make_unique<juce::FileChooser> ("Load Korvane preset", presetManager->getPresetFolder(),
                                                       "*" + presetManager->getExtension());

    fileChooser->launchAsync (openFileFlags, [page = SafePointer<KorvaneContent> (this)] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();

        // A cancelled load gives an empty file, which fails existsAsFile and loads nothing.
        if (page != nullptr && file.existsAsFile())
            page->presetManager->loadPresetFile (file);
    });
}

void KorvaneContent::showSavePresetDialog()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Save Korvane preset", presetManager->getPresetFolder(),
                                                       "*" + presetManager->getExtension());

    // Save dialogs warn before overwriting an existing preset file.
    fileChooser->launchAsync (saveFileFlags, [page = SafePointer<KorvaneContent> (this)] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();

        // A cancelled dialog returns an empty path.
        if (page != nullptr && file.getFullPathName().isNotEmpty())
            page->presetManager->savePresetFile (file);
    });
}

void KorvaneContent::showCloneDialog()
{
    // The clone dialog always starts in the user's documents folder, while the preset dialogs
    // start in the preset manager's folder.
    fileChooser = makeCloneFileChooser (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    // The whole chooser is passed on, not one file, so the clone reads the result itself.
    fileChooser->launchAsync (openFileFlags, [page = SafePointer<KorvaneContent> (this)] (const juce::FileChooser& chooser)
    {
        // Cancelled dialogs and anything but an existing file are ignored by the clone itself.
        if (page != nullptr)
            cloneFromSampleFile (page->audioProcessor, chooser);
    });
}
