// The first Vorbis stream of an Ogg file, copied page by page into memory.
#include "OggVorbisFirstLink.h"

#include "VorbisSetupCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace
{
using juce::int64;
using juce::uint32;
using juce::uint8;

constexpr int pageHeaderSize = 27;   // up to and including the segment count
constexpr size_t readChunk = 1 << 16;

// Ogg's page checksum: CRC-32 with polynomial 0x04c11db7, most significant bit first, starting
// at 0 with no final inversion, over the page with its checksum field set to 0.
constexpr std::array<uint32, 256> makeCrcTable()
{
    std::array<uint32, 256> table {};
    for (uint32 i = 0; i < 256; ++i)
    {
        uint32 r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
        table[i] = r;
    }
    return table;
}

constexpr auto crcTable = makeCrcTable();

uint32 updateCrc (uint32 crc, const uint8* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ crcTable[(crc >> 24) ^ bytes[i]];
    return crc;
}

/** The checksum of a whole page (at least its 27-byte header), its own field counted as 0. */
uint32 pageChecksum (const uint8* page, size_t size)
{
    static const uint8 zeros[4] = {};
    return updateCrc (updateCrc (updateCrc (0, page, 22), zeros, 4), page + 26, size - 26);
}

/** The bytes from the start of the stream, read as far as the parsing needs and no further than
    the bound, into one block allocated once. */
class Prefix
{
public:
    Prefix (juce::InputStream& in, int64 start, int64 numBytes)
        : source (in), limit ((size_t) juce::jlimit ((int64) 0, OggVorbisFirstLink::maxBytes, numBytes)), bytes (limit, false)
    {
        atEnd = ! source.setPosition (start);
    }

    /** True when at least n bytes are there. */
    bool ensure (size_t n)
    {
        while (filled < n && ! atEnd)
        {
            const auto wanted = std::min (readChunk, limit - filled);
            const int got = wanted > 0 ? source.read (data() + filled, (int) wanted) : 0;
            filled += (size_t) std::max (0, got);
            atEnd = got <= 0 || filled >= limit;
        }
        return filled >= n;
    }

    uint8* data() { return static_cast<uint8*> (bytes.getData()); }
    size_t size() const { return filled; }

    /** The block itself, cut to its first n bytes. */
    juce::MemoryBlock release (size_t n)
    {
        bytes.setSize (n);
        return std::move (bytes);
    }

private:
    juce::InputStream& source;
    const size_t limit;
    juce::MemoryBlock bytes;
    size_t filled = 0;
    bool atEnd = false;
};

struct Page
{
    size_t offset = 0, size = 0;
    const uint8* header = nullptr;

    uint32 serial() const { return juce::ByteOrder::littleEndianInt (header + 14); }
    uint32 sequence() const { return juce::ByteOrder::littleEndianInt (header + 18); }
    bool continued() const { return (header[5] & 1) != 0; }
    bool beginsStream() const { return (header[5] & 2) != 0; }
    bool endsStream() const { return (header[5] & 4) != 0; }
    int segments() const { return header[26]; }
    int lacing (int segment) const { return header[pageHeaderSize + segment]; }
    const uint8* body() const { return header + pageHeaderSize + segments(); }
};

/** The next page with a correct checksum at or after position, as libogg finds pages: a
    candidate that is not one is skipped one byte at a time. False at the end of the prefix, or
    once the candidates that were not pages have cost the checksums of a quarter of the bound:
    bytes made to look like the start of a large page again and again would otherwise cost a
    checksum of up to 64 KB per byte. */
bool nextPage (Prefix& prefix, size_t& position, Page& page, size_t& wasted)
{
    static const uint8 capture[4] = { 'O', 'g', 'g', 'S' };

    const uint8* d = prefix.data();   // the block never moves

    while (prefix.ensure (position + pageHeaderSize))
    {
        position = (size_t) (std::search (d + position, d + prefix.size(), capture, capture + 4) - d);

        if (! prefix.ensure (position + pageHeaderSize))
            return false;

        const int segments = d[position + 26];

        if (d[position + 4] == 0 && prefix.ensure (position + pageHeaderSize + (size_t) segments))
        {
            size_t size = pageHeaderSize + (size_t) segments;
            for (int s = 0; s < segments; ++s)
                size += d[position + pageHeaderSize + (size_t) s];

            if (! prefix.ensure (position + size))
                return false;

            if (pageChecksum (d + position, size) == juce::ByteOrder::littleEndianInt (d + position + 22))
            {
                page.offset = position;
                page.size = size;
                page.header = d + position;
                position += size;
                return true;
            }

            wasted += size;
            if (wasted > (size_t) OggVorbisFirstLink::maxBytes / 4)
                return false;
        }

        ++position;
    }

    return false;
}

/** The first three packets of one stream, joined from its pages as libogg joins them. */
class HeaderPackets
{
public:
    /** False when a page is missing between two pages: the decoder could not read the headers. */
    bool add (const Page& page)
    {
        if (started && page.sequence() != nextSequence)
            return false;

        started = true;
        nextSequence = page.sequence() + 1;

        const auto* body = page.body();
        int segment = 0;

        // A page that continues a packet nobody began: its first packet's pieces are dropped.
        if (page.continued() && ! pending)
            for (int skipped = 255; segment < page.segments() && skipped == 255; ++segment)
            {
                skipped = page.lacing (segment);
                body += skipped;
            }

        for (; segment < page.segments() && ! complete(); ++segment)
        {
            const int length = page.lacing (segment);
            partial.insert (partial.end(), body, body + length);
            body += length;
            pending = length == 255;

            if (! pending)
            {
                packets.push_back (std::move (partial));
                partial.clear();
            }
        }

        return true;
    }

    bool complete() const { return packets.size() == 3; }

    const std::vector<uint8>& operator[] (size_t i) const { return packets[i]; }

private:
    std::vector<std::vector<uint8>> packets;
    std::vector<uint8> partial;
    bool pending = false, started = false;
    uint32 nextSequence = 0;
};

/** Whether the page's first packet, whole on it, is a Vorbis identification header. */
bool beginsVorbis (const Page& page)
{
    if (page.continued())
        return false;

    size_t length = 0;
    for (int s = 0; s < page.segments(); ++s)
    {
        length += (size_t) page.lacing (s);
        if (page.lacing (s) < 255)
            return length >= 7 && page.body()[0] == 1 && std::memcmp (page.body() + 1, "vorbis", 6) == 0;
    }
    return false;
}

/** The headers as the decoder would take them and survive. */
bool acceptsHeaders (const HeaderPackets& headers)
{
    const auto id = VorbisSetupCheck::readIdentification (headers[0].data(), headers[0].size());
    return id.has_value() && VorbisSetupCheck::isSafeSetup (headers[2].data(), headers[2].size(), id->channels);
}
} // namespace

