// A libFuzzer mutator for MP3 streams: rather than flipping bytes anywhere, it rewrites what a
// decoder's frame search and layer III decoding depend on, so the fuzzer reaches their corners
// (free format, intensity stereo, mixed versions and layers, tags, junk) within valid-looking
// streams. Linked into the MP3 clone target only.
#include "Mp3Frames.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate (std::uint8_t* data, size_t size, size_t maxSize);

namespace
{
using korvane::test::Mp3Header;
using Bytes = std::vector<std::uint8_t>;
using Random = std::minstd_rand;

int pick (Random& random, int count) { return (int) (random() % (unsigned) count); }

/** Offsets of every sync word: the frames of a damaged stream as a decoder searching for them
    might find them. */
std::vector<size_t> syncWords (const Bytes& b)
{
    std::vector<size_t> found;
    for (size_t i = 0; i + 4 <= b.size(); ++i)
        if (Mp3Header::startsAt (b.data() + i))
            found.push_back (i);
    return found;
}

/** A frame to work on: one of a valid walk when there is one, else any sync word; none when the
    stream has no sync word at all. */
bool pickFrame (const Bytes& b, Random& random, size_t& offset)
{
    auto frames = korvane::test::findMp3Frames (b.data(), b.size());
    if (frames.empty())
        frames = syncWords (b);
    if (frames.empty())
        return false;
    offset = frames[(size_t) pick (random, (int) frames.size())];
    return true;
}

void rewriteHeader (Bytes& b, Random& random)
{
    size_t at = 0;
    if (! pickFrame (b, random, at))
        return;

    auto h = Mp3Header::read (b.data() + at);
    switch (pick (random, 8))
    {
        case 0: h.version = pick (random, 4); break;
        case 1: h.layer = pick (random, 4); break;
        case 2: h.bitRateIndex = pick (random, 3) == 0 ? 0 : pick (random, 16); break; // free format often
        case 3: h.rateIndex = pick (random, 4); break;
        case 4: h.padding = ! h.padding; break;
        case 5: h.mode = pick (random, 4); break;
        case 6: h.modeExtension = pick (random, 4); break;
        default: h.noCrc = ! h.noCrc; break;
    }

    // Sometimes the same change to every frame, as an encoder would have made it.
    if (pick (random, 4) == 0)
    {
        for (auto offset : korvane::test::findMp3Frames (b.data(), b.size()))
        {
            auto other = Mp3Header::read (b.data() + offset);
            other.modeExtension = h.modeExtension;
            other.mode = h.mode;
            other.write (b.data() + offset);
        }
    }
    h.write (b.data() + at);
}

/** Layer III side information: main_data_begin, part2_3_length, big_values, global gain, the
    scale-factor compression, block types and table selections, rewritten bit by bit. */
void rewriteSideInfo (Bytes& b, Random& random)
{
    size_t at = 0;
    if (! pickFrame (b, random, at))
        return;

    const auto h = Mp3Header::read (b.data() + at);
    const size_t start = at + 4 + (h.noCrc ? 0 : 2);
    const size_t end = std::min (b.size(), start + (size_t) h.sideInfoBytes());
    if (start >= end)
        return;

    const int changes = 1 + pick (random, 8);
    for (int i = 0; i < changes; ++i)
    {
        auto& byte = b[start + (size_t) pick (random, (int) (end - start))];
        switch (pick (random, 3))
        {
            case 0: byte ^= (std::uint8_t) (1u << pick (random, 8)); break;
            case 1: byte = 0xff; break;
            default: byte = (std::uint8_t) random(); break;
        }
    }
}

Bytes id3v2Tag (Random& random)
{
    const int bodyBytes = pick (random, 300);
    Bytes tag { 'I', 'D', '3', (std::uint8_t) (2 + pick (random, 3)), 0, (std::uint8_t) (pick (random, 2) == 0 ? 0 : random() & 0xf0) };
    // The size in four 7-bit bytes: usually the body's, sometimes a lie or a byte with its top bit.
    std::uint32_t claimed = (std::uint32_t) bodyBytes;
    if (pick (random, 4) == 0)
        claimed = (std::uint32_t) random() & 0x0fffffff;
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back ((std::uint8_t) ((claimed >> shift) & 0x7f));
    if (pick (random, 8) == 0)
        tag[6 + (size_t) pick (random, 4)] |= 0x80;

    const char* frameIds[] = { "TIT2", "TPE1", "APIC", "COMM", "TXXX", "PRIV" };
    while ((int) tag.size() < 10 + bodyBytes)
    {
        const char* id = frameIds[pick (random, 6)];
        tag.insert (tag.end(), id, id + 4);
        const int size = pick (random, 40);
        for (int shift = 24; shift >= 0; shift -= 8)
            tag.push_back ((std::uint8_t) ((size >> shift) & 0xff));
        tag.push_back (0);
        tag.push_back (0);
        for (int i = 0; i < size; ++i)
            tag.push_back ((std::uint8_t) (pick (random, 4) == 0 ? 0xff : random()));
    }
    tag.resize (10 + (size_t) bodyBytes);
    return tag;
}

Bytes junk (Random& random)
{
    Bytes j ((size_t) (1 + pick (random, 64)));
    switch (pick (random, 4))
    {
        case 0: std::fill (j.begin(), j.end(), 0); break;
        case 1: for (auto& x : j) x = (std::uint8_t) random(); break;
        case 2: // false sync words
            for (size_t i = 0; i < j.size(); ++i)
                j[i] = i % 2 == 0 ? 0xff : (std::uint8_t) (0xe0 | (random() & 0x1f));
            break;
        default: { const char text[] = "TAGLAMEXingInfo"; for (size_t i = 0; i < j.size(); ++i) j[i] = (std::uint8_t) text[i % 15]; }
    }
    return j;
}

/** A header with bit-rate index 0 (free format), with or without a plausible body after it. */
Bytes freeFormatFrame (Random& random)
{
    Bytes f (4 + (size_t) pick (random, 1500), 0);
    Mp3Header h;
    h.bitRateIndex = 0;
    h.version = pick (random, 2) == 0 ? 3 : 2;
    h.mode = pick (random, 4);
    h.modeExtension = pick (random, 4);
    h.rateIndex = pick (random, 3);
    h.write (f.data());
    for (size_t i = 4; i < f.size(); ++i)
        f[i] = (std::uint8_t) random();
    return f;
}

void insertAt (Bytes& b, size_t at, const Bytes& what) { b.insert (b.begin() + (std::ptrdiff_t) std::min (at, b.size()), what.begin(), what.end()); }

/** Somewhere between frames, or at the start or the end. */
size_t frameBoundary (const Bytes& b, Random& random)
{
    auto frames = korvane::test::findMp3Frames (b.data(), b.size());
    frames.push_back (b.size());
    frames.push_back (0);
    return frames[(size_t) pick (random, (int) frames.size())];
}

void rearrangeFrames (Bytes& b, Random& random)
{
    const auto frames = korvane::test::findMp3Frames (b.data(), b.size());
    if (frames.empty())
        return;
    const auto i = (size_t) pick (random, (int) frames.size());
    const size_t start = frames[i];
    const size_t end = std::min (b.size(), start + (size_t) Mp3Header::read (b.data() + start).frameBytes());
    const Bytes frame (b.begin() + (std::ptrdiff_t) start, b.begin() + (std::ptrdiff_t) end);

    switch (pick (random, 3))
    {
        case 0: b.erase (b.begin() + (std::ptrdiff_t) start, b.begin() + (std::ptrdiff_t) end); break;
        case 1: insertAt (b, frameBoundary (b, random), frame); break;
        default: // cut short: a frame that ends early, the next header inside it
            b.erase (b.begin() + (std::ptrdiff_t) (start + (end - start) / 2), b.begin() + (std::ptrdiff_t) end);
    }
}
} // namespace

extern "C" size_t LLVMFuzzerCustomMutator (std::uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    Random random (seed);
    Bytes b (data, data + size);

    const int steps = 1 + pick (random, 3);
    for (int step = 0; step < steps; ++step)
    {
        switch (pick (random, 10))
        {
            case 0: case 1: case 2: rewriteHeader (b, random); break;
            case 3: case 4: rewriteSideInfo (b, random); break;
            case 5: insertAt (b, pick (random, 2) == 0 ? 0 : frameBoundary (b, random), id3v2Tag (random)); break;
            case 6: insertAt (b, frameBoundary (b, random), junk (random)); break;
            case 7: insertAt (b, frameBoundary (b, random), freeFormatFrame (random)); break;
            case 8: rearrangeFrames (b, random); break;
            default:
            {
                // libFuzzer's own byte-level changes, for what the rest cannot reach.
                if (b.empty())
                    b.push_back (0);
                const size_t current = b.size();
                b.resize (std::max (current, maxSize));
                b.resize (LLVMFuzzerMutate (b.data(), current, b.size()));
            }
        }
    }

    const size_t n = std::min (b.size(), maxSize);
    std::memcpy (data, b.data(), n);
    return n;
}
