// The first Vorbis stream of an Ogg file, copied page by page into memory, so that the decoder
// sees one well-formed link of bounded size whose headers have been checked.
#pragma once

#include "CloneBudget.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Builds the bytes that JUCE's Ogg Vorbis reader gets instead of a whole file.

    Pages are found as libogg finds them (by their capture pattern, skipping bytes that are not a
    page) and kept only when their checksum is right. Of the pages that begin the file, the first
    whose first packet is a Vorbis identification header names the stream; only that stream's
    pages are copied, up to its end-of-stream page, the start of the next chained link, maxBytes
    of pages copied, maxBytesRead read, maxPages pages or maxPackets packets. The three header
    packets are rebuilt from those pages and checked with VorbisSetupCheck before the decoder
    sees them; the copy starts with them on pages of their own, the comment header emptied to
    its vendor string, so that comments and pictures cost the decoder nothing.

    Everything is drawn from the budget: the bytes held, what reading and checking them costs,
    what the decoder will allocate for the headers and what decoding CloneSampleReader's
    seconds of the stream can cost at most. A chained file therefore reads as its first link
    only, and a file of any size costs at most what the budget allows. */
class OggVorbisFirstLink
{
public:
    // 4 s of 16-bit PCM for 8 channels at 192 kHz take 12.3 MB, more than a lossy encoding of
    // them ever does; the rest leaves room for the setup header.
    static constexpr juce::int64 maxBytes = 16 << 20;

    // Comments, pictures and other streams before the audio are read past but not kept, up to
    // this much of the file in all.
    static constexpr juce::int64 maxBytesRead = 64 << 20;

    // The decoder's work grows with the number of pages and packets too, even empty ones. An
    // encoder writes at most rate / 32 packets a second (blocks of 64 samples, the shortest
    // there are), and a muxer at most a page per packet: 4 s of either fit for rates up to
    // 524 kHz, and up to 2 MHz with the short blocks of 256 samples that libvorbis writes from
    // 44.1 kHz to 192 kHz.
    static constexpr int maxPages = 1 << 16;
    static constexpr int maxPackets = 1 << 16;

    // Work units for reading and checking a byte (here and again in the decoder), for each page
    // and for each packet the decoder is handed, whatever it holds.
    static constexpr std::int64_t workPerByte = 2;
    static constexpr std::int64_t workPerPage = 300;
    static constexpr std::int64_t workPerPacket = 300;

    /** The copy of the first Vorbis stream found in numBytes of the source from start; null
        when there is none, its headers are incomplete, VorbisSetupCheck refuses them, or the
        budget does not allow it (the budget is then spent). */
    static std::unique_ptr<juce::InputStream> copy (juce::InputStream& source, juce::int64 start, juce::int64 numBytes,
                                                    CloneBudget& budget);
};
