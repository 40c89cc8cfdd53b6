// "Clone from Sample...": reads the start of an audio file, analyses it and sets the voice.
#include "CloneFromSample.h"

#include "CloneSampleReader.h"

#include "PLKorvaneAudioProcessor.h"
#include "ParameterLayout.h"
#include "ParameterWriter.h"
#include "ModSlotInfo.h"

namespace
{
constexpr int minimumSamples = 4096;
} // namespace

void cloneFromSampleFile (PLKorvaneAudioProcessor& processor, const juce::FileChooser& chooser)
{
    cloneFromSampleFile (processor, chooser.getResult());
}

void cloneFromSampleFile (PLKorvaneAudioProcessor& processor, const juce::File& file)
{
    // One budget for the file: reading and analysing draw from it, and a file that would exceed
    // it is refused as one that no reader can read.
    CloneBudget budget;
    const auto sample = CloneSampleReader::read (file, budget);
    const auto n = (int) sample.mono.size();

    if (n < minimumSamples)
        return;

    const auto result = analyseCloneSample (sample.mono.data(), n, sample.sampleRate, budget);

    if (budget.isSpent())
        return;

    if (result.valid)
        applyCloneResult (processor.apvts, result);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Clone",
                                                "Could not detect a usable pitch/envelope in this sample.");
}

void applyCloneResult (juce::AudioProcessorValueTreeState& apvts, const CloneResult& result)
{
    namespace id = korvane::paramId;

    PlainValues values { { id::fine, result.fineCents },         { id::pitchAmount, result.pitchAmount },
                         { id::pitchTime, result.pitchTimeMs },  { id::attack, result.attackMs },
                         { id::decay, result.decayMs },          { id::sustain, result.sustainPercent },
                         { id::click, result.clickPercent },     { id::tone, result.toneHz } };

    // Rich harmonics are imitated with the "Soft Clip" module, driven by how rich they are.
    if (result.harmonics > 5.0f)
    {
        constexpr auto softClip = korvane::softClipSlot;
        values.push_back ({ modOnParamId (softClip), 1.0f });
        values.push_back ({ modAParamId (softClip), juce::jlimit (0.0f, 100.0f, result.harmonics) });
        values.push_back ({ modBParamId (softClip), 100.0f });
    }

    applyPlainValuesOverDefaults (apvts, values);
}
