// A structure-aware mutator for Ogg inputs: it changes the packets and the page fields and then
// writes every page with a correct checksum, so that mutated inputs get past the page checks
// and reach the Vorbis headers and the decoder. Linked into the clone_ogg fuzz target only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

extern "C" size_t LLVMFuzzerMutate (std::uint8_t* data, size_t size, size_t maxSize);

namespace
{
using Bytes = std::vector<std::uint8_t>;

/** A page taken apart; bytes between pages are kept as pages with raw set. */
struct Page
{
    bool raw = false;
    std::uint8_t flags = 0;
    std::uint64_t granule = 0;
    std::uint32_t serial = 0, sequence = 0;
    std::vector<Bytes> pieces;   // the packet pieces on the page, in order
    bool lastPieceOpen = false;  // the last piece goes on on the next page (it ended with 255)
    Bytes bytes;                 // raw bytes only
};

std::uint32_t crc (const Bytes& page)
{
    std::uint32_t r = 0;
    for (size_t i = 0; i < page.size(); ++i)
    {
        r ^= (std::uint32_t) (i >= 22 && i < 26 ? 0 : page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
    }
    return r;
}

std::uint32_t le32 (const std::uint8_t* p) { return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[3] << 24; }

std::vector<Page> parse (const std::uint8_t* data, size_t size)
{
    std::vector<Page> pages;
    const auto rawPage = []
    {
        Page p;
        p.raw = true;
        return p;
    };
    Page junk = rawPage();
    size_t at = 0;

    while (at < size)
    {
        size_t length = 0;
        if (at + 27 <= size && std::memcmp (data + at, "OggS", 4) == 0 && at + 27 + data[at + 26] <= size)
        {
            length = 27 + (size_t) data[at + 26];
            for (int s = 0; s < data[at + 26]; ++s)
                length += data[at + 27 + s];
            length = at + length <= size ? length : 0;
        }

        if (length == 0)
        {
            junk.bytes.push_back (data[at++]);
            continue;
        }

        if (! junk.bytes.empty())
            pages.push_back (std::exchange (junk, rawPage()));

        Page p;
        p.flags = data[at + 5];
        std::memcpy (&p.granule, data + at + 6, 8);
        p.serial = le32 (data + at + 14);
        p.sequence = le32 (data + at + 18);
        const int segments = data[at + 26];
        const auto* body = data + at + 27 + segments;
        Bytes piece;
        for (int s = 0; s < segments; ++s)
        {
            const int lace = data[at + 27 + s];
            piece.insert (piece.end(), body, body + lace);
            body += lace;
            if (lace < 255)
                p.pieces.push_back (std::exchange (piece, Bytes {}));
        }
        p.lastPieceOpen = segments > 0 && data[at + 27 + segments - 1] == 255;
        if (p.lastPieceOpen)
            p.pieces.push_back (piece);

        pages.push_back (std::move (p));
        at += length;
    }

    if (! junk.bytes.empty())
        pages.push_back (junk);
    return pages;
}

/** The page as bytes with its checksum; pieces beyond 255 segments are cut off. */
Bytes write (const Page& p)
{
    if (p.raw)
        return p.bytes;

    Bytes lacing, body;
    for (size_t i = 0; i < p.pieces.size(); ++i)
    {
        const auto& piece = p.pieces[i];
        const bool open = p.lastPieceOpen && i + 1 == p.pieces.size();
        size_t taken = 0;
        for (; piece.size() - taken >= 255 && lacing.size() < 255; taken += 255)
            lacing.push_back (255);
        if (! open && lacing.size() < 255)
        {
            lacing.push_back ((std::uint8_t) (piece.size() - taken));
            taken = piece.size();
        }
        body.insert (body.end(), piece.begin(), piece.begin() + (long) taken);
    }

    Bytes out { 'O', 'g', 'g', 'S', 0, p.flags };
    for (int i = 0; i < 8; ++i)
        out.push_back ((std::uint8_t) (p.granule >> (8 * i)));
    for (auto v : { p.serial, p.sequence, 0u })
        for (int i = 0; i < 4; ++i)
            out.push_back ((std::uint8_t) (v >> (8 * i)));
    out.push_back ((std::uint8_t) lacing.size());
    out.insert (out.end(), lacing.begin(), lacing.end());
    out.insert (out.end(), body.begin(), body.end());

    const auto sum = crc (out);
    for (int i = 0; i < 4; ++i)
        out[22 + (size_t) i] = (std::uint8_t) (sum >> (8 * i));
    return out;
}

/** Mutates the bytes of one packet piece with libFuzzer's own byte mutations. The first pages
    hold the headers, so they are picked more often. */
void mutatePiece (std::vector<Page>& pages, std::minstd_rand& random)
{
    std::vector<size_t> candidates;
    for (size_t i = 0; i < pages.size(); ++i)
        if (! pages[i].raw && ! pages[i].pieces.empty())
            candidates.push_back (i);
    if (candidates.empty())
        return;

    const bool header = random() % 2 == 0;
    auto& page = pages[candidates[header ? random() % std::min<size_t> (3, candidates.size()) : random() % candidates.size()]];
    auto& piece = page.pieces[random() % page.pieces.size()];
    const auto maxSize = piece.size() + 64;
    piece.resize (maxSize);
    piece.resize (LLVMFuzzerMutate (piece.data(), maxSize - 64, maxSize));
}

void mutatePages (std::vector<Page>& pages, std::minstd_rand& random)
{
    if (pages.empty())
        return;

    const auto i = random() % pages.size();
    auto& p = pages[i];

    switch (random() % 8)
    {
        case 0: p.flags ^= (std::uint8_t) (1u << (random() % 3)); break;       // continued, first, last
        case 1: p.granule = random() % 2 == 0 ? ~0ull : p.granule + (std::uint64_t) (random() % 4096) - 2048; break;
        case 2: p.serial = random() % 2 == 0 ? p.serial + 1 : (std::uint32_t) random(); break;
        case 3: p.sequence += (std::uint32_t) (random() % 3) - 1; break;
        case 4: pages.insert (pages.begin() + (long) i, p); break;               // duplicate
        case 5: pages.erase (pages.begin() + (long) i); break;
        case 6:                                                                  // split between pieces
            if (p.pieces.size() > 1)
            {
                Page second = p;
                const auto at = 1 + random() % (p.pieces.size() - 1);
                second.pieces.erase (second.pieces.begin(), second.pieces.begin() + (long) at);
                second.flags &= (std::uint8_t) ~2u;
                second.sequence = p.sequence + 1;
                p.pieces.resize (at);
                p.lastPieceOpen = false;
                p.flags &= (std::uint8_t) ~4u;
                pages.insert (pages.begin() + (long) i + 1, second);
            }
            break;
        default:                                                                 // merge with the next page
            if (i + 1 < pages.size() && ! p.raw && ! pages[i + 1].raw && ! p.lastPieceOpen)
            {
                auto& next = pages[i + 1];
                p.pieces.insert (p.pieces.end(), next.pieces.begin(), next.pieces.end());
                p.lastPieceOpen = next.lastPieceOpen;
                p.flags |= next.flags & 4;
                pages.erase (pages.begin() + (long) i + 1);
            }
            break;
    }
}
} // namespace

extern "C" size_t LLVMFuzzerCustomMutator (std::uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand random (seed);
    auto pages = parse (data, size);
    const bool hasPages = std::any_of (pages.begin(), pages.end(), [] (const Page& p) { return ! p.raw; });

    // Now and then a plain byte mutation, which may also break pages and checksums.
    if (! hasPages || random() % 8 == 0)
        return LLVMFuzzerMutate (data, size, maxSize);

    for (int n = 1 + (int) (random() % 3); n > 0; --n)
        random() % 3 == 0 ? mutatePages (pages, random) : mutatePiece (pages, random);

    Bytes out;
    for (const auto& p : pages)
    {
        const auto bytes = write (p);
        out.insert (out.end(), bytes.begin(), bytes.end());
    }

    if (out.size() > maxSize)
        out.resize (maxSize);
    if (! out.empty())
        std::memcpy (data, out.data(), out.size());
    return out.size();
}
