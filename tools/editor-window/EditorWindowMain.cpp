// Hosts a Korvane VST3 bundle as a host does and shows the plug-in's editor in a window at the top
// left of the screen, so that a screenshot of the display shows it. Prints the editor's size when it
// opens and after a host resize, then "ready", and keeps the window open for the given time.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <VST3BundleFile.h>

#include "PageLayout.h"

#include <filesystem>
#include <iostream>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

/** The host's window: it follows the size of the editor inside it. Opaque, as hosts' windows are
    (a see-through one becomes a layered window on Windows, which a screenshot of the display misses). */
struct HostWindow : juce::Component
{
    HostWindow() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }
};

void runMessagesFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

void printSize (const char* when, const juce::Component& editor)
{
    std::cout << when << ": " << editor.getWidth() << " x " << editor.getHeight() << std::endl;
}

int run (const juce::StringArray& args)
{
    if (args.contains ("--help") || args.size() > 2)
    {
        std::cout << "usage: korvane_editor_window [bundle.vst3] [seconds to keep the window open (default 5)]\n";
        return args.contains ("--help") ? 0 : 2;
    }

    const auto bundlePath = std::filesystem::absolute (args.size() > 0 ? args[0].toStdString() : std::string (KORVANE_DEFAULT_BUNDLE))
                                .lexically_normal().string();
    const juce::File bundle (juce::String (bundlePath).trimCharactersAtEnd ("/\\"));
    const auto seconds = args.size() > 1 ? args[1].getDoubleValue() : 5.0;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, korvane::vst3FileToLoad (bundle).getFullPathName());

    juce::String error;
    auto plugin = found.isEmpty() ? nullptr : format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);

    if (plugin == nullptr)
    {
        std::cerr << "cannot load " << bundle.getFullPathName() << " " << error << std::endl;
        return 1;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

    if (editor == nullptr)
    {
        std::cerr << "the plug-in made no editor" << std::endl;
        return 1;
    }

    HostWindow window;
    window.addAndMakeVisible (*editor);
    window.setTopLeftPosition (0, 0);
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addToDesktop (0);
    window.setVisible (true);
    runMessagesFor (500);
    printSize ("opened", *editor);

    // A host asking for a size of the wrong shape: the editor keeps its aspect ratio.
    editor->setSize (1000, 900);
    runMessagesFor (300);
    printSize ("asked for 1000 x 900", *editor);

    editor->setSize (korvane::pageLayout::pageWidth, korvane::pageLayout::pageHeight);
    runMessagesFor (1000);
    printSize ("ready", *editor);
    runMessagesFor ((int) (seconds * 1000.0));

    window.removeChildComponent (editor.get());
    editor.reset();
    window.removeFromDesktop();
    runMessagesFor (100);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // With no application object JUCE would not install its tolerant X error handler on Linux.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
