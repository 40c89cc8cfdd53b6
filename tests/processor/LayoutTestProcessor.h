// A bare processor owning a parameter tree with the plug-in's real 132 parameters, and a host-side recorder of parameter changes.
#pragma once

#include "PLKorvaneAudioProcessor.h"
#include "StubProcessor.h"

#include <vector>

namespace korvane::test
{
/** Holds the real parameter layout without the engine, so units that work on the parameter
    tree can be tested alone. */
class LayoutTestProcessor : public StubProcessor
{
public:
    LayoutTestProcessor() : StubProcessor (PLKorvaneAudioProcessor::createParameterLayout()) {}

    juce::String idOf (int parameterIndex) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (getParameters()[parameterIndex]))
            return p->paramID;
        return {};
    }

    float plainValue (const juce::String& id) const { return apvts.getRawParameterValue (id)->load(); }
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
