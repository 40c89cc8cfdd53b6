// Saves pictures of the editor at 1x and 2x, to check that the widgets line up with the artwork.
#include "KorvaneContent.h"
#include "PLKorvaneAudioProcessor.h"
#include "PLKorvaneAudioProcessorEditor.h"
#include "../common/WritePng.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{

void printUsage()
{
    std::cout << "usage: korvane_screenshot [output-folder] [program 0-249] [module page 0-9]\n"
                 "Writes korvane-editor-1x.png and korvane-editor-2x.png (default folder: the current one).\n";
}
} // namespace

int main (int argc, char** argv)
{
    // Fonts and image formats need JUCE's GUI side, though no window is opened.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.contains ("-h") || args.contains ("--help"))
    {
        printUsage();
        return 0;
    }

    const auto outputFolder = args.size() > 0 ? juce::File::getCurrentWorkingDirectory().getChildFile (args[0])
                                              : juce::File::getCurrentWorkingDirectory();
    const auto program = args.size() > 1 ? args[1].getIntValue() : 0;
    const auto modulePage = args.size() > 2 ? args[2].getIntValue() : 0;

    if (! outputFolder.createDirectory())
    {
        std::cerr << "cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    bool ok = true;
    {
        PLKorvaneAudioProcessor processor;
        processor.setCurrentProgram (program);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* korvaneEditor = dynamic_cast<PLKorvaneAudioProcessorEditor*> (editor.get());
        if (korvaneEditor == nullptr)
        {
            std::cerr << "the processor made no Korvane editor\n";
            return 1;
        }

        auto& page = *korvaneEditor->getContent();
        page.setModPage (modulePage);
        // One refresh so the labels and the program name show what the processor holds.
        page.timerCallback();

        // The window stays at its design size; the snapshot's scale gives the 2x picture, as a
        // display with twice the pixel density would show it.
        for (const auto scale : { 1, 2 })
        {
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) scale);
            ok = korvane::tools::writePng (image, outputFolder.getChildFile ("korvane-editor-" + juce::String (scale) + "x.png")) && ok;
        }
    }

    return ok ? 0 : 1;
}
