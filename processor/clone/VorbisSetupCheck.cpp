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
    std::uint64_t used = 0;          // entries with a codeword
    std::uint64_t quantValues = 0;   // values stored in the header, for used and unused entries alike
};

struct Floor
{
    std::uint32_t type = 1;
    std::uint32_t order = 0, barkMapSize = 0;
    std::uint32_t smallestBookDimensions = 1;
    std::uint32_t posts = 2;
};

struct Residue
{
    std::uint32_t type = 0;
    std::uint32_t begin = 0, end = 0, partitionSize = 1;
    std::uint32_t classifications = 1, classBook = 0;
    int stages = 0;                                // stages up to the last with a book
    std::uint32_t smallestStageDimensions[8] {};   // of the books at each stage, 0 for none
};

struct Mapping
{
    std::uint32_t submaps = 1, couplingSteps = 0;
    std::vector<std::uint32_t> channelSubmap;
    std::uint32_t floor[16] {}, residue[16] {};
};

struct Mode
{
    bool longBlock = false;
    std::uint32_t mapping = 0;
};

/** What glibc's malloc takes for a request: the request and its size word, rounded up to 16
    bytes, at least 32. */
std::int64_t heapBytes (std::uint64_t request)
{
    return (std::int64_t) std::max<std::uint64_t> (32, (request + 8 + 15) & ~(std::uint64_t) 15);
}

class SetupParser
{
public:
    SetupParser (BitReader& reader, int numChannels) : in (reader), channels (numChannels) {}

    bool parse()
    {
        return startsWithHeader (in, 5) && codebooks() && timeDomainTransforms() && floors() && residues()
            && mappings() && modes() && in.read (1) == 1 && in.ok();
    }

    /** What libvorbis 1.3.7 allocates when decoding starts: each codebook as read from the header
        (a byte of length per entry and 8 bytes per stored value) and as built for decoding (a
        codeword, an index, a length and the values of every used entry), and each residue's
        decode table, one row of dimensions per combination of classifications. */
    std::int64_t setupBytes() const
    {
        std::int64_t bytes = 0;

        for (const auto& b : books)
        {
            bytes += heapBytes (64) + heapBytes (b.entries) + (b.mapType != 0 ? heapBytes (8 * b.quantValues) : 0);

            if (b.used > 0)
                bytes += 2 * heapBytes (4 * b.used) + heapBytes (b.used) + heapBytes (1024)
                       + (b.mapType != 0 ? heapBytes (4 * b.used * b.dimensions) : 0)
                       + heapBytes (4 * b.used);   // codewords made while sorting, freed after
        }

        for (const auto& r : residueList)
        {
            const auto dimensions = books[r.classBook].dimensions;
            const auto rows = powerUpTo (r.classifications, dimensions, books[r.classBook].entries);
            bytes += heapBytes (256) + heapBytes (8 * r.classifications) + (std::int64_t) r.classifications * heapBytes (64)
                   + heapBytes (8 * rows) + (std::int64_t) rows * heapBytes (4 * (std::uint64_t) dimensions);
        }

        return bytes + (std::int64_t) (floorList.size() + mappingList.size() + modeList.size()) * heapBytes (2048);
    }

