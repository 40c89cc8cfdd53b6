// Reads the start of an audio file picked for cloning, keeping hostile bytes away from the
// parts of JUCE's readers that trust them.
#include "CloneSampleReader.h"

#include "FlacInputBound.h"
#include "Mpg123Reader.h"
#include "OggVorbisFirstLink.h"
#include "SanitisedPcmStream.h"

#include <cmath>
#include <functional>

namespace
{
constexpr int readChunk = 8192;

// Work units (about a nanosecond each) for one sample of one channel handed out by a reader and
// mixed to mono. A compressed stream's bytes are paid for besides, where they are read: through
// JUCE's FLAC reader a sample of 8 channels at 192 kHz costs about 9 ns in all, which this and
// FlacInputBound's charge for its share of the bytes make up.
constexpr std::int64_t unitsPerSampleRead = 4;

using StreamSource = std::function<std::unique_ptr<juce::InputStream>()>;

std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormat& format, std::unique_ptr<juce::InputStream> stream,
                                                       CloneBudget& budget)
{
    juce::OggVorbisAudioFormat ogg;
    auto* reading = &format;

    if (dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr)
    {
        // Ogg Vorbis inside WAVE goes the way of an Ogg file, as JUCE's WAV reader sends it.
        const auto oggData = SanitisedPcmStream::findOggVorbisData (*stream);

        if (oggData.isEmpty())
            stream = SanitisedPcmStream::fromWav (std::move (stream), CloneSampleReader::secondsRead);
        else
        {
            stream = OggVorbisFirstLink::copy (*stream, oggData.getStart(), oggData.getLength(), budget);
            reading = &ogg;
        }
    }
    else if (dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr)
        stream = OggVorbisFirstLink::copy (*stream, 0, stream->getTotalLength(), budget);
    else if (dynamic_cast<juce::AiffAudioFormat*> (&format) != nullptr)
        stream = SanitisedPcmStream::fromAiff (std::move (stream), CloneSampleReader::secondsRead);
    else if (dynamic_cast<juce::MP3AudioFormat*> (&format) != nullptr)
        return Mpg123Reader::create (*stream, CloneSampleReader::secondsRead,
                                     SanitisedPcmStream::maxSampleRate, SanitisedPcmStream::maxChannels, budget);
    else if (dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr)
        stream = FlacInputBound::wrap (std::move (stream), CloneSampleReader::secondsRead, budget);

    if (stream == nullptr)
        return {};

    return std::unique_ptr<juce::AudioFormatReader> (reading->createReaderFor (stream.release(), true));
}

bool handlesExtension (juce::AudioFormat& format, juce::String extension)
{
    if (! extension.startsWithChar ('.'))
        extension = "." + extension;

    return format.getFileExtensions().contains (extension, true);
}

/** The first n samples of every channel, mixed to mono; read in chunks so that memory stays
    bounded by n whatever the channel count. Empty when the budget cannot pay for them (or a
    stage reading below ran out of it). */
std::vector<float> readMono (juce::AudioFormatReader& reader, int n, CloneBudget& budget)
{
    const int channels = (int) reader.numChannels;
    const float scale = 1.0f / (float) juce::jmax (1, channels);

    if (! budget.reserve ((std::int64_t) sizeof (float) * (n + (std::int64_t) channels * readChunk)))
        return {};

    std::vector<float> mono ((size_t) n, 0.0f);

    if (channels < 1)
        return mono; // nothing to mix: silence, which the analysis refuses with the alert

    juce::AudioBuffer<float> chunk (channels, readChunk);

    for (int start = 0; start < n; start += readChunk)
    {
        const int count = juce::jmin (readChunk, n - start);
        if (! budget.spend ((std::int64_t) count * channels * unitsPerSampleRead))
            return {};

        chunk.clear();
        reader.read (&chunk, 0, count, start, true, true);

        for (int i = 0; i < count; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += chunk.getSample (c, i);

            // A damaged stream can decode to values that are not numbers (libvorbis's type-0
            // floor does on some); they carry nothing of the kick and would poison every measure.
            mono[(size_t) (start + i)] = std::isfinite (sum) ? sum * scale : 0.0f;
        }
    }

    if (budget.isSpent())
        return {};

    return mono;
}

/** As juce::AudioFormatManager: each basic format that claims the extension gets a fresh stream,
    until one of them makes a reader. */
CloneSample readWith (const StreamSource& openStream, const juce::String& extension, CloneBudget& budget)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! handlesExtension (*format, extension))
            continue;

        auto stream = openStream();
        if (stream == nullptr)
            continue;

        const auto reader = createReader (*format, std::move (stream), budget);
        if (budget.isSpent())
            return {};
        if (reader == nullptr)
            continue;

        // A file's header is untrusted: rates and channel counts beyond any real recording are
        // refused before anything is allocated from them. Decoding costs per sample of every
        // channel, so all channels together get no more samples a second than one channel at
        // the highest rate (8 channels at 192 kHz, 2 at 768 kHz).
        const double rate = reader->sampleRate;
        if (! (rate > 0.0 && rate <= SanitisedPcmStream::maxSampleRate)
            || reader->numChannels > (unsigned int) SanitisedPcmStream::maxChannels
            || rate * reader->numChannels > SanitisedPcmStream::maxSampleRate)
            return {};

        const auto n = juce::jmin ((juce::int64) (rate * CloneSampleReader::secondsRead), reader->lengthInSamples);
        if (n <= 0)
            return {};

        auto mono = readMono (*reader, (int) n, budget);
        if (mono.empty())
            return {};

        return { std::move (mono), rate };
    }

    return {};
}
} // namespace

CloneSample CloneSampleReader::read (const juce::File& file, CloneBudget& budget)
{
    if (! file.existsAsFile())
        return {};

    return readWith ([&file] { return std::unique_ptr<juce::InputStream> (file.createInputStream()); }, file.getFileExtension(), budget);
}

CloneSample CloneSampleReader::read (const juce::File& file)
{
    CloneBudget budget;
    return read (file, budget);
}

CloneSample CloneSampleReader::read (const void* data, size_t size, const juce::String& fileExtension, CloneBudget& budget)
{
    return readWith ([=] { return std::make_unique<juce::MemoryInputStream> (data, size, false); }, fileExtension, budget);
}

CloneSample CloneSampleReader::read (const void* data, size_t size, const juce::String& fileExtension)
{
    CloneBudget budget;
    return read (data, size, fileExtension, budget);
}
