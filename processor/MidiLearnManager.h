// Drives parameters from MIDI controllers and learns new controller assignments.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** One controller-and-channel pair driving one parameter. A mapping whose cc lies outside
    0..127, whose channel lies outside 1..16 or whose ID names no parameter is kept and saved,
    but drives nothing. */
struct MidiMapping
{
    int cc = -1;
    int channel = -1;
    juce::String paramId;
};

/** Keeps the controller mappings, turns mapped Control Change messages into parameter changes
    and carries out the learning of a new mapping.

    processMidi() is the only audio-thread call: it reads a table of atomic pointers and writes
    into a lock-free queue, which a 16 ms timer empties on the message thread through
    setValueNotifyingHost, so the host records the changes like any other. Everything else runs
    on the message thread (saving and loading where the host's state calls run).
*/
class MidiLearnManager : public juce::Timer
{
public:
    enum State
    {
        idle = 0,
        waitingForCc = 1,
        waitingForControl = 2,
        mapped = 3
    };

    /** One queued parameter change; a slot never written holds { nullptr, 0 }. */
    struct PendingChange
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float value01 = 0.0f;
    };

    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    /** The queue keeps one slot free, so at most queueCapacity - 1 changes wait at once. */
    static constexpr int queueCapacity = 512;
    static constexpr int timerIntervalMs = 16;

    /** The tree must outlive the manager: the table and the queue point at its parameters. */
    explicit MidiLearnManager (juce::AudioProcessorValueTreeState& parameterTree);
    ~MidiLearnManager() override;

    /** Audio thread: captures a controller while learning, otherwise queues the changes of
        mapped controllers. Never allocates, locks or waits. */
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    /** Message thread: applies the queued changes, then takes over a captured controller. */
    void timerCallback() override;

    void startLearn();
    void cancelLearn();
    /** Maps the controller captured by learning to the parameter; any mapping of the same pair
        or of the same parameter is replaced. */
    void assignPendingTo (const juce::String& paramId);
    void clearAllMappings();

    void rebuildLookup();
    /** Writes the mappings as the last child "MIDI_MAPPINGS" of the parameter tree's state. */
    void saveToState();
    /** The same into another tree, such as a copy of the state: every "MIDI_MAPPINGS" child it
        holds goes, and the current list becomes its last child. Any thread. */
    void writeMappingsTo (juce::ValueTree& state) const;
    /** Removes every "MIDI_MAPPINGS" child: a stale second list left in front would be read first. */
    static void removeMappingsFrom (juce::ValueTree& state);
    /** True for a "MIDI_MAPPINGS" tree. */
    static bool isMappingList (const juce::ValueTree& tree);
    /** Reads the mappings back from the state's "MIDI_MAPPINGS" child: a missing number reads as
        -1, one that is not a decimal integer refuses its entry. */
    void loadFromState();

    void setState (State newState);
    void pushChange (juce::RangedAudioParameter* parameter, float value01) noexcept;
    void applyPendingChanges();

    const std::vector<MidiMapping>& getMappings() const noexcept { return mappings; }

    /** Guards the parameter tree's non-parameter state ("MIDI_MAPPINGS", "presetIndex",
        "presetName") and the mapping list. A host may save or restore the plug-in's state from
        a thread other than the message thread, so every reader and writer of that state holds
        it: the manager itself, the processor's state functions and the preset manager. The
        audio thread never takes it. */
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

    /** Called after every change of the learn state, from the message thread. Whoever installs
        it must empty it before the objects it refers to go away. */
    std::function<void()> onStateChange;

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::CriticalSection stateLock;
    std::vector<MidiMapping> mappings;

    // The audio thread's copy of the mappings: [channel - 1][cc].
    std::array<std::array<std::atomic<juce::RangedAudioParameter*>, numControllers>, numChannels> lookup;

    juce::AbstractFifo fifo { queueCapacity };
    std::array<PendingChange, queueCapacity> pendingChanges {};

    // The controller captured by the audio thread while learning; the numbers are valid once
    // captured is set, and only the timer clears it again.
    std::atomic<bool> captured { false };
    std::atomic<int> capturedCc { -1 };
    std::atomic<int> capturedChannel { -1 };

public:
    // Read by the editor's overlay; only the manager writes them.
    std::atomic<State> learnState { idle };
    juce::String lastMappedParamId;
    int pendingCc = -1;
    int pendingChannel = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
