// Draws every image of the editor and writes them as PNG files (by default into resources/).
#include "ArtworkLayout.h"
#include "BackgroundArtwork.h"
#include "KnobArtwork.h"
#include "LedArtwork.h"
#include "PreviewArtwork.h"
#include "../common/WritePng.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int knobFrames = 64;
constexpr int meterFrames = 32;
constexpr int pageDotFrames = 9;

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

    bool ok = korvane::tools::writePng (drawBackground(), outputDir.getChildFile ("Background.png"));
    ok = korvane::tools::writePng (drawMeterStrip (meterFrames), outputDir.getChildFile ("Base_LED.png")) && ok;
    ok = korvane::tools::writePng (drawPageDotStrip (pageDotFrames), outputDir.getChildFile ("PageIndicator_LED.png")) && ok;

    for (const auto& knob : mainKnobs)
        ok = korvane::tools::writePng (drawKnobStrip (knob.bounds.getWidth(), knob.bounds.getHeight(), knobFrames),
                       outputDir.getChildFile (knobImageFile (knob.image))) && ok;

    const auto modStrip = drawKnobStrip (modKnobWidth, modKnobHeight, knobFrames);
    for (const auto& strip : strips)
        for (const auto& knob : strip.knobs)
            ok = korvane::tools::writePng (modStrip, outputDir.getChildFile (knobImageFile (knob.image))) && ok;

    // With --preview, pictures of the composed page at 1x and 2x go next to the images'
    // folder, for judging the artwork; they are not resources.
    if (ok && preview)
        for (float scale : { 1.0f, 2.0f })
            ok = korvane::tools::writePng (drawPreview (outputDir, scale),
                           outputDir.getSiblingFile ("preview-" + juce::String ((int) scale) + "x.png")) && ok;

    return ok ? 0 : 1;
}
