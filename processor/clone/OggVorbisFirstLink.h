// The first Vorbis stream of an Ogg file, copied page by page into memory, so that the decoder
// sees one well-formed link of bounded size whose headers have been checked.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Builds the bytes that JUCE's Ogg Vorbis reader gets instead of a whole file.

    Pages are found as libogg finds them (by their capture pattern, skipping bytes that are not a
    page) and kept only when their checksum is right. Of the pages that begin the file, the first
    whose first packet is a Vorbis identification header names the stream; only that stream's
    pages are copied, up to its end-of-stream page, the start of the next chained link, the end
    of the bounded prefix read, maxPages pages or maxPackets packets. The three header packets are rebuilt from
    those pages and checked with VorbisSetupCheck before the decoder sees them.

    A chained file therefore reads as its first link only, and a file of any size costs at most
    maxBytes of reading, checking and copying. */
class OggVorbisFirstLink
{
public:
    // 4 s of 16-bit PCM for 8 channels at 192 kHz take 12.3 MB, more than a lossy encoding of
    // them ever does; the rest leaves room for the headers, comments with pictures included.
    static constexpr juce::int64 maxBytes = 16 << 20;

    // The decoder's work grows with the number of pages and packets too, even empty ones. An
    // encoder writes at most rate / 32 packets a second (blocks of 64 samples, the shortest
    // there are), and a muxer at most a page per packet: 4 s of either fit for rates up to
    // 524 kHz, and up to 2 MHz with the short blocks of 256 samples that libvorbis writes from
    // 44.1 kHz to 192 kHz.
    static constexpr int maxPages = 1 << 16;
    static constexpr int maxPackets = 1 << 16;

    /** The copy of the first Vorbis stream found in numBytes of the source from start; null
        when there is none, its headers are incomplete, or VorbisSetupCheck refuses them. */
    static std::unique_ptr<juce::InputStream> copy (juce::InputStream& source, juce::int64 start, juce::int64 numBytes);
};
