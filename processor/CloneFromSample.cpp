// "Clone from Sample...": reads the start of an audio file, analyses it and sets the voice.
#include "CloneFromSample.h"

#include "PLKorvaneAudioProcessor.h"
#include "ParameterLayout.h"
#include "ParameterWriter.h"

namespace
{
constexpr int minimumSamples = 4096;
constexpr double secondsRead = 4.0;

// A file's header is untrusted: rates and channel counts beyond any real recording are refused
// before anything is allocated from them.
constexpr double maxSampleRate = 1536000.0;
constexpr int maxChannels = 64;
constexpr int readChunk = 8192;

/** The first n samples of every channel, mixed to mono; read in chunks so that memory stays
    bounded by n whatever the channel count. */
std::vector<float> readMono (juce::AudioFormatReader& reader, int n)
{
    const int channels = (int) reader.numChannels;
    const float scale = 1.0f / (float) juce::jmax (1, channels);
    std::vector<float> mono ((size_t) n, 0.0f);

    if (channels < 1)
        return mono; // nothing to mix: silence, which the analysis refuses with the alert

    juce::AudioBuffer<float> chunk (channels, readChunk);

    for (int start = 0; start < n; start += readChunk)
    {
        const int count = juce::jmin (readChunk, n - start);
        chunk.clear();
        reader.read (&chunk, 0, count, start, true, true);

        for (int i = 0; i < count; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += chunk.getSample (c, i);
            mono[(size_t) (start + i)] = sum * scale;
        }
    }

    return mono;
}
} // namespace

void cloneFromSampleFile (PLKorvaneAudioProcessor& processor, const juce::FileChooser& chooser)
{
    cloneFromSampleFile (processor, chooser.getResult());
}

void cloneFromSampleFile (PLKorvaneAudioProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return;

    const double rate = reader->sampleRate;

    if (! (rate > 0.0 && rate <= maxSampleRate) || reader->numChannels > (unsigned int) maxChannels)
        return;

    const auto n = (int) juce::jmin ((juce::int64) (rate * secondsRead), reader->lengthInSamples);

    if (n < minimumSamples)
        return;

    const auto mono = readMono (*reader, n);
    const auto result = analyseCloneSample (mono.data(), n, rate);

    if (result.valid)
        applyCloneResult (processor.apvts, result);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Clone",
                                                "Could not detect a usable pitch/envelope in this sample.");
}

void applyCloneResult (juce::AudioProcessorValueTreeState& apvts, const CloneResult& result)
{
    PlainValues values { { "fine", result.fineCents },         { "pitch_amt", result.pitchAmount },
                         { "pitch_time", result.pitchTimeMs },  { "attack", result.attackMs },
                         { "decay", result.decayMs },           { "sustain", result.sustainPercent },
                         { "click", result.clickPercent },      { "tone", result.toneHz } };

    // Rich harmonics are imitated with the "Soft Clip" module (slot 10), driven by how rich they are.
    if (result.harmonics > 5.0f)
    {
        constexpr int softClipSlot = 10;
        values.push_back ({ modOnParamId (softClipSlot), 1.0f });
        values.push_back ({ modAParamId (softClipSlot), juce::jlimit (0.0f, 100.0f, result.harmonics) });
        values.push_back ({ modBParamId (softClipSlot), 100.0f });
    }

    applyPlainValuesOverDefaults (apvts, values);
}
