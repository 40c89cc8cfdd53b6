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
    // Written by host threads (program and state calls), read by the editor's timer.
    std::atomic<int> currentProgram { 0 };
    std::array<std::atomic<float>*, 12> mainParamValues {};
    std::array<ModSlotParams, korvane::numModSlots> modSlotParams {};

private:
    /** Tells the host the values that restores changed, from the message thread: a host learns
        of values set while it restores a state only from there. */
    struct HostValueAnnouncer : juce::AsyncUpdater
    {
        explicit HostValueAnnouncer (PLKorvaneAudioProcessor& p) : processor (p) {}
        ~HostValueAnnouncer() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

        PLKorvaneAudioProcessor& processor;
    };

    /** Applies a program that a host chose on another thread, on the message thread. */
    struct ProgramApplier : juce::AsyncUpdater
    {
        explicit ProgramApplier (PLKorvaneAudioProcessor& p) : processor (p) {}
        ~ProgramApplier() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { processor.applyPendingProgram(); }

        PLKorvaneAudioProcessor& processor;
    };

    void applyProgram (int index);
    void applyPendingProgram();

    static constexpr int noPendingProgram = -1;

    // A program chosen off the message thread waits here until the message thread applies it.
    // Applied there, its values reach the host at once; written from another thread, the VST3
    // client would hold them back and hand them to the host with a later block, after a state
    // that the host restored in between. A restore empties it, so the restored state wins.
    std::atomic<int> pendingProgram { noPendingProgram };
    // Held while a program is applied and while a state is restored, so neither sees half the other.
    juce::CriticalSection programLock;
    // Indices of the parameters that restores changed and the host has not been told of yet;
    // under programLock. Only these are announced: a host queues what it hears, and Ardour drops
    // what overflows its queue, so a program's changes and all 132 values again, close together,
    // lost the last few.
    juce::BigInteger unannouncedParameters;

    HostValueAnnouncer hostValueAnnouncer { *this };
    ProgramApplier programApplier { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PLKorvaneAudioProcessor)
};
