// Saves pictures of the editor at 1x and 2x, to check that the widgets line up with the artwork,
// and the README's picture of the editor.
#include "KorvaneContent.h"
#include "PLKorvaneAudioProcessor.h"
#include "PLKorvaneAudioProcessorEditor.h"
#include "PageLayout.h"
#include "../common/WritePng.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <vector>

namespace
{
// The README's picture: "Growl 11" has a sustain level, so the envelope graph shows all four
// stages, and its fuzz and sine fold modules are both switched on on the fourth module page.
constexpr int docsProgram = 110;
constexpr int docsModulePage = 3;

void printUsage()
{
    std::cout << "usage: korvane_screenshot [output-folder] [program 0-249] [module page 0-9]\n"
                 "       korvane_screenshot --docs [file]\n"
                 "Writes korvane-editor-1x.png and korvane-editor-2x.png (default folder: the current one).\n"
                 "--docs writes the README's picture at 1x (default: " KORVANE_DOCS_PICTURE ")\n"
                 "and checks that the file holds a PNG of the editor's size.\n";
}

/** The editor of a fresh processor on a program and a module page, photographed at each scale.
    The window stays at its design size; the snapshot's scale gives the larger pictures, as a
    display with that pixel density would show them. Empty when no editor could be made. */
std::vector<juce::Image> photographEditor (int program, int modulePage, const std::vector<int>& scales)
{
    PLKorvaneAudioProcessor processor;
    processor.setCurrentProgram (program);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* korvaneEditor = dynamic_cast<PLKorvaneAudioProcessorEditor*> (editor.get());

    if (korvaneEditor == nullptr)
    {
        std::cerr << "the processor made no Korvane editor\n";
        return {};
    }

    auto& page = *korvaneEditor->getContent();
    page.setModPage (modulePage);
    // One refresh so the labels and the program name show what the processor holds.
    page.timerCallback();

    std::vector<juce::Image> images;

    for (const auto scale : scales)
        images.push_back (editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) scale));

    return images;
}

/** True when the file decodes as a PNG of the editor's page at 1x. */
bool holdsPageSizedPng (const juce::File& file)
{
    juce::FileInputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.canUnderstand (stream) || ! stream.setPosition (0))
        return false;

    const auto image = png.decodeImage (stream);
    return image.getWidth() == korvane::pageLayout::pageWidth && image.getHeight() == korvane::pageLayout::pageHeight;
}

int writeDocsPicture (const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
    {
        std::cerr << "cannot create " << file.getParentDirectory().getFullPathName() << "\n";
        return 1;
    }

    const auto images = photographEditor (docsProgram, docsModulePage, { 1 });

    if (images.empty() || ! korvane::tools::writePng (images.front(), file))
        return 1;

    if (! holdsPageSizedPng (file))
    {
        std::cerr << file.getFullPathName() << " is not a " << korvane::pageLayout::pageWidth << " x "
                  << korvane::pageLayout::pageHeight << " PNG\n";
        return 1;
    }

    return 0;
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

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args[0] == "--docs")
        return writeDocsPicture (cwd.getChildFile (args.size() > 1 ? args[1] : juce::String (KORVANE_DOCS_PICTURE)));

    const auto outputFolder = args.size() > 0 ? cwd.getChildFile (args[0]) : cwd;
    const auto program = args.size() > 1 ? args[1].getIntValue() : 0;
    const auto modulePage = args.size() > 2 ? args[2].getIntValue() : 0;

    if (! outputFolder.createDirectory())
    {
        std::cerr << "cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    const std::vector<int> scales { 1, 2 };
    const auto images = photographEditor (program, modulePage, scales);

    if (images.empty())
        return 1;

    bool ok = true;

    for (size_t i = 0; i < images.size(); ++i)
        ok = korvane::tools::writePng (images[i], outputFolder.getChildFile ("korvane-editor-" + juce::String (scales[i]) + "x.png")) && ok;

    return ok ? 0 : 1;
}
