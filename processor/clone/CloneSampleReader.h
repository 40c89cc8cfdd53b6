// Reads the start of an audio file picked for cloning, keeping hostile bytes away from the
// parts of JUCE's readers that trust them.
#pragma once

#include "CloneBudget.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** At most the first 4 seconds of a file mixed to mono, and the file's own sample rate. */
struct CloneSample
{
    std::vector<float> mono;   // empty when no reader could read the file
    double sampleRate = 0.0;
};

/** Opens a file with the reader its extension names, as juce::AudioFormatManager does with the
    basic formats (WAV, AIFF, FLAC, Ogg Vorbis, MP3), and reads at most its first 4 seconds.

    WAV and AIFF files reach JUCE's readers only as a SanitisedPcmStream. MP3 files are decoded
    by libmpg123 (Mpg123Reader), from at most 1 MB following an ID3v2 tag, never by JUCE's MP3
    decoder. Ogg Vorbis, on its own or inside a WAV file, reaches the decoder as
    OggVorbisFirstLink's copy of its first stream. FLAC goes to its reader as it is. Rates above
    1.536 MHz, more than 64 channels, and more than 1.536 million samples a second over all
    channels together are refused, so what is allocated stays below 4 s x 1.536 MHz of floats
    (25 MB) and what is decoded below 4 s x 1.536 million samples however the file lies.

    Every stage draws what it is about to do from the budget given (the same budget then pays
    for the analysis); a file whose reading would exceed it is refused, as one that no reader
    can read is. The overloads without a budget give each file a CloneBudget of its own.

    The functions are safe on any input and keep no state; those taking bytes are for fuzzing
    and tests. */
class CloneSampleReader
{
public:
    static constexpr double secondsRead = 4.0;

    static CloneSample read (const juce::File& file, CloneBudget& budget);
    static CloneSample read (const juce::File& file);

    /** The bytes of a file in memory; fileExtension (".wav", "aiff", ...) picks the reader as a
        file name's extension would. */
    static CloneSample read (const void* data, size_t size, const juce::String& fileExtension, CloneBudget& budget);
    static CloneSample read (const void* data, size_t size, const juce::String& fileExtension);
};
