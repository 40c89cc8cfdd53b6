// Reads the identification and setup headers of a Vorbis stream before the decoder does.
#include "VorbisSetupCheck.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
/** Bits of a packet, least significant bit of each byte first, as Vorbis packs them. A read past
    the end fails, and so does everything after it: the decoder refuses such a header too. */
class BitReader
{
public:
    BitReader (const void* packet, std::size_t size) : bytes (static_cast<const std::uint8_t*> (packet)), numBits ((std::uint64_t) size * 8) {}

    /** The next bits (at most 32) as an unsigned number. */
    std::uint32_t read (int bits)
    {
        assert (bits <= 32);
        if (failed || position + (std::uint64_t) bits > numBits)
        {
            failed = true;
            return 0;
        }

        std::uint32_t value = 0;
        for (int i = 0; i < bits; ++i, ++position)
            value |= (std::uint32_t) ((bytes[position >> 3] >> (position & 7)) & 1) << i;

        return value;
    }

    void skip (std::uint64_t bits)
    {
        if (failed || position + bits > numBits)
            failed = true;
        else
            position += bits;
    }

    /** Whole bytes not yet touched, as the decoder counts them before it allocates a table. */
    std::uint64_t bytesLeft() const { return numBits / 8 - (position + 7) / 8; }

    bool ok() const { return ! failed; }

private:
    const std::uint8_t* bytes;
    std::uint64_t numBits;
    std::uint64_t position = 0;
    bool failed = false;
};

/** The number of bits needed to write v: 0 for 0. */
int ilog (std::uint32_t v)
{
    int bits = 0;
    for (; v != 0; v >>= 1)
        ++bits;
    return bits;
}

bool startsWithHeader (BitReader& in, std::uint32_t type)
{
    const char name[] = "vorbis";

    if (in.read (8) != type)
        return false;

    for (int i = 0; i < 6; ++i)
        if (in.read (8) != (std::uint32_t) (std::uint8_t) name[i])
            return false;

    return in.ok();
}

/** base^exponent, or limit + 1 when that is larger than limit. */
std::uint64_t powerUpTo (std::uint64_t base, std::uint32_t exponent, std::uint64_t limit)
{
    std::uint64_t result = 1;
    for (std::uint32_t i = 0; i < exponent; ++i)
    {
        result *= base;
        if (result > limit)
            return limit + 1;
    }
    return result;
}

/** A value-mapped codebook of type 1 holds the largest v with v^dimensions <= entries values. */
std::uint64_t latticeValues (std::uint32_t entries, std::uint32_t dimensions)
{
    if (entries == 0 || dimensions == 0)
        return 0;

    auto v = (std::uint64_t) std::floor (std::pow ((double) entries, 1.0 / dimensions));
    v = v < 1 ? 1 : v;

    while (v > 1 && powerUpTo (v, dimensions, entries) > entries)
        --v;
    while (powerUpTo (v + 1, dimensions, entries) <= entries)
        ++v;

    return v;
}

/** Whether codeword lengths (0 for an unused entry) make a complete prefix code, as the decoder
    demands before it builds a book: no length left without room, no room left unused, except
    for a single codeword of length 1. The decoder keeps a book it failed to build as a book of
    zero dimensions and may go on decoding with it. */
bool isCompleteCode (const std::vector<std::uint8_t>& lengths)
{
    // next[n]: the next free codeword of length n, counting in the canonical order.
    std::uint32_t next[33] = {};
    int used = 0;

    for (const auto length : lengths)
    {
        if (length == 0)
            continue;

        std::uint32_t entry = next[length];
        if (length < 32 && (entry >> length) != 0)
            return false;   // no codeword of this length left

        ++used;

        // Taking a node moves the markers of the shorter lengths on past its ancestors.
        for (int j = length; j > 0; --j)
        {
            if ((next[j] & 1) != 0)
            {
                next[j] = j == 1 ? next[1] + 1 : next[j - 1] << 1;
                break;
            }
            ++next[j];
        }

        // The longer lengths that hung below the taken node hang below the new one.
        for (int j = length + 1; j < 33; ++j)
        {
            if ((next[j] >> 1) != entry)
                break;
            entry = next[j];
            next[j] = next[j - 1] << 1;
        }
    }

    if (used == 1 && next[2] == 2)
        return true;

    for (int j = 1; j < 33; ++j)
        if ((next[j] & (0xffffffffu >> (32 - j))) != 0)
            return false;   // room left for a codeword of this length

    return true;
}

struct Codebook
{
    std::uint32_t dimensions = 0;
    std::uint32_t entries = 0;
    std::uint32_t mapType = 0;
};

class SetupParser
{
public:
    SetupParser (BitReader& reader, int numChannels) : in (reader), channels (numChannels) {}

    bool parse()
    {
        return startsWithHeader (in, 5) && codebooks() && timeDomainTransforms() && floors() && residues()
            && mappings() && modes() && in.read (1) == 1 && in.ok();
    }

private:
    BitReader& in;
    const int channels;
    std::vector<Codebook> books;
    std::uint32_t numFloors = 0, numResidues = 0, numMappings = 0;
    std::uint64_t totalEntries = 0, totalValues = 0;

