// The first Vorbis stream of an Ogg file, copied page by page into memory.
#include "OggVorbisFirstLink.h"

#include "CloneSampleReader.h"
#include "VorbisSetupCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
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

/** The bytes of the stream from its start, read as far as the parsing needs, into one block
    allocated once. Pages that are kept move to the front of the block as they are found; when
    the block is full, the bytes still to be parsed move down over those that were looked at and
    not kept, so the block bounds what is kept and maxBytesRead what is read. */
class Prefix
{
public:
    Prefix (juce::InputStream& in, int64 start, int64 numBytes, CloneBudget& b)
        : source (in), budget (b), capacity ((size_t) juce::jlimit ((int64) 0, OggVorbisFirstLink::maxBytes, numBytes)),
          toRead ((size_t) juce::jlimit ((int64) 0, OggVorbisFirstLink::maxBytesRead, numBytes)), bytes (capacity, false)
    {
        atEnd = ! budget.reserve ((std::int64_t) capacity) || ! source.setPosition (start);
    }

    /** True when the n bytes from position are there. Position may move down with them. */
    bool ensure (size_t& position, size_t n)
    {
        while (filled < position + n && ! atEnd)
        {
            // Moving what is still to be parsed is worth it only for a good stretch of room.
            if (filled == capacity && position - kept >= readChunk)
            {
                std::memmove (data() + kept, data() + position, filled - position);
                filled -= position - kept;
                position = kept;
            }

            const auto wanted = std::min ({ readChunk, capacity - filled, toRead - read });
            if (wanted == 0 || ! budget.spend ((std::int64_t) wanted * OggVorbisFirstLink::workPerByte))
                break;

            const int got = source.read (data() + filled, (int) wanted);
            filled += (size_t) std::max (0, got);
            read += (size_t) std::max (0, got);
            atEnd = got <= 0;
        }
        return filled >= position + n;
    }

    /** Keeps the n bytes at offset, which lie at or after the bytes kept so far, after them. */
    uint8* keep (size_t offset, size_t n)
    {
        std::memmove (data() + kept, data() + offset, n);
        kept += n;
        return data() + kept - n;
    }

    uint8* data() { return static_cast<uint8*> (bytes.getData()); }
    size_t size() const { return filled; }

    /** The kept bytes after a head: the block itself, grown only when the head does not fit. */
    juce::MemoryBlock release (const std::vector<uint8>& head)
    {
        if (head.size() + kept > capacity)
            bytes.setSize (head.size() + kept);
        std::memmove (data() + head.size(), data(), kept);
        std::memcpy (data(), head.data(), head.size());
        bytes.setSize (head.size() + kept);
        return std::move (bytes);
    }

private:
    juce::InputStream& source;
    CloneBudget& budget;
    const size_t capacity, toRead;
    juce::MemoryBlock bytes;
    size_t filled = 0, read = 0, kept = 0;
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

