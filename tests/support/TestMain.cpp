// Test entry point: JUCE is initialised first so the test thread is JUCE's message thread.
#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }
}

int main (int argc, char** argv)
{
    // Without an application object JUCE does not install its tolerant X error handler, and
    // putting a window on a bare virtual display would abort; this hook makes it install it.
    juce::JUCEApplicationBase::createInstance = &noApplication;

    // Flush denormals as the plug-in's audio callback does, so measured values match.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