    bool codebooks()
    {
        const auto count = in.read (8) + 1;

        for (std::uint32_t i = 0; i < count && in.ok(); ++i)
            if (! codebook())
                return false;

        return in.ok();
    }

    bool codebook()
    {
        Codebook book;

        if (in.read (24) != 0x564342)
            return false;

        book.dimensions = in.read (16);
        book.entries = in.read (24);

        if (! in.ok() || ilog (book.dimensions) + ilog (book.entries) > 24 || book.entries > VorbisSetupCheck::maxBookEntries)
            return false;

        std::uint64_t used = 0;
        std::vector<std::uint8_t> lengths;

        if (in.read (1) == 0)
        {
            // Unordered: a 5-bit length per entry, each optionally flagged as used.
            const bool sparse = in.read (1) == 1;
            if (! in.ok() || ((std::uint64_t) book.entries * (sparse ? 1 : 5) + 7) / 8 > in.bytesLeft())
                return false;

            lengths.resize (book.entries, 0);
            for (std::uint32_t e = 0; e < book.entries && in.ok(); ++e)
            {
                if (! sparse || in.read (1) == 1)
                {
                    lengths[e] = (std::uint8_t) (in.read (5) + 1);
                    ++used;
                }
            }
        }
        else
        {
            // Ordered: runs of entries of increasing length.
            std::uint32_t length = in.read (5) + 1;

            for (std::uint32_t e = 0; e < book.entries && in.ok(); ++length)
            {
                const auto run = in.read (ilog (book.entries - e));

                if (length > 32 || run > book.entries - e || (run > 0 && ((run - 1) >> (length - 1)) > 1))
                    return false;

                lengths.insert (lengths.end(), run, (std::uint8_t) length);
                e += run;
                used += run;
            }
        }

        if (! in.ok() || (used > 0 && ! isCompleteCode (lengths)))
            return false;

        book.mapType = in.read (4);

        if (! in.ok())
            return false;

        if (book.mapType == 1 || book.mapType == 2)
        {
            in.skip (32 + 32); // minimum and delta
            const auto bitsPerValue = in.read (4) + 1;
            in.read (1);       // sequence flag

            // Decoding divides by the dimensions of a book that maps values.
            if (! in.ok() || book.dimensions == 0)
                return false;

            const auto quantised = book.mapType == 1 ? latticeValues (book.entries, book.dimensions)
                                                     : (std::uint64_t) book.entries * book.dimensions;

            if ((quantised * bitsPerValue + 7) / 8 > in.bytesLeft())
                return false;

            in.skip (quantised * bitsPerValue);
            totalValues += used * book.dimensions;
        }
        else if (book.mapType != 0)
        {
            return false;
        }

        totalEntries += book.entries;
        books.push_back (book);

        return in.ok() && totalEntries <= VorbisSetupCheck::maxTotalEntries && totalValues <= VorbisSetupCheck::maxTotalValues;
    }

    bool timeDomainTransforms()
    {
        const auto count = in.read (6) + 1;

        for (std::uint32_t i = 0; i < count; ++i)
            if (in.read (16) != 0)
                return false;

        return in.ok();
    }

    bool isBook (std::uint32_t index) const { return index < books.size(); }

    bool floors()
    {
        numFloors = in.read (6) + 1;

        for (std::uint32_t i = 0; i < numFloors && in.ok(); ++i)
        {
            const auto type = in.read (16);

            if (! (type == 0 ? floor0() : type == 1 ? floor1() : false))
                return false;
        }

        return in.ok();
    }

    bool floor0()
    {
        const auto order = in.read (8);
        const auto rate = in.read (16);
        const auto barkMapSize = in.read (16);
        in.skip (6 + 8); // amplitude bits and offset
        const auto numBooks = in.read (4) + 1;

        if (! in.ok() || order < 1 || rate < 1 || barkMapSize < 1)
            return false;

        // Each block of each channel evaluates an order-term product once per bark map entry
        // its spectrum reaches, a few bytes of packet buying thousands of them.
        if (barkMapSize > VorbisSetupCheck::maxFloor0BarkMap || order * barkMapSize > VorbisSetupCheck::maxFloor0Terms)
            return false;

        for (std::uint32_t j = 0; j < numBooks; ++j)
        {
            const auto b = in.read (8);
            if (! in.ok() || ! isBook (b) || books[b].mapType == 0 || books[b].dimensions < 1)
                return false;
        }

        return true;
    }

