// Draws every image of the editor and writes them as PNG files (by default into resources/).
#include "ArtworkLayout.h"
#include "BackgroundArtwork.h"
#include "KnobArtwork.h"
#include "LedArtwork.h"
#include "PreviewArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int knobFrames = 64;
constexpr int meterFrames = 32;
constexpr int pageDotFrames = 9;

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream appends to an existing file, so start from nothing.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << file.getFileName() << "  " << image.getWidth() << " x " << image.getHeight() << "\n";
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // Fonts and image formats need JUCE's GUI side, though no window is opened.
    juce::ScopedJuceInitialiser_GUI juce;
    using namespace korvane::artwork;

    // Arguments: an output folder (default: the project's resources/) and --preview.
    juce::File outputDir (KORVANE_RESOURCES_DIR);
    bool preview = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--preview")
            preview = true;
        else
            outputDir = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
    }

    if (! outputDir.createDirectory())
    {
        std::cerr << "cannot create " << outputDir.getFullPathName() << "\n";
        return 1;
    }

    bool ok = writePng (drawBackground(), outputDir.getChildFile ("Background.png"));
    ok = writePng (drawMeterStrip (meterFrames), outputDir.getChildFile ("Base_LED.png")) && ok;
    ok = writePng (drawPageDotStrip (pageDotFrames), outputDir.getChildFile ("PageIndicator_LED.png")) && ok;

    for (const auto& knob : mainKnobs)
        ok = writePng (drawKnobStrip (knob.bounds.getWidth(), knob.bounds.getHeight(), knobFrames),
                       outputDir.getChildFile (knob.fileName)) && ok;

    const auto modStrip = drawKnobStrip (modKnobWidth, modKnobHeight, knobFrames);
    for (const auto* fileName : modKnobFiles)
        ok = writePng (modStrip, outputDir.getChildFile (fileName)) && ok;

    // With --preview, pictures of the composed page at 1x and 2x go next to the images'
    // folder, for judging the artwork; they are not resources.
    if (ok && preview)
        for (float scale : { 1.0f, 2.0f })
            ok = writePng (drawPreview (outputDir, scale),
                           outputDir.getSiblingFile ("preview-" + juce::String ((int) scale) + "x.png")) && ok;

    return ok ? 0 : 1;
}
