// What JUCE's own readers give for a file, read as Clone reads it: the reference that the
// project's guarded readers are compared with.
#pragma once

#include "CloneSampleReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace korvane::test
{
/** At most the first 4 s of every channel of a reader, mixed to mono; empty without a reader. */
inline CloneSample firstSecondsInMono (std::unique_ptr<juce::AudioFormatReader> reader)
{
    if (reader == nullptr)
        return {};

    const auto n = (int) std::min ((juce::int64) (reader->sampleRate * 4.0), reader->lengthInSamples);
    const int channels = (int) reader->numChannels;
    juce::AudioBuffer<float> buffer (channels, n);
    reader->read (&buffer, 0, n, 0, true, true);

    CloneSample s;
    s.sampleRate = reader->sampleRate;
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += buffer.getSample (c, i);
        s.mono.push_back (sum * (1.0f / (float) channels));
    }
    return s;
}

/** The same for the bytes of a file, read by the JUCE format given. */
inline CloneSample juceReading (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    return firstSecondsInMono (std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (bytes, false), true)));
}

/** What Clone's own reading gives for the same bytes. */
inline CloneSample readsSafely (const juce::MemoryBlock& bytes, const juce::String& extension)
{
    return CloneSampleReader::read (bytes.getData(), bytes.getSize(), extension);
}

/** The two readings hold the same rate and the same samples, bit for bit. */
inline void expectSameSamples (const CloneSample& actual, const CloneSample& expected)
{
    EXPECT_EQ (actual.sampleRate, expected.sampleRate);
    ASSERT_EQ (actual.mono.size(), expected.mono.size());
    for (size_t i = 0; i < actual.mono.size(); ++i)
        ASSERT_EQ (actual.mono[i], expected.mono[i]) << "sample " << i;
}
} // namespace korvane::test