    bool floor1()
    {
        const auto numPartitions = in.read (5);
        std::uint32_t partitionClass[32] = {};
        int maxClass = -1;

        for (std::uint32_t j = 0; j < numPartitions; ++j)
        {
            partitionClass[j] = in.read (4);
            maxClass = std::max (maxClass, (int) partitionClass[j]);
        }

        std::uint32_t classDimensions[16] = {};

        for (int c = 0; c <= maxClass && in.ok(); ++c)
        {
            classDimensions[c] = in.read (3) + 1;
            const auto subclassBits = in.read (2);

            if (subclassBits != 0 && ! isBook (in.read (8)))
                return false;

            for (std::uint32_t k = 0; k < (1u << subclassBits); ++k)
            {
                const auto b = in.read (8); // 0 for none, else the book number plus one
                if (b != 0 && ! isBook (b - 1))
                    return false;
            }
        }

        in.read (2); // multiplier
        const auto rangeBits = (int) in.read (4);

        if (! in.ok())
            return false;

        // The x positions: 0, 2^rangeBits and those listed, all different (equal ones would make
        // segments of zero length).
        std::vector<std::uint32_t> posts { 0, 1u << rangeBits };

        for (std::uint32_t j = 0; j < numPartitions; ++j)
        {
            for (std::uint32_t k = 0; k < classDimensions[partitionClass[j]]; ++k)
            {
                if (posts.size() >= 65)
                    return false;
                posts.push_back (in.read (rangeBits));
            }
        }

        std::sort (posts.begin(), posts.end());
        return in.ok() && std::adjacent_find (posts.begin(), posts.end()) == posts.end();
    }

    bool residues()
    {
        numResidues = in.read (6) + 1;

        for (std::uint32_t i = 0; i < numResidues && in.ok(); ++i)
            if (in.read (16) > 2 || ! residue())
                return false;

        return in.ok();
    }

    bool residue()
    {
        in.skip (24 + 24 + 24); // begin, end, partition size
        const auto numClassifications = in.read (6) + 1;
        const auto classBook = in.read (8);
        int stageBooks = 0;

        for (std::uint32_t j = 0; j < numClassifications; ++j)
        {
            auto cascade = in.read (3);
            if (in.read (1) == 1)
                cascade |= in.read (5) << 3;

            for (; cascade != 0; cascade >>= 1)
                stageBooks += (int) (cascade & 1);
        }

        for (int j = 0; j < stageBooks; ++j)
        {
            const auto b = in.read (8);
            if (! in.ok() || ! isBook (b) || books[b].mapType == 0)
                return false;
        }

        if (! in.ok() || ! isBook (classBook) || books[classBook].dimensions < 1)
            return false;

        // Each classification word must name no more combinations than the book has entries.
        return powerUpTo (numClassifications, books[classBook].dimensions, books[classBook].entries) <= books[classBook].entries;
    }

    bool mappings()
    {
        numMappings = in.read (6) + 1;

        for (std::uint32_t i = 0; i < numMappings && in.ok(); ++i)
            if (in.read (16) != 0 || ! mapping())
                return false;

        return in.ok();
    }

    bool mapping()
    {
        const auto submaps = in.read (1) == 1 ? in.read (4) + 1 : 1;

        if (in.read (1) == 1)
        {
            const auto steps = in.read (8) + 1;
            const int bits = ilog ((std::uint32_t) channels - 1);

            for (std::uint32_t s = 0; s < steps; ++s)
            {
                const auto magnitude = in.read (bits);
                const auto angle = in.read (bits);

                if (magnitude == angle || magnitude >= (std::uint32_t) channels || angle >= (std::uint32_t) channels)
                    return false;
            }
        }

        if (in.read (2) != 0)
            return false;

        if (submaps > 1)
            for (int c = 0; c < channels; ++c)
                if (in.read (4) >= submaps)
                    return false;

        for (std::uint32_t s = 0; s < submaps; ++s)
        {
            in.read (8); // unused time configuration
            if (in.read (8) >= numFloors || in.read (8) >= numResidues)
                return false;
        }

        return in.ok();
    }

    bool modes()
    {
        const auto count = in.read (6) + 1;

        for (std::uint32_t i = 0; i < count; ++i)
        {
            in.read (1); // block flag
            const auto windowType = in.read (16);
            const auto transformType = in.read (16);

            if (windowType != 0 || transformType != 0 || in.read (8) >= numMappings)
                return false;
        }

        return in.ok();
    }
};
} // namespace

std::optional<VorbisSetupCheck::Identification> VorbisSetupCheck::readIdentification (const void* packet, std::size_t size)
{
    BitReader in (packet, size);

    if (! startsWithHeader (in, 1) || in.read (32) != 0)
        return {};

    Identification id;
    id.channels = (int) in.read (8);
    id.rate = in.read (32);
    in.skip (3 * 32); // bit rates
    id.shortBlock = 1 << in.read (4);
    id.longBlock = 1 << in.read (4);

    if (! in.ok() || id.rate < 1 || id.channels < 1 || id.shortBlock < 64 || id.longBlock < id.shortBlock
        || id.longBlock > 8192 || in.read (1) != 1 || ! in.ok())
        return {};

    return id;
}

bool VorbisSetupCheck::isSafeSetup (const void* packet, std::size_t size, int channels)
{
    if (channels < 1 || channels > 255)
        return false;

    BitReader in (packet, size);
    return SetupParser (in, channels).parse();
}
