// Cost of the processor's block render at 48 kHz, 128-sample stereo blocks, with a note held.
#include <benchmark/benchmark.h>

#include "PLKorvaneAudioProcessor.h"
#include "ParameterIds.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

/** Reports "rtf": seconds of audio rendered per second of CPU time. */
void processBlockWithModules (benchmark::State& state, bool allModulesOn)
{
    PLKorvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);

    // Hold the note for good: full sustain keeps the voice sounding through the whole run.
    processor.apvts.getParameter (korvane::paramId::sustain)->setValueNotifyingHost (1.0f);

    for (int i = 0; i < korvane::numModSlots; ++i)
        processor.apvts.getParameter (modOnParamId (i))->setValueNotifyingHost (allModulesOn ? 1.0f : 0.0f);

    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer noteOn, none;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 0);
    processor.processBlock (buffer, noteOn);

    for (auto _ : state)
    {
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void BM_ProcessBlockAllModulesOff (benchmark::State& state) { processBlockWithModules (state, false); }
void BM_ProcessBlockAllModulesOn (benchmark::State& state) { processBlockWithModules (state, true); }
} // namespace

BENCHMARK (BM_ProcessBlockAllModulesOff);
BENCHMARK (BM_ProcessBlockAllModulesOn);
