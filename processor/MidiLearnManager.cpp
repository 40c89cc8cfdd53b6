// Drives parameters from MIDI controllers and learns new controller assignments.
#include "MidiLearnManager.h"

#include "KnownState.h"
#include "StateKeys.h"

namespace
{
const auto& mapType = korvane::stateKey::map;
const auto& ccProperty = korvane::stateKey::mapCc;
const auto& channelProperty = korvane::stateKey::mapChannel;
const auto& paramProperty = korvane::stateKey::mapParam;

bool isActiveMapping (const MidiMapping& mapping)
{
    return mapping.channel >= 1 && mapping.channel <= MidiLearnManager::numChannels
        && mapping.cc >= 0 && mapping.cc < MidiLearnManager::numControllers;
}
} // namespace

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& parameterTree)
    : apvts (parameterTree)
{
    for (auto& channel : lookup)
        for (auto& entry : channel)
            entry.store (nullptr, std::memory_order_relaxed);

    startTimer (timerIntervalMs);
}

MidiLearnManager::~MidiLearnManager()
{
    stopTimer();
}

void MidiLearnManager::processMidi (const juce::MidiBuffer& midi) noexcept
{
    // One state for the whole buffer, so a buffer is either learnt from or applied, never split.
    const auto state = learnState.load (std::memory_order_acquire);

    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3 || (metadata.data[0] & 0xf0) != 0xb0)
            continue;

        const auto channel = (metadata.data[0] & 0x0f) + 1;
        const auto cc = (int) metadata.data[1];
        const auto value = (int) metadata.data[2];

        if (state == waitingForCc)
        {
            // Only the first controller counts; the timer hands it to the message thread.
            if (! captured.load (std::memory_order_acquire))
            {
                capturedCc.store (cc, std::memory_order_relaxed);
                capturedChannel.store (channel, std::memory_order_relaxed);
                captured.store (true, std::memory_order_release);
            }

            continue;
        }

        if (cc >= numControllers)
            continue;

        if (auto* parameter = lookup[(size_t) channel - 1][(size_t) cc].load (std::memory_order_acquire))
            pushChange (parameter, (float) juce::jmin (value, 127) / 127.0f);
    }
}

void MidiLearnManager::pushChange (juce::RangedAudioParameter* parameter, float value01) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 + size2 == 0)
        return; // full: the change is dropped

    pendingChanges[(size_t) (size1 > 0 ? start1 : start2)] = { parameter, value01 };
    fifo.finishedWrite (1);
}

void MidiLearnManager::applyPendingChanges()
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);

    auto applyRange = [this] (int start, int size)
    {
        for (int i = start; i < start + size; ++i)
            if (const auto& change = pendingChanges[(size_t) i]; change.parameter != nullptr)
                change.parameter->setValueNotifyingHost (change.value01);
    };

    applyRange (start1, size1);
    applyRange (start2, size2);
    fifo.finishedRead (size1 + size2);
}

void MidiLearnManager::timerCallback()
{
    applyPendingChanges();

    if (learnState.load() == waitingForCc && captured.load (std::memory_order_acquire))
    {
        pendingCc = capturedCc.load (std::memory_order_relaxed);
        pendingChannel = capturedChannel.load (std::memory_order_relaxed);
        captured.store (false, std::memory_order_release);
        setState (waitingForControl);
    }
}

void MidiLearnManager::startLearn()
{
    captured.store (false, std::memory_order_release);
    pendingCc = -1;
    pendingChannel = -1;
    setState (waitingForCc);
}

void MidiLearnManager::cancelLearn()
{
    captured.store (false, std::memory_order_release);
    setState (idle);
}

void MidiLearnManager::assignPendingTo (const juce::String& paramId)
{
    if (pendingCc < 0 || paramId.isEmpty())
        return;

    {
        const juce::ScopedLock lock (stateLock);

        // One pair drives one parameter and one parameter is driven by one pair.
        mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                        [&] (const MidiMapping& m)
                                        {
                                            return (m.cc == pendingCc && m.channel == pendingChannel)
                                                || m.paramId == paramId;
                                        }),
                        mappings.end());

        mappings.push_back ({ pendingCc, pendingChannel, paramId });
        lastMappedParamId = paramId;

        rebuildLookup();
        saveToState();
    }

    // Outside the lock: the callback may reach into the editor.
    setState (mapped);
}

void MidiLearnManager::clearAllMappings()
{
    const juce::ScopedLock lock (stateLock);
    mappings.clear();
    rebuildLookup();
    saveToState();
}

void MidiLearnManager::rebuildLookup()
{
    // The whole table is worked out aside first, so each entry then changes with one store and
    // an entry that stays the same is never seen empty by the audio thread.
    std::array<std::array<juce::RangedAudioParameter*, numControllers>, numChannels> table {};

    for (const auto& mapping : mappings)
        if (isActiveMapping (mapping))
            if (auto* parameter = apvts.getParameter (mapping.paramId))
                table[(size_t) mapping.channel - 1][(size_t) mapping.cc] = parameter;

    for (size_t channel = 0; channel < table.size(); ++channel)
        for (size_t cc = 0; cc < table[channel].size(); ++cc)
            lookup[channel][cc].store (table[channel][cc], std::memory_order_release);
}

void MidiLearnManager::saveToState()
{
    const juce::ScopedLock lock (stateLock);
    writeMappingsTo (apvts.state);
}

void MidiLearnManager::writeMappingsTo (juce::ValueTree& state) const
{
    const juce::ScopedLock lock (stateLock);
    removeMappingsFrom (state);

    juce::ValueTree list (korvane::stateKey::midiMappings);

    for (const auto& mapping : mappings)
    {
        juce::ValueTree map (mapType);
        map.setProperty (ccProperty, mapping.cc, nullptr);
        map.setProperty (channelProperty, mapping.channel, nullptr);
        map.setProperty (paramProperty, mapping.paramId, nullptr);
        list.appendChild (map, nullptr);
    }

    state.appendChild (list, nullptr);
}

void MidiLearnManager::removeMappingsFrom (juce::ValueTree& state)
{
    const auto& type = korvane::stateKey::midiMappings;

    for (auto old = state.getChildWithName (type); old.isValid(); old = state.getChildWithName (type))
        state.removeChild (old, nullptr);
}

bool MidiLearnManager::isMappingList (const juce::ValueTree& tree)
{
    return tree.hasType (korvane::stateKey::midiMappings);
}

void MidiLearnManager::loadFromState()
{
    const juce::ScopedLock lock (stateLock);
    mappings.clear();

    // Entries are taken as they stand: out-of-range or missing numbers (-1) stay inert but
    // survive the next save. A number that is not an integer ("abc", "", "1e10") refuses its
    // entry: read as the framework reads it, it would be an active mapping of controller 0.
    for (const auto& map : apvts.state.getChildWithName (korvane::stateKey::midiMappings))
    {
        const auto cc = stateInteger (map.getProperty (ccProperty, -1));
        const auto channel = stateInteger (map.getProperty (channelProperty, -1));

        if (cc && channel)
            mappings.push_back ({ *cc, *channel, map.getProperty (paramProperty).toString() });
    }

    rebuildLookup();
}

void MidiLearnManager::setState (State newState)
{
    learnState.store (newState, std::memory_order_release);

    // A copy, so the callable may replace or empty onStateChange while it runs.
    if (auto callback = onStateChange)
        callback();
}