std::unique_ptr<juce::InputStream> OggVorbisFirstLink::copy (juce::InputStream& source, juce::int64 start, juce::int64 numBytes)
{
    Prefix prefix (source, start, numBytes);
    std::vector<std::pair<size_t, size_t>> kept;   // offset and size of each page copied
    HeaderPackets headers;
    bool haveStream = false, inFirstPages = true;
    uint32 serial = 0;
    size_t position = 0, wasted = 0;
    int packets = 0;   // packets ending on the pages kept
    Page page;

    while (kept.size() < (size_t) maxPages && packets < maxPackets && nextPage (prefix, position, page, wasted))
    {
        if (! haveStream)
        {
            // As libvorbisfile: the Vorbis stream begins among the pages that begin the file.
            if (! page.beginsStream())
                return {};

            if (! beginsVorbis (page))
                continue;

            haveStream = true;
            serial = page.serial();
        }
        else if (page.beginsStream())
        {
            // Another stream multiplexed with this one, or the start of the next chained link.
            if (! inFirstPages || page.serial() == serial)
                break;
            continue;
        }

        inFirstPages = inFirstPages && page.beginsStream();

        if (page.serial() != serial)
            continue;

        if (! headers.complete())
        {
            if (! headers.add (page))
                return {};

            if (headers.complete() && ! acceptsHeaders (headers))
                return {};
        }

        kept.emplace_back (page.offset, page.size);

        for (int s = 0; s < page.segments(); ++s)
            packets += page.lacing (s) < 255 ? 1 : 0;

        if (page.endsStream())
            break;
    }

    if (! headers.complete())
        return {};

    // The kept pages moved together at the front of the prefix, in order: each lies at or after
    // where it goes.
    size_t total = 0;
    for (const auto& k : kept)
    {
        std::memmove (prefix.data() + total, prefix.data() + k.first, k.second);
        total += k.second;
    }

    return std::make_unique<juce::MemoryInputStream> (prefix.release (total));
}
