// The plug-in's audio processor: parameters, buses and the glue between the host and the synth engine.
#include "PLKorvaneAudioProcessor.h"

#include "ModKind.h"
#include "ModSlotInfo.h"
#include "PLKorvaneAudioProcessorEditor.h"
#include "FactoryPresets.h"
#include "KnownState.h"
#include "ParameterIds.h"
#include "ParameterLayout.h"
#include "ParameterWriter.h"
#include "StateKeys.h"

#include <cmath>
#include <iterator>
#include <optional>

namespace
{
namespace id = korvane::paramId;

// Order of mainParamValues; the snapshot fields are filled in the same order.
constexpr const char* mainParamIds[] = { id::tune,  id::fine,    id::glide,   id::pitchAmount, id::pitchTime, id::attack,
                                         id::decay, id::sustain, id::release, id::tone,        id::click,     id::level };
static_assert (std::size (mainParamIds) == std::tuple_size_v<decltype (PLKorvaneAudioProcessor::mainParamValues)>);

enum MainParam
{
    tuneParam,
    fineParam,
    glideParam,
    pitchAmountParam,
    pitchTimeParam,
    attackParam,
    decayParam,
    sustainParam,
    releaseParam,
    toneParam,
    clickParam,
    levelParam
};

// How far the modulation wheel at full turns up knob a of the drive modules.
constexpr float modWheelDriveBoost = 0.35f;
// Falling factor of the output meter per block.
constexpr float meterFall = 0.6f;
// Pitch wheel: 14-bit value around 8192, +-2 semitones.
constexpr float pitchWheelSemitonesPerStep = 0.0001220703125f * 2.0f;
constexpr float velocityScale = 0.007874016f; // 1 / 127
// Gain of an older held note that restarts a silent voice when the newer one is released.
constexpr float returningNoteGain = 0.85f;

constexpr int modWheelController = 1;
constexpr int allSoundOffController = 120;
constexpr int allNotesOffController = 123;
} // namespace

PLKorvaneAudioProcessor::PLKorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, korvane::stateKey::parameters, createParameterLayout()),
      apvtsRef (apvts),
      midiLearn (apvts)
{
    heldNotes.ensureStorageAllocated (heldNoteCapacity);

    for (size_t i = 0; i < mainParamValues.size(); ++i)
        mainParamValues[i] = apvts.getRawParameterValue (mainParamIds[i]);

    for (int i = 0; i < korvane::numModSlots; ++i)
    {
        auto& slot = modSlotParams[(size_t) i];
        slot.on = apvts.getRawParameterValue (modOnParamId (i));
        slot.a = apvts.getRawParameterValue (modAParamId (i));
        slot.b = apvts.getRawParameterValue (modBParamId (i));
    }
}

PLKorvaneAudioProcessor::~PLKorvaneAudioProcessor()
{
    heldNotes.clear();
}

bool PLKorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

bool PLKorvaneAudioProcessor::isDriveModuleKind (int kind) noexcept
{
    return korvane::isDriveModuleKind (static_cast<korvane::ModKind> (kind));
}

// The plug-in's own editor window; the host owns it and deletes it before the processor.
juce::AudioProcessorEditor* PLKorvaneAudioProcessor::createEditor() { return new PLKorvaneAudioProcessorEditor (*this); }
bool PLKorvaneAudioProcessor::hasEditor() const { return true; }

korvane::ParamSnapshot PLKorvaneAudioProcessor::buildParamSnapshot() const noexcept
{
    korvane::ParamSnapshot p;
    auto load = [this] (MainParam index) { return mainParamValues[(size_t) index]->load(); };

    p.tune = load (tuneParam);
    p.fine = load (fineParam);
    p.glide = load (glideParam);
    p.pitchAmount = load (pitchAmountParam);
    p.pitchTime = load (pitchTimeParam);
    p.attack = load (attackParam);
    p.decay = load (decayParam);
    p.sustain = load (sustainParam) * 0.01f;
    p.release = load (releaseParam);
    p.tone = load (toneParam);
    p.click = load (clickParam) * 0.01f;
    p.level = load (levelParam);

    for (size_t i = 0; i < p.slots.size(); ++i)
    {
        const auto& source = modSlotParams[i];
        auto& slot = p.slots[i];

        slot.on = source.on->load() > 0.5f;
        slot.b = source.b->load() * 0.01f;
        slot.a = source.a->load() * 0.01f;

        if (korvane::isDriveModuleKind (korvane::modSlotInfos[i].kind))
            slot.a = juce::jlimit (0.0f, 1.0f, slot.a + modWheelDriveBoost * modWheel);
    }

    return p;
}

void PLKorvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock);
    engine.setParameters (buildParamSnapshot());
    heldNotes.clearQuick();

    const auto latency = (int) engine.getOversamplerLatency();

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void PLKorvaneAudioProcessor::releaseResources()
{
    engine.reset();
    heldNotes.clearQuick();
}

void PLKorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    midiLearn.processMidi (midiMessages);
    renderSynth (buffer, midiMessages);
}

void PLKorvaneAudioProcessor::handleNoteOn (int note, float velocity)
{
    const auto wasHeld = ! heldNotes.isEmpty();

    heldNotes.removeAllInstancesOf (note);
    heldNotes.add (note);

    const auto gain = velocity * 0.75f + 0.25f;

    if (engine.isSilent())
    {
        engine.startNote (note, gain);
        return;
    }

    // Legato (another note held while the voice sounds) only moves the glide target.
    engine.glideTo (note);

    if (! wasHeld)
        engine.retrigger (gain);
}

