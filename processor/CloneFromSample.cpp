// "Clone from Sample...": reads the start of an audio file, analyses it and sets the voice.
#include "CloneFromSample.h"

#include "CloneSampleReader.h"

#include "PLKorvaneAudioProcessor.h"
#include "ParameterLayout.h"

namespace
{
constexpr int minimumSamples = 4096;

void setPlain (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float plainValue)
{
    if (auto* parameter = apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

} // namespace

void cloneFromSampleFile (PLKorvaneAudioProcessor& processor, const juce::FileChooser& chooser)
{
    cloneFromSampleFile (processor, chooser.getResult());
}

void cloneFromSampleFile (PLKorvaneAudioProcessor& processor, const juce::File& file)
{
    const auto sample = CloneSampleReader::read (file);
    const auto n = (int) sample.mono.size();

    if (n < minimumSamples)
        return;

    const auto result = analyseCloneSample (sample.mono.data(), n, sample.sampleRate);

    if (result.valid)
        applyCloneResult (processor.apvts, result);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Clone",
                                                "Could not detect a usable pitch/envelope in this sample.");
}

void applyCloneResult (juce::AudioProcessorValueTreeState& apvts, const CloneResult& result)
{
    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    setPlain (apvts, "fine", result.fineCents);
    setPlain (apvts, "pitch_amt", result.pitchAmount);
    setPlain (apvts, "pitch_time", result.pitchTimeMs);
    setPlain (apvts, "attack", result.attackMs);
    setPlain (apvts, "decay", result.decayMs);
    setPlain (apvts, "sustain", result.sustainPercent);
    setPlain (apvts, "click", result.clickPercent);
    setPlain (apvts, "tone", result.toneHz);

    // Rich harmonics are imitated with the "Soft Clip" module (slot 10), driven by how rich they are.
    if (result.harmonics > 5.0f)
    {
        constexpr int softClipSlot = 10;
        setPlain (apvts, modOnParamId (softClipSlot), 1.0f);
        setPlain (apvts, modAParamId (softClipSlot), juce::jlimit (0.0f, 100.0f, result.harmonics));
        setPlain (apvts, modBParamId (softClipSlot), 100.0f);
    }
}
