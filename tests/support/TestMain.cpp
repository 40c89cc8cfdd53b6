// Test entry point: JUCE is initialised first so the test thread is JUCE's message thread.
#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if KORVANE_SANITIZED && defined(__linux__)
#include <dlfcn.h>
#endif

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

/** JUCE loads the X libraries when a window first needs a display and unloads them at shutdown;
    LeakSanitizer's check at exit then finds what those libraries' globals still held unreachable
    and reports it as leaked. Holding one more reference keeps them mapped until the check. */
void keepDisplayLibrariesLoadedForLeakCheck()
{
#if KORVANE_SANITIZED && defined(__linux__)
    for (auto* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                        "libXrandr.so.2", "libXrender.so.1" })
        dlopen (name, RTLD_LAZY | RTLD_GLOBAL);
#endif
}
} // namespace

int main (int argc, char** argv)
{
    // Without an application object JUCE does not install its tolerant X error handler, and
    // putting a window on a bare virtual display would abort; this hook makes it install it.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    keepDisplayLibrariesLoadedForLeakCheck();

    // Flush denormals as the plug-in's audio callback does, so measured values match.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