void PLKorvaneAudioProcessor::handleNoteOff (int note)
{
    heldNotes.removeAllInstancesOf (note);

    if (heldNotes.isEmpty())
    {
        engine.release();
        return;
    }

    // The older note comes back: a sounding voice glides to it, a silent one restarts on it.
    const auto last = heldNotes.getLast();

    if (engine.isSilent())
        engine.startNote (last, returningNoteGain);
    else
        engine.glideTo (last);
}

void PLKorvaneAudioProcessor::renderSynth (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const auto totalOuts = juce::jmin (getTotalNumOutputChannels(), numChannels);

    buffer.clear();
    engine.setParameters (buildParamSnapshot());

    // A buffer without channels still advances the voice and applies its events.
    float* out = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    int rendered = 0;

    auto renderUpTo = [&] (int end)
    {
        for (; rendered < end; ++rendered)
        {
            const auto sample = engine.renderVoiceSample();

            if (out != nullptr)
                out[rendered] = sample;
        }
    };

    for (const auto event : midi)
    {
        renderUpTo (juce::jlimit (0, numSamples, event.samplePosition));

        // Read the raw bytes rather than building a juce::MidiMessage, which would allocate for
        // long system-exclusive events; bytes missing from a truncated message read as 0.
        if (event.numBytes <= 0)
            continue;

        auto byteAt = [&event] (int index) { return index < event.numBytes ? (int) event.data[index] : 0; };
        const auto status = byteAt (0) & 0xf0;
        const auto data1 = byteAt (1);
        const auto data2 = byteAt (2);

        if (status == 0x90 && data2 != 0)
        {
            handleNoteOn (data1, (float) data2 * velocityScale);
        }
        else if (status == 0x80 || status == 0x90)
        {
            handleNoteOff (data1);
        }
        else if (status == 0xe0)
        {
            engine.setPitchBend ((float) ((data2 * 128 + data1) - 8192) * pitchWheelSemitonesPerStep);
        }
        else if (status == 0xb0)
        {
            if (data1 == modWheelController)
            {
                modWheel = (float) data2 / 127.0f;
            }
            else if (data1 == allNotesOffController || data1 == allSoundOffController)
            {
                heldNotes.clearQuick();
                engine.release();
            }
        }
    }

    renderUpTo (numSamples);

    if (out != nullptr)
        engine.processPostChain (out, numSamples);

    const auto peak = numChannels > 0 ? buffer.getMagnitude (0, 0, numSamples) : 0.0f;
    const auto previous = outputPeak.load();
    outputPeak.exchange (juce::jlimit (0.0f, 1.0f, juce::jmax (peak, previous * meterFall)));

    if (numSamples > 0)
        for (int channel = 1; channel < totalOuts; ++channel)
            buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PLKorvaneAudioProcessor(); }

//==============================================================================
// Factory programs

int PLKorvaneAudioProcessor::getNumPrograms() { return (int) getFactoryPresets().size(); }

int PLKorvaneAudioProcessor::getCurrentProgram() { return currentProgram; }

const juce::String PLKorvaneAudioProcessor::getProgramName (int index) { return getFactoryPresetName (index); }

// A host chooses a program on a thread of its own (with VST3, through the program parameter on
// the controller), and the editor on the message thread; either way the program is applied before
// the call returns, so whatever the host does next (an edit, a save, a restore, a block) follows it.
void PLKorvaneAudioProcessor::setCurrentProgram (int index)
{
    if (! isFactoryPresetIndex (index))
        return;

    const juce::ScopedLock lock (programLock);
    applyProgram (index);
}

void PLKorvaneAudioProcessor::applyProgram (int index)
{
    // The index last, so that a state saved with it holds the program's values.
    applyFactoryPreset (apvts, getFactoryPresets()[(size_t) index]);
    currentProgram = index;
}

//==============================================================================
// Saved state: the parameter tree as single-line XML in the framework's "VC2!" framing.

void PLKorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // Hosts save from threads of their own while the message thread writes the live tree (the
    // parameter flush, MIDI learn, preset files), so the block is built from a copy and the live
    // tree is left alone.
    juce::ValueTree state;
    const juce::ScopedLock programLockHeld (programLock);

    {
        const juce::ScopedLock lock (midiLearn.getStateLock());
        state = apvts.copyState();
        midiLearn.writeMappingsTo (state);
    }

    state.setProperty (korvane::stateKey::presetIndex, currentProgram.load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

namespace
{
/** Unframes a state block as the framework does, then reads what the plug-in keeps of it: a
    truncated or hostile text is refused whole rather than half-applied, and no name the plug-in
    does not read ever reaches the framework. */
std::optional<juce::ValueTree> readStateBlock (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& apvts)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356) // "VC2!"
        return {};

    const auto count = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (count <= 0)
        return {};

    return readKnownState (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, count), apvts);
}
} // namespace

void PLKorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Only what the plug-in reads is kept: a block carrying thousands of other entries would
    // otherwise be kept and written again by every save, at a cost that grows with their square.
    auto newState = readStateBlock (data, sizeInBytes, apvts);

    if (! newState)
        return;

    const juce::ScopedLock programLockHeld (programLock);
    const juce::ScopedLock lock (midiLearn.getStateLock());
    apvts.replaceState (*newState);
    canonicaliseParameters (*this);
    midiLearn.loadFromState();

    // An index that is not an integer in range ("1e10", "4294967297") is out of range: the
    // program stays.
    const auto index = stateInteger (apvts.state.getProperty (korvane::stateKey::presetIndex, 0));

    if (index && isFactoryPresetIndex (*index))
        currentProgram = *index;
}
