// Benchmark entry point: denormals flushed as in the plug-in's audio callback.
#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

int main (int argc, char** argv)
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
