// Cost of reading an Ogg Vorbis file for cloning (on the message thread), for the worst files
// that can be built: chained, larger than what is read, made of tiny pages, at the highest
// channel count and rate read, and full of false page starts.
#include <benchmark/benchmark.h>

#include "CloneSampleReader.h"
#include "HostileVorbis.h"
#include "OggFixtures.h"
#include "OggVorbisFirstLink.h"
#include "PeakResident.h"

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

/** The headers of a real stream, then pages of 255 empty packets each up to the bound; the
    last claims 4 s, so every packet is fetched while the decoder looks for samples. */
MemoryBlock emptyPackets()
{
    auto pages = pagesOf (encodedOgg (44100, 2, 0.1));
    const auto serial = juce::ByteOrder::littleEndianInt (static_cast<const char*> (pages[0].getData()) + 14);
    juce::MemoryOutputStream out;
    out << joinPages (pages, 0, 2);

    for (juce::uint32 sequence = 2;; ++sequence)
    {
        const bool last = out.getDataSize() + 600 > (size_t) OggVorbisFirstLink::maxBytes;
        juce::MemoryOutputStream page;
        page.write ("OggS", 4);
        page.writeByte (0);
        page.writeByte (last ? 4 : 0);
        page.writeInt64 (last ? 4 * 44100 : -1);
        page.writeInt ((int) serial);
        page.writeInt ((int) sequence);
        page.writeInt (0);
        page.writeByte ((char) 255);
        for (int s = 0; s < 255; ++s)
            page.writeByte (0);
        auto block = page.getMemoryBlock();
        resealPage (block);
        out << block;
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

    // What reading takes beyond the file's bytes, which are held already: the peak of the
    // process, with whatever making the stream took forgotten.
    korvane::bench::resetPeakResident();
    const auto before = korvane::bench::peakResidentMB();

    for (auto _ : state)
    {
        const auto read = CloneSampleReader::read (bytes.getData(), bytes.getSize(), ".ogg");
        samples = read.mono.size();
        benchmark::DoNotOptimize (read.mono.data());
    }
    state.counters["bytes"] = (double) bytes.getSize();
    state.counters["samples"] = (double) samples;

    float peak = 0.0f;
    for (float v : CloneSampleReader::read (bytes.getData(), bytes.getSize(), ".ogg").mono)
        peak = std::max (peak, std::abs (v));
    state.counters["peak"] = peak;

    state.counters["peakRssMB"] = korvane::bench::peakResidentMB();
    state.counters["readingRssMB"] = korvane::bench::peakResidentMB() - before;
}

/** Bits packed least significant first, as Vorbis packets are. */
struct Bits
{
    std::string bytes;
    int used = 0;

    Bits& put (juce::uint64 value, int count)
    {
        for (int i = 0; i < count; ++i, ++used)
        {
            if (used % 8 == 0)
                bytes.push_back (0);
            bytes.back() = (char) (bytes.back() | (char) (((value >> i) & 1) << (used % 8)));
        }
        return *this;
    }

    Bits& header (int type)
    {
        put ((juce::uint64) type, 8);
        for (char c : std::string ("vorbis"))
            put ((juce::uint8) c, 8);
        return *this;
    }
};

/** 4 s of 8 channels at 192 kHz in packets of 9 bytes whose floors are all of type 0 of the
    given order and bark map size: each channel of each 4096-sample block evaluates an
    order-term product at up to that many frequencies. The largest (255 over 65535) is refused
    by the header check; the others are at its limits. */
MemoryBlock floor0Stream (int order, int barkMapSize)
{
    const int channels = 8;
    const auto id = Bits().header (1).put (0, 32).put (channels, 8).put (192000, 32).put (0, 32).put (0, 32).put (0, 32)
                        .put (13, 4).put (13, 4).put (1, 1).bytes;
    const auto comments = Bits().header (3).put (0, 32).put (0, 32).put (1, 1).bytes;

    Bits setup;
    setup.header (5).put (1, 8);                                             // two books
    setup.put (0x564342, 24).put ((juce::uint64) order, 16).put (1, 24).put (1, 1).put (0, 5).put (1, 1); // 255 dimensions, one codeword
    setup.put (1, 4).put (0x60100000, 32).put (0x60100000, 32).put (0, 4).put (0, 1).put (1, 1);
    setup.put (0x564342, 24).put (1, 16).put (2, 24).put (1, 1).put (0, 5).put (2, 2).put (0, 4); // 1 dimension, 2 codewords
    setup.put (0, 6).put (0, 16);                                            // time placeholder
    setup.put (0, 6).put (0, 16).put ((juce::uint64) order, 8).put (44100, 16).put ((juce::uint64) barkMapSize, 16).put (6, 6).put (90, 8).put (0, 4).put (0, 8);
    setup.put (0, 6).put (1, 16).put (0, 24).put (0, 24).put (0, 24).put (0, 6).put (1, 8).put (0, 3).put (0, 1); // empty residue
    setup.put (0, 6).put (0, 16).put (0, 1).put (0, 1).put (0, 2).put (0, 8).put (0, 8).put (0, 8);
    setup.put (0, 6).put (0, 1).put (0, 16).put (0, 16).put (0, 8).put (1, 1);

    Bits audio;                                                              // all packets on one page
    std::vector<std::string> packets { id, comments, setup.bytes };
    for (int p = 0; p < 4 * 192000 / 4096 + 2; ++p)
    {
        Bits packet;
        packet.put (0, 1);
        for (int c = 0; c < channels; ++c)
            packet.put (63, 6).put (0, 1).put (0, 1);                        // amplitude, book 0, one codeword
        packets.push_back (packet.bytes);
    }

    juce::MemoryOutputStream out;
    const juce::uint32 serial = 1;
    out << oggPage (2, serial, 0, packets[0]);

    for (size_t first = 1, sequence = 1; first < packets.size(); ++sequence)
    {
        // The comment and setup headers on a page of their own, then at most 200 packets of
        // fewer than 255 bytes to a page.
        const auto last = first == 1 ? 3 : std::min (packets.size(), first + 200);
        juce::MemoryOutputStream page;
        page.write ("OggS", 4);
        page.writeByte (0);
        page.writeByte (last == packets.size() ? 4 : 0);
        // Every audio packet but the first completes 4096 samples.
        page.writeInt64 (last == 3 ? 0 : (juce::int64) (last - 4) * 4096);
        page.writeInt ((int) serial);
        page.writeInt ((int) sequence);
        page.writeInt (0);
        page.writeByte ((char) (last - first));
        for (auto i = first; i < last; ++i)
            page.writeByte ((char) packets[i].size());
        for (auto i = first; i < last; ++i)
            page.write (packets[i].data(), packets[i].size());
        auto block = page.getMemoryBlock();
        resealPage (block);
        out << block;
        first = last;
    }
    return out.getMemoryBlock();
}

MemoryBlock ordinary() { return encodedOgg (44100, 2, 4.0); }
MemoryBlock floor0Order64Bark256() { return floor0Stream (64, 256); }
MemoryBlock floor0Order32Bark512() { return floor0Stream (32, 512); }
MemoryBlock floor0Order255Bark65535() { return floor0Stream (255, 65535); }
MemoryBlock eightChannels192k() { return encodedOgg (192000, 8, 4.0, 10); }
} // namespace

