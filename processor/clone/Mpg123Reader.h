// Reads the start of an MP3 (MPEG audio layer I, II or III) stream with libmpg123.
#pragma once

#include "CloneBudget.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The first seconds of an MPEG audio stream, decoded by libmpg123 into memory when the reader is
    made, then handed out as a juce::AudioFormatReader of 32-bit floats.

    Only a bounded prefix of the stream is read: an ID3v2 tag at the start is skipped, and of what
    follows at most maxStreamBytes are fed to the decoder, which neither seeks nor scans the
    whole stream. Decoding stops after maxSeconds, at the end of that prefix, at the first change
    of sample rate or channel count, at the first error, or once more than maxUnframedBytes wait
    in the decoder without a frame being found in them; the length is what was decoded.

    libmpg123 keeps the bytes it cannot frame yet and searches them again whenever it is fed:
    a megabyte of free-format headers that never frame (FF FB 00 00 repeated) would cost it
    seconds. Its resync limit does not apply to that search, so the bytes waiting are bounded
    here, and each search is drawn from the budget by their count, as are the bytes fed and the
    samples decoded.

    The decoder's output keeps the samples as they are coded in the frames: every frame is output
    whole, including the encoder's delay and padding (no gapless trimming), as players without
    gapless support and JUCE's own MP3 reader do. */
class Mpg123Reader : public juce::AudioFormatReader
{
public:
    /** 4 s of MPEG audio at 448 kbit/s, the highest bit rate of a regular frame, take 224 KB; the
        rest leaves room for junk between frames and for free-format frames. */
    static constexpr int maxStreamBytes = 1 << 20;

    /** The largest frame of any layer is under 3 KB (free format included, at the rates libmpg123
        accepts for it); 64 KB without a frame is junk, not a frame still arriving. */
    static constexpr int maxUnframedBytes = 1 << 16;

    /** Null when the stream holds no decodable frame, one whose rate or channel count is beyond
        the given limits, or when decoding would exceed the budget. */
    static std::unique_ptr<Mpg123Reader> create (juce::InputStream& source, double maxSeconds,
                                                 double maxSampleRate, int maxChannels, CloneBudget& budget);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    Mpg123Reader (juce::AudioBuffer<float> decoded, double rate);

    juce::AudioBuffer<float> decoded;
};
