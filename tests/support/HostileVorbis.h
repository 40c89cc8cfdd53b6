// Ogg Vorbis streams that are valid by the format's rules but cost libvorbis's decoder far more
// than any encoder's output: built field by field at test time, a few lines per kind, so that
// tests, benchmarks and fuzz seeds share them without large fixture files.
#pragma once

#include "OggFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <string>
#include <vector>

namespace korvane::test
{
/** Bits packed least significant first, as Vorbis packets are. */
struct VorbisBits
{
    std::string bytes;
    juce::uint64 used = 0;

    VorbisBits& put (juce::uint64 value, int count)
    {
        for (int i = 0; i < count; ++i, ++used)
        {
            if (used % 8 == 0)
                bytes.push_back (0);
            const auto bit = i < 64 ? (value >> i) & 1 : 0;
            bytes.back() = (char) (bytes.back() | (char) (bit << (used % 8)));
        }
        return *this;
    }

    VorbisBits& header (int type)
    {
        put ((juce::uint64) type, 8);
        for (char c : std::string ("vorbis"))
            put ((juce::uint8) c, 8);
        return *this;
    }

    std::vector<std::uint8_t> packet() const { return { bytes.begin(), bytes.end() }; }

    /** A codebook whose entries all have codewords of one length (a complete code of
        2^lengthBits entries), lengths written as one ordered run. */
    VorbisBits& fullBook (int dimensions, int lengthBits, int mapType)
    {
        const juce::uint64 entries = 1ull << lengthBits;
        put (0x564342, 24).put ((juce::uint64) dimensions, 16).put (entries, 24);
        put (1, 1).put ((juce::uint64) lengthBits - 1, 5).put (entries, lengthBits + 1);
        put ((juce::uint64) mapType, 4);
        if (mapType != 0)
            mapping1Bit (mapType == 1 ? latticeValues (entries, dimensions) : entries * (juce::uint64) dimensions);
        return *this;
    }

    /** The values of a lattice book (lookup type 1): the largest v with v^dimensions <= entries,
        counted by brute force (0 without dimensions). */
    static juce::uint64 latticeValues (juce::uint64 entries, int dimensions)
    {
        if (dimensions == 0)
            return 0;

        juce::uint64 v = 1;
        for (;; ++v)
        {
            double power = 1;
            for (int d = 0; d < dimensions; ++d)
                power *= (double) (v + 1);
            if (power > (double) entries)
                return v;
        }
    }

