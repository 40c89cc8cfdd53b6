// What JUCE's FLAC reader is given of a picked file: the stream information and a bounded stretch
// of audio frames, paid for from the file's budget as the decoder reads it.
#pragma once

#include "CloneBudget.h"

#include <juce_core/juce_core.h>

#include <memory>

/** A FLAC stream rebuilt as "fLaC", the stream information block and the bytes after the last
    metadata block, at most as many of them as maxSeconds of frames can take.

    libFLAC reads every metadata block whole before the audio (a seek table of 16 MB is parsed
    into 21 MB of memory, six of them take 0.3 s) and searches any length of junk for the first
    frame (16 MB of false sync codes take 1.3 s). Here the metadata blocks are walked by their
    sizes only, and none but the stream information reaches the decoder: comments, pictures,
    seek tables and padding cost nothing, whatever their size. The audio that follows is cut
    after the bytes that maxSeconds of frames take uncompressed (the stream information's rate,
    channels and bits, one more sample bit for stereo decorrelation, and the frame headers of
    its smallest blocks): the frames an encoder writes are never longer. Every byte the decoder
    reads, and every frame sync code among them, which costs it a header check, is drawn from
    the budget; when the budget runs out the stream ends there, and the budget stays spent.

    Every frame starts with a sync code, and none is longer than its largest block stored as
    it is: where more bytes than that pass without a sync code the stream ends, so that zeros
    or other junk without sync codes are never searched through. JUCE's reader repositions the
    decoder (and libFLAC then searches the stream for the frame) for every read that its last
    frame did not reach, which for a stream without frames is every read: after maxSeeks the
    stream ends too. An ordinary file is read through once, or twice when its length is not
    in the stream information.

    Reading starts at "fLaC" or after one ID3v2 tag before it; the stream information must
    claim a rate, channel count and sample size that CloneSampleReader reads. */
class FlacInputBound : public juce::InputStream
{
public:
    static constexpr int maxMetadataBlocks = 4096;
    static constexpr int maxSeeks = 4;

    /** Null when the source does not start as described, or its metadata blocks run past its
        end or past maxMetadataBlocks without a last one. */
    static std::unique_ptr<FlacInputBound> wrap (std::unique_ptr<juce::InputStream> source, double maxSeconds,
                                                 CloneBudget& budget);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    FlacInputBound (juce::MemoryBlock header, std::unique_ptr<juce::InputStream> source, juce::int64 audioStart,
                    juce::int64 audioBytes, juce::int64 largestFrame, CloneBudget& budget);

    /** Pays for bytes about to be handed out and finds where the stream ends for want of sync
        codes; the count of them that may be handed out. */
    int pass (const juce::uint8* bytes, int count);

    juce::MemoryBlock header;
    std::unique_ptr<juce::InputStream> source;
    juce::int64 audioStart, audioBytes, largestFrame;
    CloneBudget& budget;
    juce::int64 position = 0;
    juce::int64 end;              // where the stream ends: its length until junk or seeks cut it
    juce::int64 lastSync = 0;     // position after the last sync code seen
    juce::int64 scanned;          // every byte before this has been looked at for sync codes
    juce::uint8 lastByte = 0;     // the byte before scanned
    int seeks = 0;
};
