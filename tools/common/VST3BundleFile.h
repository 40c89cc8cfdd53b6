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

/** The shared library inside a bundle for this platform (Contents/x86_64-linux/<name>.so on Linux,
    the DLL on Windows), for a host that loads the module itself. A plain file is passed on as it is. */
inline juce::File vst3ModuleBinary (const juce::File& bundle)
{
   #if JUCE_WINDOWS
    return vst3FileToLoad (bundle);
   #else
    if (! bundle.isDirectory())
        return bundle;

    return bundle.getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
   #endif
}
} // namespace korvane
