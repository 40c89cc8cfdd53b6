// MPEG audio frame headers, for tests and the fuzzer's mutator that rewrite MP3 streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::test
{
/** The fields of a 4-byte MPEG audio frame header (MPEG-1, MPEG-2 and MPEG-2.5, layers I to III),
    read from and written back to the bytes where it starts. */
struct Mp3Header
{
    int version = 3;       // 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5, 1 reserved
    int layer = 1;         // 3 = layer I, 2 = layer II, 1 = layer III, 0 reserved
    bool noCrc = true;
    int bitRateIndex = 9;  // 0 = free format, 15 reserved
    int rateIndex = 0;     // 3 reserved
    bool padding = false;
    int mode = 1;          // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int modeExtension = 0; // in layer III joint stereo: bit 1 mid/side, bit 0 intensity stereo

    static bool startsAt (const std::uint8_t* p) { return p[0] == 0xff && (p[1] & 0xe0) == 0xe0; }

    static Mp3Header read (const std::uint8_t* p)
    {
        Mp3Header h;
        h.version = (p[1] >> 3) & 3;
        h.layer = (p[1] >> 1) & 3;
        h.noCrc = (p[1] & 1) != 0;
        h.bitRateIndex = p[2] >> 4;
        h.rateIndex = (p[2] >> 2) & 3;
        h.padding = ((p[2] >> 1) & 1) != 0;
        h.mode = p[3] >> 6;
        h.modeExtension = (p[3] >> 4) & 3;
        return h;
    }

    /** Writes the fields, keeping the private, copyright, original and emphasis bits. */
    void write (std::uint8_t* p) const
    {
        p[0] = 0xff;
        p[1] = (std::uint8_t) (0xe0 | (version << 3) | (layer << 1) | (noCrc ? 1 : 0));
        p[2] = (std::uint8_t) ((bitRateIndex << 4) | (rateIndex << 2) | (padding ? 2 : 0) | (p[2] & 1));
        p[3] = (std::uint8_t) ((mode << 6) | (modeExtension << 4) | (p[3] & 0x0f));
    }

    bool isValid() const { return version != 1 && layer != 0 && bitRateIndex != 15 && rateIndex != 3; }

    int sampleRate() const
    {
        static constexpr int mpeg1[] = { 44100, 48000, 32000 };
        const int shift = version == 3 ? 0 : version == 2 ? 1 : 2;
        return mpeg1[rateIndex] >> shift;
    }

    int bitRateKbps() const
    {
        static constexpr int table[5][15] = {
            { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 }, // MPEG-1 layer I
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },    // MPEG-1 layer II
            { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },     // MPEG-1 layer III
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },    // MPEG-2 layer I
            { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },         // MPEG-2 layers II and III
        };
        const int row = version == 3 ? 3 - layer : layer == 3 ? 3 : 4;
        return table[row][bitRateIndex];
    }

    /** Bytes of the whole frame, header included; 0 for free format or an invalid header. */
    int frameBytes() const
    {
        if (! isValid() || bitRateIndex == 0)
            return 0;
        const int bitsPerSecond = bitRateKbps() * 1000;
        if (layer == 3)
            return (12 * bitsPerSecond / sampleRate() + (padding ? 1 : 0)) * 4;
        const int perFrame = layer == 1 && version != 3 ? 72 : 144; // layer III of MPEG-2 and 2.5: 576 samples
        return perFrame * bitsPerSecond / sampleRate() + (padding ? 1 : 0);
    }

    /** Bytes of layer III side information after the header (and its CRC). */
    int sideInfoBytes() const
    {
        const bool mono = mode == 3;
        if (version == 3)
            return mono ? 17 : 32;
        return mono ? 9 : 17;
    }
};

/** Offsets of the frames of a stream, found by walking from the first valid header on by each
    frame's length; stops at a free-format or invalid header or at the end. */
inline std::vector<size_t> findMp3Frames (const std::uint8_t* data, size_t size)
{
    std::vector<size_t> frames;
    size_t pos = 0;

    while (pos + 4 <= size && ! (Mp3Header::startsAt (data + pos) && Mp3Header::read (data + pos).frameBytes() > 0))
        ++pos;

    while (pos + 4 <= size && Mp3Header::startsAt (data + pos))
    {
        const int bytes = Mp3Header::read (data + pos).frameBytes();
        if (bytes <= 0)
            break;
        frames.push_back (pos);
        pos += (size_t) bytes;
    }

    return frames;
}
} // namespace korvane::test
