// Cost of reading an Ogg Vorbis file for cloning (on the message thread), for the worst files
// that can be built: chained, larger than what is read, made of tiny pages, at the highest
// channel count and rate read, and full of false page starts.
#include <benchmark/benchmark.h>

#include "CloneSampleReader.h"
#include "OggFixtures.h"
#include "OggVorbisFirstLink.h"

namespace
{
using namespace korvane::test;
using juce::MemoryBlock;

/** 10,000 links of 0.1 s each, each with its own serial number (about 40 MB). */
MemoryBlock chained()
{
    const auto link = encodedOgg (44100, 1, 0.1, 0);
    juce::MemoryOutputStream out;
    for (juce::uint32 serial = 1; serial <= 10000; ++serial)
        out << withSerial (link, serial);
    return out.getMemoryBlock();
}

/** One stream of 24 MB: the audio pages of a 4 s stereo encoding again and again, numbered on. */
MemoryBlock beyondTheBound()
{
    auto pages = pagesOf (encodedOgg (48000, 2, 4.0, 10));
    const size_t headerPages = 2;
    const auto granuleOf = [] (const MemoryBlock& p) { return juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (p.getData()) + 6); };
    const auto period = granuleOf (pages.back());

    juce::MemoryOutputStream out;
    out << joinPages (pages, 0, headerPages);
    juce::uint32 sequence = (juce::uint32) headerPages;

    for (juce::uint64 round = 0; out.getDataSize() < (24u << 20); ++round)
        for (size_t i = headerPages; i < pages.size(); ++i)
        {
            auto p = pages[i];
            p[5] = 0; // no end of stream until the last round
            setPageField (p, 6, granuleOf (pages[i]) + round * period, 8);
            setPageField (p, 18, sequence++, 4);
            resealPage (p);
            out << p;
        }
    return out.getMemoryBlock();
}

/** The headers of a real stream, then pages of one empty packet each up to the bound; the last
    claims 4 s, so the whole of it is decoded. */
MemoryBlock tinyPages()
{
    auto pages = pagesOf (encodedOgg (44100, 2, 0.1));
    const auto serial = juce::ByteOrder::littleEndianInt (static_cast<const char*> (pages[0].getData()) + 14);
    juce::MemoryOutputStream out;
    out << joinPages (pages, 0, 2);

    for (juce::uint32 sequence = 2;; ++sequence)
    {
        auto p = oggPage (0, serial, sequence, "");
        const bool last = out.getDataSize() + 2 * p.getSize() > (size_t) OggVorbisFirstLink::maxBytes;
        p[5] = last ? 4 : 0;
        setPageField (p, 6, last ? 4 * 44100 : ~(juce::uint64) 0, 8);
        resealPage (p);
        out << p;
        if (last)
            return out.getMemoryBlock();
    }
}

/** Bytes that begin a page with the largest body at every 300th byte, none of them whole. */
MemoryBlock falsePageStarts()
{
    MemoryBlock bytes ((size_t) OggVorbisFirstLink::maxBytes, true);
    for (size_t at = 0; at + 300 <= bytes.getSize(); at += 300)
    {
        bytes.copyFrom ("OggS", (int) at, 4);
        bytes[at + 26] = (char) 255;
        for (size_t s = 0; s < 255; ++s)
            bytes[at + 27 + s] = (char) 255;
    }
    return bytes;
}

void readOgg (benchmark::State& state, MemoryBlock (*make)())
{
    const auto bytes = make();
    size_t samples = 0;
    for (auto _ : state)
    {
        const auto read = CloneSampleReader::read (bytes.getData(), bytes.getSize(), ".ogg");
        samples = read.mono.size();
        benchmark::DoNotOptimize (read.mono.data());
    }
    state.counters["bytes"] = (double) bytes.getSize();
    state.counters["samples"] = (double) samples;
}

MemoryBlock ordinary() { return encodedOgg (44100, 2, 4.0); }
MemoryBlock eightChannels192k() { return encodedOgg (192000, 8, 4.0, 10); }
} // namespace

BENCHMARK_CAPTURE (readOgg, OrdinaryStereo4s, &ordinary)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, Chained10000Links, &chained)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, OneStreamOf24MB, &beyondTheBound)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, TinyPages, &tinyPages)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, EightChannels192kHz4s, &eightChannels192k)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, FalsePageStarts, &falsePageStarts)->Unit (benchmark::kMillisecond);

namespace
{
void copyFirstLink (benchmark::State& state, MemoryBlock (*make)())
{
    const auto bytes = make();
    for (auto _ : state)
    {
        juce::MemoryInputStream in (bytes, false);
        benchmark::DoNotOptimize (OggVorbisFirstLink::copy (in, 0, (juce::int64) bytes.getSize()));
    }
}
} // namespace

BENCHMARK_CAPTURE (copyFirstLink, TinyPages, &tinyPages)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (copyFirstLink, FalsePageStarts, &falsePageStarts)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (copyFirstLink, OneStreamOf24MB, &beyondTheBound)->Unit (benchmark::kMillisecond);