    while (prefix.ensure (position, pageHeaderSize))
    {
        const auto at = (size_t) (std::search (d + position, d + prefix.size(), capture, capture + 4) - d);

        if (at == prefix.size())
        {
            position = prefix.size() - 3;   // a capture pattern may begin in the last bytes
            continue;
        }

        position = at;

        if (! prefix.ensure (position, pageHeaderSize))
            return false;

        const int segments = d[position + 26];

        if (d[position + 4] == 0 && prefix.ensure (position, pageHeaderSize + (size_t) segments))
        {
            size_t size = pageHeaderSize + (size_t) segments;
            for (int s = 0; s < segments; ++s)
                size += d[position + pageHeaderSize + (size_t) s];

            if (! prefix.ensure (position, size))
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

/** The first three packets of one stream, joined from its pages as libogg joins them. Of the
    comment header only its start is kept: the copy replaces it. */
class HeaderPackets
{
public:
    static constexpr size_t commentStartKept = 7 + 4 + 256;   // type, name, vendor length, vendor

    /** False when a page is missing between two pages, or a header is larger than the bound:
        the decoder could not read the headers. */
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
            const bool comment = packets.size() == 1;
            const auto stored = comment ? std::min ((size_t) length, commentStartKept - std::min (commentStartKept, partial.size()))
                                        : (size_t) length;
            partial.insert (partial.end(), body, body + stored);
            partialSize += (size_t) length;
            body += length;
            pending = length == 255;

            if (! comment && partialSize > (size_t) OggVorbisFirstLink::maxBytes)
                return false;

            if (! pending)
            {
                packets.push_back (std::move (partial));
                partial.clear();
                partialSize = 0;
            }
        }

        firstSegmentAfter = segment;
        return true;
    }

    bool complete() const { return packets.size() == 3; }

    /** The segment of the last page added where the packets after the headers begin. */
    int segmentAfterHeaders() const { return firstSegmentAfter; }

    const std::vector<uint8>& operator[] (size_t i) const { return packets[i]; }

private:
    std::vector<std::vector<uint8>> packets;
    std::vector<uint8> partial;
    size_t partialSize = 0;
    bool pending = false, started = false;
    uint32 nextSequence = 0;
    int firstSegmentAfter = 0;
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

/** What the decoder decodes of the audio packets copied to put out the seconds read: each
    packet names its mode, and so its block size, in its first bits, and puts out a quarter of
    its block and of the one before. */
class DecodedPortion
{
public:
    DecodedPortion (const VorbisSetupCheck::DecoderCost& c, const VorbisSetupCheck::Identification& i, double framesRead)
        : cost (c), id (i), limit (framesRead + 8192 + id.longBlock) {}   // the reader reads up to 8192 ahead

    void add (const uint8* page)
    {
        const int segments = page[26];
        const auto* body = page + pageHeaderSize + segments;

        for (int s = 0; s < segments && produced < limit; ++s)
        {
            const int length = page[pageHeaderSize + s];

            if (packetStart && length > 0 && (body[0] & 1) == 0)
            {
                const auto mode = (int) ((body[0] >> 1) & ((1u << cost.modeBits) - 1));
                if (mode < cost.modes)
                {
                    const int block = ((cost.longBlockModes >> mode) & 1) != 0 ? id.longBlock : id.shortBlock;
                    produced += previousBlock / 4 + block / 4;
                    previousBlock = block;
                }
            }

            bytes += (std::uint64_t) length;
            packetStart = length < 255;
            body += length;
        }
    }

    /** Sample frames decoded, at most those the reader asks for. */
    double frames() const { return std::min (produced, limit); }

    /** Bytes of the packets decoded for them. */
    std::uint64_t size() const { return bytes; }

private:
    const VorbisSetupCheck::DecoderCost& cost;
    const VorbisSetupCheck::Identification id;
    const double limit;
    double produced = 0;
    int previousBlock = 0;   // none before the first packet, which puts out nothing
    std::uint64_t bytes = 0;
    bool packetStart = true;
};

/** Appends an Ogg page with its checksum. */
void appendPage (std::vector<uint8>& out, uint8 flags, juce::int64 granule, uint32 serial, uint32 sequence,
                 const std::vector<uint8>& lacing, const uint8* body, size_t bodySize)
{
    const auto at = out.size();
    out.resize (at + pageHeaderSize + lacing.size());
    auto* h = out.data() + at;
    std::memcpy (h, "OggS", 4);
    h[4] = 0;
    h[5] = flags;
    for (int i = 0; i < 8; ++i)
        h[6 + i] = (uint8) ((juce::uint64) granule >> (8 * i));
    for (int i = 0; i < 4; ++i)
    {
        h[14 + i] = (uint8) (serial >> (8 * i));
        h[18 + i] = (uint8) (sequence >> (8 * i));
        h[22 + i] = 0;
    }
    h[26] = (uint8) lacing.size();
    std::copy (lacing.begin(), lacing.end(), h + pageHeaderSize);
    out.insert (out.end(), body, body + bodySize);

    const auto crc = pageChecksum (out.data() + at, out.size() - at);
    for (int i = 0; i < 4; ++i)
        out[at + 22 + (size_t) i] = (uint8) (crc >> (8 * i));
}

/** The comment header the decoder gets: the stream's vendor string when it is short, no
    comments, and the framing bit. */
std::vector<uint8> emptyComments (const std::vector<uint8>& start)
{
    std::vector<uint8> packet { 3, 'v', 'o', 'r', 'b', 'i', 's' };
    const auto vendorLength = start.size() >= 11 ? juce::ByteOrder::littleEndianInt (start.data() + 7) : 0u;
    const bool keepVendor = vendorLength <= HeaderPackets::commentStartKept - 11 && start.size() >= 11 + (size_t) vendorLength;

    for (int i = 0; i < 4; ++i)
        packet.push_back (keepVendor ? (uint8) (vendorLength >> (8 * i)) : 0);
    if (keepVendor)
        packet.insert (packet.end(), start.begin() + 11, start.begin() + 11 + (std::ptrdiff_t) vendorLength);
    packet.insert (packet.end(), { 0, 0, 0, 0, 1 });
    return packet;
}

/** The header pages of the copy: the identification header on a page of its own, then the
    emptied comment header and the setup header, and the packets that followed the setup header
    on its last page (pageAfter from segment on) on a page of their own. */
std::vector<uint8> headerPages (const HeaderPackets& headers, const Page& last, int segment, uint32 serial, uint32& sequence)
{
    std::vector<uint8> out;
    sequence = 0;
    appendPage (out, 2, 0, serial, sequence++, { (uint8) headers[0].size() }, headers[0].data(), headers[0].size());

    // The two packets' lacing values, 255 to a page at most.
    const auto comments = emptyComments (headers[1]);
    std::vector<uint8> lacing, body (comments);
    body.insert (body.end(), headers[2].begin(), headers[2].end());
    for (const auto size : { comments.size(), headers[2].size() })
    {
        lacing.insert (lacing.end(), size / 255, 255);
        lacing.push_back ((uint8) (size % 255));
    }

    size_t bodyAt = 0;
    for (size_t from = 0; from < lacing.size(); from += 255)
    {
        const std::vector<uint8> part (lacing.begin() + (std::ptrdiff_t) from, lacing.begin() + (std::ptrdiff_t) std::min (lacing.size(), from + 255));
        size_t bytes = 0;
        bool packetEnds = false;
        for (const auto l : part)
        {
            bytes += l;
            packetEnds = packetEnds || l < 255;
        }
        appendPage (out, from > 0 && lacing[from - 1] == 255 ? 1 : 0, packetEnds ? 0 : -1, serial, sequence++, part,
                    body.data() + bodyAt, bytes);
        bodyAt += bytes;
    }

    if (segment < last.segments())
    {
        const std::vector<uint8> rest (last.header + pageHeaderSize + segment, last.header + pageHeaderSize + last.segments());
        const auto* restBody = last.body();
        for (int s = 0; s < segment; ++s)
            restBody += last.lacing (s);
        size_t bytes = 0;
        for (const auto l : rest)
            bytes += l;
        appendPage (out, last.endsStream() ? 4 : 0, (juce::int64) juce::ByteOrder::littleEndianInt64 (last.header + 6), serial,
                    sequence++, rest, restBody, bytes);
    }

    return out;
}
} // namespace

std::unique_ptr<juce::InputStream> OggVorbisFirstLink::copy (juce::InputStream& source, juce::int64 start, juce::int64 numBytes,
                                                             CloneBudget& budget)
{
    Prefix prefix (source, start, numBytes, budget);
    HeaderPackets headers;
    std::vector<uint8> head;   // the header pages of the copy
    std::optional<VorbisSetupCheck::DecoderCost> cost;
    bool haveStream = false, inFirstPages = true;
    uint32 serial = 0, renumbering = 0;
    size_t position = 0, wasted = 0, audioBytes = 0;
    std::optional<VorbisSetupCheck::Identification> id;
    std::optional<DecodedPortion> decoded;
    int pages = 0, packets = 0;   // pages of the stream, and packets ending on them
    Page page;

    while (pages < maxPages && packets < maxPackets && nextPage (prefix, position, page, wasted))
    {
        if (! budget.spend (workPerPage))
            return {};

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

        // A kept page moves: what is needed of it is read first.
        const bool last = page.endsStream();
        ++pages;
        for (int s = 0; s < page.segments(); ++s)
            packets += page.lacing (s) < 255 ? 1 : 0;

        if (! headers.complete())
        {
            if (! headers.add (page))
                return {};

            if (headers.complete())
            {
                id = VorbisSetupCheck::readIdentification (headers[0].data(), headers[0].size());
                if (id.has_value())
                    cost = VorbisSetupCheck::decoderCost (headers[2].data(), headers[2].size(), *id);

                if (! cost.has_value() || ! budget.reserve (cost->memoryBytes))
                    return {};

                uint32 headPages = 0;
                head = headerPages (headers, page, headers.segmentAfterHeaders(), serial, headPages);
                if (! budget.reserve ((std::int64_t) head.size()))
                    return {};

                // The pages after the headers are numbered on from the copy's header pages.
                renumbering = headPages - (page.sequence() + 1);
                decoded.emplace (*cost, *id, std::ceil (CloneSampleReader::secondsRead * id->rate));
            }
        }
        else
        {
            auto* kept = prefix.keep (page.offset, page.size);

            if (renumbering != 0)
            {
                const auto sequence = juce::ByteOrder::littleEndianInt (kept + 18) + renumbering;
                for (int i = 0; i < 4; ++i)
                    kept[18 + i] = (uint8) (sequence >> (8 * i));
                const auto crc = pageChecksum (kept, page.size);
                for (int i = 0; i < 4; ++i)
                    kept[22 + i] = (uint8) (crc >> (8 * i));
            }

            audioBytes += page.size;
            decoded->add (kept);
        }

        if (last)
            break;
    }

    if (! headers.complete() || ! budget.spend ((std::int64_t) packets * workPerPacket + (std::int64_t) audioBytes * workPerByte))
        return {};

    // Decoding costs at most this much for each sample frame, and each codeword it reads takes
    // at least a bit of the packets it decodes.
    const auto frames = decoded->frames();
    const auto codewords = std::min (cost->codewordsPerFrame * frames, 8.0 * (double) decoded->size());
    if (! budget.spend ((std::int64_t) std::min (cost->workPerFrame * frames + codewords * VorbisSetupCheck::workPerCodeword, 1.0e15)))
        return {};

    return std::make_unique<juce::MemoryInputStream> (prefix.release (head));
}