namespace
{
// Streams that cost libvorbis's decoder most, each of the kind that took seconds or hundreds of
// megabytes before its cost was drawn from the budget (tests/support/HostileVorbis.h).
MemoryBlock sharedClassBook() { return oggSharedClassBook (64); }
MemoryBlock unusedValueBooks1() { return oggUnusedValueBooks (1); }
MemoryBlock unusedValueBooks2() { return oggUnusedValueBooks (2); }
MemoryBlock unusedValueBooks15() { return oggUnusedValueBooks (15); }
MemoryBlock emptyComments4M() { return withComments (encodedOgg (44100, 2, 4.0), vorbisComments (4000000)); }
MemoryBlock picture17MB() { return withComments (encodedOgg (44100, 2, 4.0), vorbisComments (1, 17u << 20)); }
MemoryBlock floor0Blocks64At64ch24k() { return oggFloor0ShortBlocks (64, 24000); }
MemoryBlock floor0Blocks64At8ch192k() { return oggFloor0ShortBlocks (8, 192000); }
MemoryBlock coupling256At768k() { return oggManyCouplingSteps (768000, 256); }
MemoryBlock coupling1At768k() { return oggManyCouplingSteps (768000, 1); }
MemoryBlock residueStages2ch768k() { return oggResidueStages (2, 768000); }
MemoryBlock residueStages8ch192k() { return oggResidueStages (8, 192000); }
} // namespace

BENCHMARK_CAPTURE (readOgg, SharedClassBook64Residues, &sharedClassBook)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, UnusedValueBooks1MB, &unusedValueBooks1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, UnusedValueBooks2MB, &unusedValueBooks2)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, UnusedValueBooks16MB, &unusedValueBooks15)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, EmptyComments4Million, &emptyComments4M)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, Picture17MB, &picture17MB)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, Floor0Order255Blocks64At64ch24k, &floor0Blocks64At64ch24k)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, Floor0Order255Blocks64At8ch192k, &floor0Blocks64At8ch192k)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, Coupling256StepsAt768k, &coupling256At768k)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, Coupling1StepAt768k, &coupling1At768k)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, ResidueStages2chAt768k, &residueStages2ch768k)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, ResidueStages8chAt192k, &residueStages8ch192k)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, OrdinaryStereo4s, &ordinary)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, Chained10000Links, &chained)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, OneStreamOf24MB, &beyondTheBound)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, TinyPages, &tinyPages)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, EmptyPackets, &emptyPackets)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, EightChannels192kHz4s, &eightChannels192k)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, FalsePageStarts, &falsePageStarts)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, Floor0Order64Bark256, &floor0Order64Bark256)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, Floor0Order32Bark512, &floor0Order32Bark512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readOgg, Floor0Order255Bark65535, &floor0Order255Bark65535)->Unit (benchmark::kMillisecond);

namespace
{
void copyFirstLink (benchmark::State& state, MemoryBlock (*make)())
{
    const auto bytes = make();
    for (auto _ : state)
    {
        juce::MemoryInputStream in (bytes, false);
        CloneBudget budget;
        benchmark::DoNotOptimize (OggVorbisFirstLink::copy (in, 0, (juce::int64) bytes.getSize(), budget));
    }
}
} // namespace

BENCHMARK_CAPTURE (copyFirstLink, TinyPages, &tinyPages)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (copyFirstLink, FalsePageStarts, &falsePageStarts)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (copyFirstLink, OneStreamOf24MB, &beyondTheBound)->Unit (benchmark::kMillisecond);
