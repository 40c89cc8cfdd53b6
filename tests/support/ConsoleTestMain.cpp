// Test entry point for suites that draw nothing and run without a display: no message manager,
// no window system.
#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

int main (int argc, char** argv)
{
    // Flush denormals as the plug-in's audio callback does, so measured values match.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