    /** The most work, and the most codewords read, for one block of each mode, divided by the
        sample frames the block puts out: half its length, as each block overlaps the next by
        half. The largest over the modes, as a stream may use its most costly mode throughout. */
    VorbisSetupCheck::DecoderCost costPerFrame (const VorbisSetupCheck::Identification& id) const
    {
        VorbisSetupCheck::DecoderCost cost;

        for (const auto& mode : modeList)
        {
            const double half = (mode.longBlock ? id.longBlock : id.shortBlock) / 2;
            const auto& mapping = mappingList[mode.mapping];
            double work = channels * half * VorbisSetupCheck::workPerChannelSample
                        + mapping.couplingSteps * half * VorbisSetupCheck::workPerCouplingStep;
            double codewords = 0;

            for (std::uint32_t s = 0; s < mapping.submaps; ++s)
            {
                const auto members = mapping.submaps == 1 ? channels
                                                          : (int) std::count (mapping.channelSubmap.begin(), mapping.channelSubmap.end(), s);
                if (members == 0)
                    continue;

                const auto& floor = floorList[mapping.floor[s]];
                if (floor.type == 0)
                {
                    // The curve's product is evaluated once per bark map value the block reaches.
                    work += members * std::min (half, (double) floor.barkMapSize) * floor.order * VorbisSetupCheck::workPerFloor0Term;
                    codewords += members * (std::ceil ((double) floor.order / floor.smallestBookDimensions) + 1);
                }
                else
                {
                    codewords += members * (double) floor.posts;
                }

                const auto& r = residueList[mapping.residue[s]];
                const double reach = r.type == 2 ? half * members : half;
                const double values = std::max (0.0, std::min ((double) r.end, reach) - r.begin);
                const double partitions = std::floor (values / r.partitionSize) * (r.type == 2 ? 1 : members);
                const double covered = partitions * r.partitionSize;

                codewords += std::ceil (partitions / books[r.classBook].dimensions);

                for (int stage = 0; stage < r.stages; ++stage)
                {
                    work += partitions * VorbisSetupCheck::workPerPartition;
                    if (r.smallestStageDimensions[stage] > 0)
                    {
                        work += covered * VorbisSetupCheck::workPerResidueValue;
                        codewords += partitions * std::ceil ((double) r.partitionSize / r.smallestStageDimensions[stage]);
                    }
                }
            }

            cost.workPerFrame = std::max (cost.workPerFrame, work / half);
            cost.codewordsPerFrame = std::max (cost.codewordsPerFrame, codewords / half);
        }

        cost.modes = (int) modeList.size();
        cost.modeBits = ilog ((std::uint32_t) modeList.size() - 1);
        for (size_t m = 0; m < modeList.size(); ++m)
            cost.longBlockModes |= modeList[m].longBlock ? std::uint64_t (1) << m : 0;

        // The decoder's buffers: a long block of every channel kept for the overlap, one being
        // decoded, and one handed out.
        cost.memoryBytes = setupBytes() + (std::int64_t) channels * 3 * heapBytes (4 * (std::uint64_t) id.longBlock);
        return cost;
    }

private:
    BitReader& in;
    const int channels;
    std::vector<Codebook> books;
    std::vector<Floor> floorList;
    std::vector<Residue> residueList;
    std::vector<Mapping> mappingList;
    std::vector<Mode> modeList;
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
            book.quantValues = quantised;
        }
        else if (book.mapType != 0)
        {
            return false;
        }

        book.used = used;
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
            floorList.emplace_back();
            floorList.back().type = in.read (16);

            if (! (floorList.back().type == 0 ? floor0 (floorList.back()) : floorList.back().type == 1 ? floor1 (floorList.back()) : false))
                return false;
        }

        return in.ok();
    }

    bool floor0 (Floor& floor)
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

        floor.order = order;
        floor.barkMapSize = barkMapSize;
        floor.smallestBookDimensions = 65535;

        for (std::uint32_t j = 0; j < numBooks; ++j)
        {
            const auto b = in.read (8);
            if (! in.ok() || ! isBook (b) || books[b].mapType == 0 || books[b].dimensions < 1)
                return false;
            floor.smallestBookDimensions = std::min (floor.smallestBookDimensions, books[b].dimensions);
        }

        return true;
    }

    bool floor1 (Floor& floor)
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

        floor.posts = (std::uint32_t) posts.size();
        std::sort (posts.begin(), posts.end());
        return in.ok() && std::adjacent_find (posts.begin(), posts.end()) == posts.end();
    }

    bool residues()
    {
        numResidues = in.read (6) + 1;

        for (std::uint32_t i = 0; i < numResidues && in.ok(); ++i)
        {
            residueList.emplace_back();
            residueList.back().type = in.read (16);
            if (residueList.back().type > 2 || ! residue (residueList.back()))
                return false;
        }

        return in.ok();
    }

    bool residue (Residue& r)
    {
        r.begin = in.read (24);
        r.end = in.read (24);
        r.partitionSize = in.read (24) + 1;
        const auto numClassifications = in.read (6) + 1;
        const auto classBook = in.read (8);
        std::uint32_t cascades[64] = {};

        for (std::uint32_t j = 0; j < numClassifications; ++j)
        {
            cascades[j] = in.read (3);
            if (in.read (1) == 1)
                cascades[j] |= in.read (5) << 3;
        }

        // The books in the order they are listed: classification by classification, stage by stage.
        for (std::uint32_t j = 0; j < numClassifications; ++j)
        {
            for (int stage = 0; stage < 8; ++stage)
            {
                if ((cascades[j] & (1u << stage)) == 0)
                    continue;

                const auto b = in.read (8);
                if (! in.ok() || ! isBook (b) || books[b].mapType == 0)
                    return false;

                auto& smallest = r.smallestStageDimensions[stage];
                smallest = smallest == 0 ? books[b].dimensions : std::min (smallest, books[b].dimensions);
                r.stages = std::max (r.stages, stage + 1);
            }
        }

        r.classifications = numClassifications;
        r.classBook = classBook;

        if (! in.ok() || ! isBook (classBook) || books[classBook].dimensions < 1)
            return false;

        // Each classification word must name no more combinations than the book has entries.
        return powerUpTo (numClassifications, books[classBook].dimensions, books[classBook].entries) <= books[classBook].entries;
    }

    bool mappings()
    {
        numMappings = in.read (6) + 1;

        for (std::uint32_t i = 0; i < numMappings && in.ok(); ++i)
        {
            mappingList.emplace_back();
            if (in.read (16) != 0 || ! mapping (mappingList.back()))
                return false;
        }

        return in.ok();
    }

    bool mapping (Mapping& m)
    {
        const auto submaps = in.read (1) == 1 ? in.read (4) + 1 : 1;
        m.submaps = submaps;

        if (in.read (1) == 1)
        {
            const auto steps = in.read (8) + 1;
            m.couplingSteps = steps;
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
            {
                m.channelSubmap.push_back (in.read (4));
                if (m.channelSubmap.back() >= submaps)
                    return false;
            }

        for (std::uint32_t s = 0; s < submaps; ++s)
        {
            in.read (8); // unused time configuration
            m.floor[s] = in.read (8);
            m.residue[s] = in.read (8);
            if (m.floor[s] >= numFloors || m.residue[s] >= numResidues)
                return false;
        }

        return in.ok();
    }

    bool modes()
    {
        const auto count = in.read (6) + 1;

        for (std::uint32_t i = 0; i < count; ++i)
        {
            Mode mode;
            mode.longBlock = in.read (1) == 1;
            const auto windowType = in.read (16);
            const auto transformType = in.read (16);
            mode.mapping = in.read (8);

            if (windowType != 0 || transformType != 0 || mode.mapping >= numMappings)
                return false;

            modeList.push_back (mode);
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

std::optional<VorbisSetupCheck::DecoderCost> VorbisSetupCheck::decoderCost (const void* packet, std::size_t size, const Identification& id)
{
    if (id.channels < 1 || id.channels > 255)
        return {};

    BitReader in (packet, size);
    SetupParser parser (in, id.channels);

    if (! parser.parse())
        return {};

    return parser.costPerFrame (id);
}
