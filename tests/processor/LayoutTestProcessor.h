// A bare processor owning a parameter tree with the plug-in's real 132 parameters, and a host-side recorder of parameter changes.
#pragma once

#include "PLKorvaneAudioProcessor.h"

#include <vector>

namespace korvane::test
{
/** Holds the real parameter layout without the engine, so units that work on the parameter
    tree can be tested alone. */
class LayoutTestProcessor : public juce::AudioProcessor
{
public:
    LayoutTestProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          apvts (*this, nullptr, "PARAMETERS", PLKorvaneAudioProcessor::createParameterLayout())
    {
    }

    const juce::String getName() const override { return "LayoutTest"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::String idOf (int parameterIndex) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (getParameters()[parameterIndex]))
            return p->paramID;
        return {};
    }

    float plainValue (const juce::String& id) const { return apvts.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState apvts;
};

/** Records every parameter change that the host is told of, in order. */
struct HostChangeRecorder : public juce::AudioProcessorListener
{
    struct Change
    {
        int parameterIndex;
        float value01;
    };

    explicit HostChangeRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostChangeRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<Change> changes;
};
} // namespace korvane::test
