// Keeps MP3 streams that JUCE 7.0.5's decoder would mishandle away from it.
#include "Mp3FrameGuard.h"

#include <cstring>

namespace
{
using juce::uint8;
using juce::uint32;

// The decoder's search for the next header reads at most 32768 bytes past the frame end.
constexpr size_t maxHeaderOffset = 32765;

// A Xing or Info tag lies at most 36 bytes into its frame; the decoder reads the bytes for it
// whether the stream holds them or not.
constexpr size_t vbrTagEnd = 40;

uint32 bigEndian (const uint8* d) { return juce::ByteOrder::bigEndianInt (d); }

int layerOf (uint32 header) { return 4 - (int) ((header >> 17) & 3); }

/** A header the decoder accepts: sync, a layer, a bit rate and a rate that exist, an emphasis
    other than the reserved one; after the first frame, that frame's layer. */
bool isHeader (uint32 header, int layer)
{
    return (header & 0xffe00000) == 0xffe00000 && layerOf (header) != 4
        && (layer <= 0 || layerOf (header) == layer)
        && ((header >> 12) & 15) != 15 && ((header >> 10) & 3) != 3 && (header & 3) != 2;
}

bool usesIntensityStereo (uint32 header)
{
    return layerOf (header) == 3 && ((header >> 6) & 3) == 1 && (header & (1u << 4)) != 0;
}

/** Bytes of the frame after its 4-byte header, or -1 for free format, where decoding stops. */
int frameBytes (uint32 header)
{
    static constexpr int kbps[2][3][16] = {
        { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
          { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
          { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
        { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } } };
    static constexpr int rates[9] = { 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000 };

    const bool mpeg25 = (header & (1u << 20)) == 0;
    const int lsf = mpeg25 ? 1 : ((header & (1u << 19)) != 0 ? 0 : 1);
    const int layer = layerOf (header);
    const int rate = rates[(int) ((header >> 10) & 3) + (mpeg25 ? 6 : lsf * 3)];
    const int bitrateIndex = (int) ((header >> 12) & 15);
    const int padding = (int) ((header >> 9) & 1);

    if (bitrateIndex == 0)
        return -1;

    const int k = kbps[lsf][layer - 1][bitrateIndex];

    switch (layer)
    {
        case 1: return ((k * 12000) / rate + padding) * 4 - 4;
        case 2: return (k * 144000) / rate + padding - 4;
        default: return (k * 144000) / (rate << lsf) + padding - 4;
    }
}

/** How far the decoder moves on over a Xing or Info tag at d (at least 1), or 0 without one. */
int vbrTagSkip (const uint8* d)
{
    if (((d[1] >> 1) & 3) != 1)
        return 0;

    static constexpr int kbps[2][16] = { { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1 },
                                         { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1 } };
    static constexpr int rates[3][4] = { { 22050, 24000, 16000, -1 }, { 44100, 48000, 32000, -1 }, { 11025, 12000, 8000, -1 } };

    const int type = (d[1] >> 3) & 1;
    const int mode = (d[3] >> 6) & 3;
    const int rate = rates[(d[1] >> 4) == 0xe ? 2 : type][(d[2] >> 2) & 3];
    const int bitrate = kbps[type][(d[2] >> 4) & 15];
    const uint8* tag = d + (type != 0 ? (mode != 3 ? 36 : 21) : (mode != 3 ? 21 : 13));

    if (std::memcmp (tag, "Xing", 4) != 0 && std::memcmp (tag, "Info", 4) != 0)
        return 0;

    return juce::jmax (((type + 1) * 72000 * bitrate) / rate, 1);
}

/** Whether any header the decoder could accept from position on uses intensity stereo. */
bool anyIntensityStereoFrom (const uint8* d, size_t position, size_t size, int layer)
{
    for (size_t q = position; q + 4 <= size; ++q)
        if (isHeader (bigEndian (d + q), layer) && usesIntensityStereo (bigEndian (d + q)))
            return true;
    return false;
}
} // namespace

bool Mp3FrameGuard::isSafeForJuce (const void* data, size_t size)
{
    const auto* d = static_cast<const uint8*> (data);
    size_t position = 0;

    // An ID3v2 tag as the decoder recognises it: "ID3", a revision other than 0xff, and the
    // size after the 10-byte header in four 7-bit bytes.
    if (size >= 10 && std::memcmp (d, "ID3", 3) == 0 && d[4] != 0xff && ((d[6] | d[7] | d[8] | d[9]) & 0x80) == 0)
        position = 10 + (((size_t) d[6] << 21) | ((size_t) d[7] << 14) | ((size_t) d[8] << 7) | d[9]);

    int layer = 0;
    bool decodedAny = false, lookForTag = true;

    while (position < size)
    {
        size_t header = size;
        for (size_t q = position; q <= position + maxHeaderOffset && q + 4 <= size; ++q)
        {
            if (isHeader (bigEndian (d + q), layer))
            {
                header = q;
                break;
            }
        }

        if (lookForTag)
        {
            // Past the end of the stream the decoder looks for the tag in leftover memory, so
            // from here on any frame it might find counts.
            if (position + vbrTagEnd > size)
                return ! anyIntensityStereoFrom (d, position, size, layer);

            lookForTag = false;

            if (const int skip = vbrTagSkip (d + position))
            {
                position += (size_t) skip;
                lookForTag = ! decodedAny;
                continue;
            }
        }

        if (header == size)
            return true; // no header within reach: decoding ends

        const auto word = bigEndian (d + header);
        const int bytes = frameBytes (word);

        if (bytes < 0)
            return true; // free format: decoding ends

        if (usesIntensityStereo (word))
            return false;

        lookForTag = header > position; // after junk the decoder looks for a tag again
        layer = layerOf (word);
        decodedAny = true;
        position = header + 4 + (size_t) bytes;
    }

    return true;
}
