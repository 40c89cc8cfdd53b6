// Benchmark entry point: denormals flushed as in the plug-in's audio callback, and JUCE's message
// machinery (which the processor's MIDI-learn timer needs) set up for the whole run and shut down
// before the program's static objects go.
#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
