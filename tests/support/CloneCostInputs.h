// Files that are costly to read or analyse for cloning although every check of their structure
// passes: one maker per class, shared by the tests, the cost tool and the fuzz seeds.
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

namespace korvane::test
{
/** MPEG audio frame headers of bit-rate index 0 (free format), repeated: "FF FB 00 00" (MPEG-1
    layer III, 44.1 kHz) or "FF F3 00 00" (MPEG-2). None of them ever frames, and libmpg123
    searches all it holds again whenever it is fed. */
inline juce::MemoryBlock freeFormatHeaders (size_t totalBytes, bool mpeg2)
{
    juce::MemoryBlock b (totalBytes, true);
    auto* p = static_cast<std::uint8_t*> (b.getData());
    for (size_t i = 0; i + 4 <= totalBytes; i += 4)
    {
        p[i] = 0xff;
        p[i + 1] = mpeg2 ? 0xf3 : 0xfb;
    }
    return b;
}

/** "fLaC" and a stream information block (the last metadata block unless more follow) for
    16-bit blocks of 4096 samples; totalSamples 0 leaves the length unknown. */
inline juce::MemoryBlock flacStreamStart (int rate, int channels, int bits, std::uint64_t totalSamples, bool last = true)
{
    juce::MemoryOutputStream out;
    out.write ("fLaC", 4);
    out.writeByte ((char) (last ? 0x80 : 0x00));
    out.writeByte (0);
    out.writeByte (0);
    out.writeByte (34);
    out.writeShortBigEndian (4096); // smallest block
    out.writeShortBigEndian (4096); // largest block
    out.writeRepeatedByte (0, 6);   // frame sizes unknown
    const auto packed = ((std::uint64_t) rate << 44) | ((std::uint64_t) (channels - 1) << 41)
                        | ((std::uint64_t) (bits - 1) << 36) | totalSamples;
    out.writeInt64BigEndian ((juce::int64) packed);
    out.writeRepeatedByte (0, 16);  // no MD5 signature
    return out.getMemoryBlock();
}

/** The claims of the FLAC classes below: the most channels at the highest rate read, so that
    the input bound from the stream information is as large as it gets for real encodings. */
constexpr int hostileFlacRate = 192000, hostileFlacChannels = 8, hostileFlacBits = 24;

/** A FLAC stream whose audio is totalBytes of false frame sync codes ("FF F8" repeated): each
    costs libFLAC a failed frame header. */
inline juce::MemoryBlock flacJunkSyncCodes (size_t totalBytes)
{
    auto b = flacStreamStart (hostileFlacRate, hostileFlacChannels, hostileFlacBits, 4 * hostileFlacRate);
    const auto start = b.getSize();
    b.setSize (start + totalBytes, true);
    auto* p = static_cast<std::uint8_t*> (b.getData()) + start;
    for (size_t i = 0; i + 2 <= totalBytes; i += 2)
    {
        p[i] = 0xff;
        p[i + 1] = 0xf8;
    }
    return b;
}

/** A FLAC stream whose audio is totalBytes of zeros, searched through for a frame. */
inline juce::MemoryBlock flacZeros (size_t totalBytes)
{
    auto b = flacStreamStart (hostileFlacRate, hostileFlacChannels, hostileFlacBits, 4 * hostileFlacRate);
    b.setSize (b.getSize() + totalBytes, true);
    return b;
}

/** A FLAC stream with count seek tables of the largest size a block can have (932,067 points
    of 18 bytes), all zero, and no audio: libFLAC reads each one whole into memory. */
inline juce::MemoryBlock flacSeekTables (int count)
{
    constexpr int points = ((1 << 24) - 1) / 18;
    juce::MemoryOutputStream out;
    out << flacStreamStart (hostileFlacRate, hostileFlacChannels, hostileFlacBits, 4 * hostileFlacRate, count == 0);
    for (int i = 0; i < count; ++i)
    {
        const int size = points * 18;
        out.writeByte ((char) (3 | (i == count - 1 ? 0x80 : 0)));
        out.writeByte ((char) (size >> 16));
        out.writeByte ((char) (size >> 8));
        out.writeByte ((char) size);
        out.writeRepeatedByte (0, (size_t) size);
    }
    return out.getMemoryBlock();
}

/** A plain 24-bit mono WAV file: 4 s (or as many seconds as asked) at 192 kHz of a constant
    0.25 with a slow wobble of one step either way (the step of 24 bits, over a period of 2^16
    samples), and one sample at 0 every 4096 samples. Every frame passes the pitch search's gate,
    and the bounds of its difference function hardly ever settle a decision, so nearly every
    lag would be summed. */
inline juce::MemoryBlock pitchWobbleWav (double seconds = 4.0)
{
    constexpr int rate = 192000;
    const int frames = (int) (seconds * rate);
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + 3 * frames);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);        // integer PCM
    out.writeShort (1);        // mono
    out.writeInt (rate);
    out.writeInt (3 * rate);   // bytes a second
    out.writeShort (3);        // bytes a frame
    out.writeShort (24);
    out.write ("data", 4);
    out.writeInt (3 * frames);

    for (int i = 0; i < frames; ++i)
    {
        const int wobble = (int) std::lround (std::sin (6.283185307179586 * i / 65536.0));
        const int value = i % 4096 == 0 ? 0 : (1 << 21) + wobble; // 0.25 of full scale, 2^23
        out.writeByte ((char) (value & 0xff));
        out.writeByte ((char) ((value >> 8) & 0xff));
        out.writeByte ((char) ((value >> 16) & 0xff));
    }
    return out.getMemoryBlock();
}
} // namespace korvane::test
