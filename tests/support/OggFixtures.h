// Ogg Vorbis files made and taken apart at test time: encoded by libvorbis through JUCE's
// writer, split into pages, and altered page by page with the checksum made right again.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace korvane::test
{
/** A decaying kick (a falling 55 Hz tone and a short 2 kHz click), different per channel,
    encoded by libvorbis through JUCE's writer at the given quality (0 to 10). */
inline juce::MemoryBlock encodedOgg (double rate, int channels, double seconds, int quality = 5)
{
    juce::OggVorbisAudioFormat format;
    juce::MemoryBlock result;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (result, false), rate,
                                                                                 (unsigned int) channels, 16, {}, quality));
        if (writer == nullptr)
            return {};

        juce::AudioBuffer<float> buffer (channels, (int) (rate * seconds));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = (double) i / rate;
                const auto twoPi = juce::MathConstants<double>::twoPi;
                buffer.setSample (c, i, (float) (0.6 * std::sin (twoPi * (55.0 + 10 * c) * t) * std::exp (-t * 3)
                                                 + 0.2 * std::sin (twoPi * 2000.0 * t) * std::exp (-t * 40)));
            }
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return result;
}

/** Ogg's page checksum, bit by bit: CRC-32, polynomial 0x04c11db7, no reflection, initial value
    and final XOR 0, over the page with its checksum field zeroed. */
inline juce::uint32 oggCrc (const juce::uint8* page, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32) (i >= 22 && i < 26 ? 0 : page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

/** The pages of a well-formed file, each as its own block. */
inline std::vector<juce::MemoryBlock> pagesOf (const juce::MemoryBlock& file)
{
    std::vector<juce::MemoryBlock> pages;
    const auto* d = static_cast<const juce::uint8*> (file.getData());
    for (size_t at = 0; at + 27 <= file.getSize();)
    {
        size_t size = 27 + d[at + 26];
        for (int s = 0; s < d[at + 26]; ++s)
            size += d[at + 27 + s];
        pages.emplace_back (d + at, size);
        at += size;
    }
    return pages;
}

inline void resealPage (juce::MemoryBlock& page)
{
    const auto crc = oggCrc (static_cast<const juce::uint8*> (page.getData()), page.getSize());
    for (int i = 0; i < 4; ++i)
        page[22 + i] = (char) (crc >> (8 * i));
}

/** Sets a little-endian field of a page (serial at 14, sequence at 18, granule at 6). */
inline void setPageField (juce::MemoryBlock& page, int offset, juce::uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        page[(size_t) (offset + i)] = (char) (value >> (8 * i));
}

inline juce::MemoryBlock withSerial (const juce::MemoryBlock& file, juce::uint32 serial)
{
    juce::MemoryBlock out;
    for (auto page : pagesOf (file))
    {
        setPageField (page, 14, serial, 4);
        resealPage (page);
        out.append (page.getData(), page.getSize());
    }
    return out;
}

/** One page holding one packet of fewer than 255 bytes. */
inline juce::MemoryBlock oggPage (juce::uint8 flags, juce::uint32 serial, juce::uint32 sequence, const std::string& packet)
{
    juce::MemoryOutputStream out;
    out.write ("OggS", 4);
    out.writeByte (0);
    out.writeByte ((char) flags);
    out.writeInt64 (0);
    out.writeInt ((int) serial);
    out.writeInt ((int) sequence);
    out.writeInt (0);
    out.writeByte (1);
    out.writeByte ((char) packet.size());
    out.write (packet.data(), packet.size());
    auto block = out.getMemoryBlock();
    resealPage (block);
    return block;
}

inline juce::MemoryBlock joinBlocks (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock out;
    for (const auto& p : parts)
        out.append (p.getData(), p.getSize());
    return out;
}

inline juce::MemoryBlock joinPages (const std::vector<juce::MemoryBlock>& pages, size_t from, size_t to)
{
    juce::MemoryBlock out;
    for (size_t i = from; i < to && i < pages.size(); ++i)
        out.append (pages[i].getData(), pages[i].getSize());
    return out;
}
} // namespace korvane::test