    /** The value mapping fields with 1-bit values, all 0. */
    VorbisBits& mapping1Bit (juce::uint64 values)
    {
        put (0x60100000, 32).put (0x60100000, 32).put (0, 4).put (0, 1);
        for (juce::uint64 v = 0; v < values; v += 32)
            put (0, (int) std::min<juce::uint64> (32, values - v));
        return *this;
    }
};

inline std::string vorbisIdentification (int channels, juce::uint32 rate, int shortBits, int longBits)
{
    return VorbisBits().header (1).put (0, 32).put ((juce::uint64) channels, 8).put (rate, 32).put (0, 96)
                       .put ((juce::uint64) shortBits, 4).put ((juce::uint64) longBits, 4).put (1, 1).bytes;
}

/** A comment header of count comments of the given length each (0: empty), and a vendor. */
inline std::string vorbisComments (juce::uint32 count, juce::uint32 length = 0, const std::string& vendor = {})
{
    std::string packet = VorbisBits().header (3).put (vendor.size(), 32).bytes + vendor
                       + VorbisBits().put (count, 32).bytes;
    const auto entry = VorbisBits().put (length, 32).bytes + std::string (length, 'a');
    packet.reserve (packet.size() + (size_t) count * entry.size() + 1);
    for (juce::uint32 i = 0; i < count; ++i)
        packet += entry;
    return packet + '\x01';
}

/** The pages of one stream of packets: the identification header alone on the first page, the
    other two headers ending the next, then the audio packets, at most 255 lacing values to a
    page. Every audio packet but the first completes blockSize / 2 samples. */
inline juce::MemoryBlock vorbisOgg (const std::vector<std::string>& packets, int blockSize, juce::uint32 serial = 7, bool endsStream = true)
{
    juce::MemoryOutputStream out;
    juce::uint32 sequence = 0;
    std::vector<juce::uint8> lacing;
    std::string body;
    juce::int64 granule = -1;

    const auto flush = [&] (bool last)
    {
        out.write ("OggS", 4);
        out.writeByte (0);
        out.writeByte ((char) ((sequence == 0 ? 2 : 0) | (last ? 4 : 0)));
        out.writeInt64 (granule);
        out.writeInt ((int) serial);
        out.writeInt ((int) sequence++);
        out.writeInt (0);
        out.writeByte ((char) lacing.size());
        out.write (lacing.data(), lacing.size());
        out.write (body.data(), body.size());
        lacing.clear();
        body.clear();
        granule = -1;
    };

    for (size_t p = 0; p < packets.size(); ++p)
    {
        const auto& packet = packets[p];
        for (size_t at = 0;; at += 255)
        {
            if (lacing.size() == 255)
                flush (false);
            const auto piece = std::min<size_t> (255, packet.size() - at);
            lacing.push_back ((juce::uint8) piece);
            body.append (packet, at, piece);
            if (piece < 255)
                break;
        }
        granule = p < 3 ? 0 : (juce::int64) (p - 3) * blockSize / 2;
        if (p == 0 || p == 2 || p + 1 == packets.size())
            flush (endsStream && p + 1 == packets.size());
    }

    // Pages were written without checksums and with the continued flag unset: set both.
    auto block = out.getMemoryBlock();
    auto* d = static_cast<juce::uint8*> (block.getData());
    bool packetOpen = false;
    for (size_t at = 0; at < block.getSize();)
    {
        const int segments = d[at + 26];
        size_t size = 27 + (size_t) segments;
        for (int s = 0; s < segments; ++s)
            size += d[at + 27 + s];
        d[at + 5] = (juce::uint8) (d[at + 5] | (packetOpen ? 1 : 0));
        packetOpen = segments > 0 && d[at + 27 + segments - 1] == 255;
        juce::MemoryBlock page (d + at, size);
        resealPage (page);
        std::memcpy (d + at, page.getData(), size);
        at += size;
    }
    return block;
}

/** Audio packets that decode to silence at little cost: packet type 0, mode 0, every floor
    unused (a first bit of 0 for floor 1, an amplitude of 0 for floor 0). */
inline std::vector<std::string> silentPackets (size_t count)
{
    return std::vector<std::string> (count, std::string (1, '\0'));
}

/** A setup header around given codebooks (numBooks of them, in books) with one floor 1 of no
    partitions, the given residues (each a raw description after its type), one mapping and one
    mode of short blocks. */
inline std::string vorbisSetup (int numBooks, const VorbisBits& books, int numResidues, const VorbisBits& residues,
                                const VorbisBits& mapping, int floorType = 1, const VorbisBits& floor = {})
{
    VorbisBits w;
    w.header (5).put ((juce::uint64) numBooks - 1, 8);
    std::string packet = w.bytes;

    // Bit streams do not join at byte boundaries; copy bit by bit.
    const auto append = [&w] (const VorbisBits& b)
    {
        for (juce::uint64 i = 0; i < b.used; ++i)
            w.put ((juce::uint64) ((b.bytes[(size_t) (i / 8)] >> (i % 8)) & 1), 1);
    };
    append (books);
    w.put (0, 6).put (0, 16);   // one time-domain placeholder
    w.put (0, 6).put ((juce::uint64) floorType, 16);
    if (floorType == 1)
        w.put (0, 5).put (0, 2).put (7, 4);   // no partitions, multiplier 1, x range 128
    else
        append (floor);
    w.put ((juce::uint64) numResidues - 1, 6);
    append (residues);
    w.put (0, 6).put (0, 16);   // one mapping of type 0
    append (mapping);
    w.put (0, 6).put (0, 1).put (0, 16).put (0, 16).put (0, 8);   // one mode: short blocks, mapping 0
    w.put (1, 1);
    return w.bytes;
}

/** A residue of type 1 covering nothing, with two classifications and no stage books. */
inline VorbisBits& emptyResidue (VorbisBits& w, int classBook)
{
    return w.put (1, 16).put (0, 24).put (0, 24).put (0, 24).put (1, 6).put ((juce::uint64) classBook, 8).put (0, 4).put (0, 4);
}

/** The plain mapping: no submaps, no coupling, floor 0 and residue 0. */
inline VorbisBits plainMapping()
{
    return VorbisBits().put (0, 1).put (0, 1).put (0, 2).put (0, 8).put (0, 8).put (0, 8);
}

/** One classification book of 65,536 entries of 16 dimensions shared by 64 residues: libvorbis
    builds a table of 65,536 rows of 16 numbers for each residue when decoding starts. */
inline juce::MemoryBlock oggSharedClassBook (int residues = 64)
{
    VorbisBits books;
    books.fullBook (16, 16, 0);
    VorbisBits r;
    for (int i = 0; i < residues; ++i)
        emptyResidue (r, 0);
    const auto setup = vorbisSetup (1, books, residues, r, plainMapping());
    std::vector<std::string> packets { vorbisIdentification (2, 44100, 8, 8), vorbisComments (0), setup };
    for (auto& p : silentPackets (64))
        packets.push_back (p);
    return vorbisOgg (packets, 256);
}

/** Value-mapped books (lookup type 2) of 65,536 entries of the given dimensions, none of them
    used: libvorbis keeps 8 bytes for each of their 1-bit values until decoding starts. */
inline juce::MemoryBlock oggUnusedValueBooks (int count, int dimensions = 127)
{
    VorbisBits books;
    books.fullBook (1, 1, 0);   // the classification book
    for (int b = 0; b < count; ++b)
    {
        books.put (0x564342, 24).put ((juce::uint64) dimensions, 16).put (65536, 24);
        books.put (0, 1).put (1, 1);   // unordered, sparse
        books.put (0, 65536);           // no entry used
        books.put (2, 4).mapping1Bit (65536ull * (juce::uint64) dimensions);
    }
    VorbisBits r;
    emptyResidue (r, 0);
    const auto setup = vorbisSetup (count + 1, books, 1, r, plainMapping());
    std::vector<std::string> packets { vorbisIdentification (2, 44100, 8, 8), vorbisComments (0), setup };
    for (auto& p : silentPackets (64))
        packets.push_back (p);
    return vorbisOgg (packets, 256);
}

/** The headers of a real stream with another comment header, then its audio pages. */
inline juce::MemoryBlock withComments (const juce::MemoryBlock& ogg, const std::string& comments)
{
    auto pages = pagesOf (ogg);
    // libvorbis writes the identification header on the first page, the comment and setup
    // headers on the second (their lacing tells them apart).
    const auto* second = static_cast<const juce::uint8*> (pages[1].getData());
    size_t commentSize = 0;
    int segment = 0;
    while (second[27 + segment] == 255)
        commentSize += second[27 + segment++];
    commentSize += second[27 + segment++];
    size_t setupSize = 0;
    for (; segment < second[26]; ++segment)
        setupSize += second[27 + segment];
    const std::string body (reinterpret_cast<const char*> (second) + 27 + second[26], commentSize + setupSize);

    const auto first = std::string (static_cast<const char*> (pages[0].getData()) + 28, pages[0].getSize() - 28);
    std::vector<std::string> headers { first, comments, body.substr (commentSize) };
    auto head = vorbisOgg (headers, 0, juce::ByteOrder::littleEndianInt (second + 14), false);

    // The audio pages numbered on from the new header pages.
    const auto headerPages = pagesOf (head).size();
    juce::MemoryOutputStream out;
    out << head;
    for (size_t i = 2; i < pages.size(); ++i)
    {
        auto p = pages[i];
        setPageField (p, 18, headerPages + i - 2, 4);
        resealPage (p);
        out << p;
    }
    return out.getMemoryBlock();
}

/** Floors of type 0 of order 255 over a bark map of 64 on blocks of 64 samples, each block of
    each channel putting out 32 samples after a product of 255 terms for each of them. */
inline juce::MemoryBlock oggFloor0ShortBlocks (int channels, juce::uint32 rate, double seconds = 4.0)
{
    VorbisBits books;
    books.put (0x564342, 24).put (255, 16).put (1, 24).put (1, 1).put (0, 5).put (1, 1);   // 255 dimensions, one codeword
    books.put (1, 4).mapping1Bit (1);
    books.fullBook (1, 1, 0);
    VorbisBits floor;
    floor.put (255, 8).put (44100, 16).put (64, 16).put (6, 6).put (90, 8).put (0, 4).put (0, 8);
    VorbisBits r;
    emptyResidue (r, 1);
    const auto setup = vorbisSetup (2, books, 1, r, plainMapping(), 0, floor);
    std::vector<std::string> packets { vorbisIdentification (channels, rate, 6, 6), vorbisComments (0), setup };

    VorbisBits audio;
    audio.put (0, 1);
    for (int c = 0; c < channels; ++c)
        audio.put (63, 6).put (0, 1).put (0, 1);   // amplitude, book 0, its one codeword
    for (auto n = (size_t) (seconds * rate / 32) + 2; n > 0; --n)
        packets.push_back (audio.bytes);
    return vorbisOgg (packets, 64);
}

/** A mapping of 256 coupling steps between the two channels, on blocks of 8192 samples: each
    step runs over every sample of the block. */
inline juce::MemoryBlock oggManyCouplingSteps (juce::uint32 rate = 768000, int steps = 256, double seconds = 4.0)
{
    VorbisBits books;
    books.fullBook (1, 1, 0);
    VorbisBits r;
    emptyResidue (r, 0);
    VorbisBits mapping;
    mapping.put (0, 1).put (1, 1).put ((juce::uint64) steps - 1, 8);
    for (int s = 0; s < steps; ++s)
        mapping.put (0, 1).put (1, 1);
    mapping.put (0, 2).put (0, 8).put (0, 8).put (0, 8);
    const auto setup = vorbisSetup (1, books, 1, r, mapping);
    std::vector<std::string> packets { vorbisIdentification (2, rate, 13, 13), vorbisComments (0), setup };
    for (auto& p : silentPackets ((size_t) (seconds * rate / 4096) + 2))
        packets.push_back (p);
    return vorbisOgg (packets, 8192);
}
/** Residues that read a codeword for every sample of every channel at each of 8 stages, on
    blocks of 64 samples: one-bit codewords of books of one dimension, partitions of one sample. */
inline juce::MemoryBlock oggResidueStages (int channels = 2, juce::uint32 rate = 768000, double seconds = 4.0, int partitionSize = 1)
{
    VorbisBits books;
    books.fullBook (1, 1, 0);   // classification book
    books.fullBook (1, 1, 1);   // stage book
    VorbisBits r;
    r.put (1, 16).put (0, 24).put (32, 24).put ((juce::uint64) partitionSize - 1, 24).put (1, 6).put (0, 8);
    r.put (0, 3).put (0, 1);                  // classification 0: no stages
    r.put (7, 3).put (1, 1).put (31, 5);      // classification 1: all eight
    for (int stage = 0; stage < 8; ++stage)
        r.put (1, 8);
    const auto setup = vorbisSetup (2, books, 1, r, plainMapping());
    std::vector<std::string> packets { vorbisIdentification (channels, rate, 6, 6), vorbisComments (0), setup };

    VorbisBits audio;
    audio.put (0, 1);
    for (int c = 0; c < channels; ++c)
        audio.put (1, 1).put (128, 8).put (128, 8);   // floor 1 in use: both posts
    for (int bit = 0; bit < (32 / partitionSize + 8 * 32) * channels; ++bit)
        audio.put (1, 1);                            // classification 1, and a value at every stage
    for (auto n = (size_t) (seconds * rate / 32) + 2; n > 0; --n)
        packets.push_back (audio.bytes);
    return vorbisOgg (packets, 64);
}
} // namespace korvane::test
