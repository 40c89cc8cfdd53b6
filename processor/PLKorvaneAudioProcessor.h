// The plug-in's audio processor: parameters, buses and the glue between the host and the synth engine.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "MidiLearnManager.h"
#include "ParamSnapshot.h"
#include "SynthEngine.h"

class PLKorvaneAudioProcessor : public juce::AudioProcessor
{
public:
    PLKorvaneAudioProcessor();
    ~PLKorvaneAudioProcessor() override;

    const juce::String getName() const override { return "Korvane"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 3.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    // The editor window (PLKorvaneAudioProcessorEditor).
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Builds the 132 parameters in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The module kinds whose knob a receives the modulation-wheel boost. */
    static bool isDriveModuleKind (int kind) noexcept;

    /** The current parameter values in engine units, with the modulation-wheel boost applied.
        Reads each value once through the cached pointers; never allocates or locks. */
    korvane::ParamSnapshot buildParamSnapshot() const noexcept;

    /** Renders one block: voice up to each MIDI event, the event, then chain and output stage. */
    void renderSynth (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void handleNoteOn (int note, float velocity);
    void handleNoteOff (int note);

    /** Cached value pointers of one module slot's three parameters. */
    struct ModSlotParams
    {
        std::atomic<float>* on = nullptr;
        std::atomic<float>* a = nullptr;
        std::atomic<float>* b = nullptr;
    };

    // Room for every distinct note byte is reserved at construction, so holding notes never
    // allocates on the audio thread. The list's minimum size keeps removals from shrinking that
    // storage (the reservation rounds up, to less than twice the request).
    static constexpr int heldNoteCapacity = 256;
    using HeldNoteList = juce::Array<int, juce::DummyCriticalSection, 2 * heldNoteCapacity>;

    juce::AudioProcessorValueTreeState apvts;
    juce::AudioProcessorValueTreeState& apvtsRef;
    MidiLearnManager midiLearn;
    std::atomic<float> outputPeak { 0.0f };
    korvane::SynthEngine engine;
    HeldNoteList heldNotes;
    float modWheel = 0.0f;
    // Written by host threads (program and state calls) under programLock, read by the editor's timer.
    std::atomic<int> currentProgram { 0 };
    std::array<std::atomic<float>*, 12> mainParamValues {};
    std::array<ModSlotParams, korvane::numModSlots> modSlotParams {};

private:
    void applyProgram (int index);

    // Held while a program is applied and while a state is saved or restored: hosts make these
    // calls from threads of their own, and none may see half of another. Never taken on the audio
    // thread, and nothing done under it waits for another thread.
    juce::CriticalSection programLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PLKorvaneAudioProcessor)
};
