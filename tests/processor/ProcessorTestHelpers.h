// Shared helpers for the processor tests: a prepared processor, parameter setting and block rendering.
#pragma once

#include <gtest/gtest.h>

#include "PLKorvaneAudioProcessor.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace korvane::test
{
/** A MIDI message at an absolute sample position of a render. */
struct TimedMessage
{
    int position;
    juce::MidiMessage message;
};

/** A processor prepared at a rate and block size, with helpers to set parameters and render. */
struct PreparedProcessor
{
    explicit PreparedProcessor (double rate = 48000.0, int block = 64, int numOutputs = 2)
        : sampleRate (rate), blockSize (block), channels (numOutputs)
    {
        if (numOutputs == 1)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            processor->setBusesLayout (layout);
        }

        prepare();
    }

    void prepare()
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    void setParam (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Pure steady sine: no pitch envelope, no click, instant attack, full sustain. */
    void setSteadyTone()
    {
        setParam ("pitch_amt", 0.0f);
        setParam ("click", 0.0f);
        setParam ("attack", 0.1f);
        setParam ("sustain", 100.0f);
        setParam ("tone", 18000.0f);
    }

    /** Processes one block with the given events (positions inside the block, or outside it). */
    juce::AudioBuffer<float> processBlock (int numSamples, const std::vector<TimedMessage>& events = {})
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        juce::MidiBuffer midi;

        for (const auto& e : events)
            midi.addEvent (e.message, e.position);

        processor->processBlock (buffer, midi);
        return buffer;
    }

    /** Renders channel 0 over several blocks; event positions count from the start of the render. */
    std::vector<float> render (int numSamples, const std::vector<TimedMessage>& events = {})
    {
        std::vector<float> out;
        out.reserve ((size_t) numSamples);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - start);
            std::vector<TimedMessage> inBlock;

            for (const auto& e : events)
                if (e.position >= start && e.position < start + n)
                    inBlock.push_back ({ e.position - start, e.message });

            const auto buffer = processBlock (n, inBlock);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }

        return out;
    }

    std::vector<int> heldNotes() const
    {
        return { processor->heldNotes.begin(), processor->heldNotes.end() };
    }

    const SynthEngine& engine() const { return processor->engine; }

    double sampleRate;
    int blockSize;
    int channels;
    std::unique_ptr<PLKorvaneAudioProcessor> processor = std::make_unique<PLKorvaneAudioProcessor>();
};

inline juce::MidiMessage noteOn (int note, int velocity, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

inline juce::MidiMessage noteOff (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }

inline juce::MidiMessage controller (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

/** Frequency from rising zero crossings, interpolated linearly between samples. */
inline double zeroCrossingFrequency (const std::vector<float>& x, double sampleRate, size_t from)
{
    double first = 0.0, last = 0.0;
    int crossings = 0;

    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const auto t = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);

            if (crossings++ == 0)
                first = t;

            last = t;
        }
    }

    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

inline float peakFrom (const std::vector<float>& x, size_t from)
{
    float peak = 0.0f;

    for (size_t i = from; i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));

    return peak;
}
} // namespace korvane::test
