// The file a host hands to JUCE's VST3 hosting for a plug-in bundle.
#pragma once

#include <juce_core/juce_core.h>

namespace korvane
{
/** JUCE 7's VST3 hosting loads a bundle folder on Linux and macOS, but on Windows it wants the DLL
    inside the bundle (Contents/x86_64-win/<bundle name>). A plain file is passed on as it is. */
inline juce::File vst3FileToLoad (const juce::File& bundle)
{
   #if JUCE_WINDOWS
    if (bundle.isDirectory())
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
   #endif
    return bundle;
}
} // namespace korvane
