// A WAV or AIFF file rebuilt from untrusted bytes so that JUCE's own reader only ever sees a
// canonical header and sample data.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Presents a canonical file holding just a format chunk and the sample data of a WAV (RIFF or
    RF64) or AIFF (AIFF or AIFF-C) file, for JUCE's WavAudioFormat or AiffAudioFormat to read.

    JUCE's readers parse every metadata chunk they meet, and some of those parsers trust sizes and
    counts from the file: they divide by a zero frame size, read past short chunks, allocate what a
    chunk claims and loop over what a count claims. Here the chunk list is walked by size only,
    every chunk checked against the end of the file, and the format fields checked against values
    JUCE decodes correctly; nothing else of the file reaches JUCE.

    The sample data is not copied: reads past the rebuilt header come from the source stream, and
    the header claims at most maxSeconds of frames. A data chunk cut short by the end of the file
    keeps the length it claims, so JUCE reads the missing frames as silence, as it does for the
    original file. */
class SanitisedPcmStream : public juce::InputStream
{
public:
    static constexpr double maxSampleRate = 1536000.0;
    static constexpr int maxChannels = 64;

    /** Null when the source is not a WAVE file of 8, 16, 24 or 32-bit integer or 32-bit float
        samples with sane channel count and rate, or holds no sample data. */
    static std::unique_ptr<SanitisedPcmStream> fromWav (std::unique_ptr<juce::InputStream> source, double maxSeconds);

    /** Where the data chunk of a RIFF WAVE file lies when a format chunk names Ogg Vorbis (format
        tags 0x674f to 0x6771, which JUCE's WAV reader hands to its Ogg Vorbis reader); empty
        for any other file. The range ends at the end of the file at the latest. */
    static juce::Range<juce::int64> findOggVorbisData (juce::InputStream& source);

    /** The same for AIFF and AIFF-C ("NONE", "twos", "sowt", "fl32"). */
    static std::unique_ptr<SanitisedPcmStream> fromAiff (std::unique_ptr<juce::InputStream> source, double maxSeconds);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    SanitisedPcmStream (juce::MemoryBlock header, std::unique_ptr<juce::InputStream> source,
                        juce::int64 dataStart, juce::int64 dataBytes);

    juce::MemoryBlock header;
    std::unique_ptr<juce::InputStream> source;
    juce::int64 dataStart, dataBytes;
    juce::int64 position = 0;
};
