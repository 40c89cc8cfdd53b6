// The Vorbis header check: every header an encoder writes passes, every header libvorbis itself
// refuses is refused, and the headers libvorbis accepts but cannot decode with are refused too.
#include <gtest/gtest.h>

#include "CloneBudget.h"
#include "HostileVorbis.h"
#include "VorbisSetupCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cmath>
#include <functional>

namespace
{
using Packet = std::vector<std::uint8_t>;

using BitWriter = korvane::test::VorbisBits;

Packet identification (int channels, std::uint32_t rate)
{
    return BitWriter().header (1).put (0, 32).put ((std::uint64_t) channels, 8).put (rate, 32)
                      .put (0, 32).put (0, 32).put (0, 32).put (8, 4).put (11, 4).put (1, 1).packet();
}

Packet comment()
{
    return BitWriter().header (3).put (0, 32).put (0, 32).put (1, 1).packet();
}

struct Book
{
    int dimensions = 1;
    int lengthBits = 1;   // entries = 2^lengthBits, all codewords that long: a complete code
    int mapType = 1;
    int entriesDelta = 0; // -1 leaves one codeword of the longest length unused
};

struct Residue
{
    int type = 1;
    int end = 256;
    int partitionSize = 16;
    int classifications = 2;
    int classBook = 0;
    std::vector<std::vector<int>> stageBooks { { 0 }, {} }; // per classification, stage by stage (-1: none)
};

/** A whole setup header: books, one floor 1, residues, one mapping and one mode, with hooks to
    alter single fields. */
struct SetupHeader
{
    std::vector<Book> books { Book {} };
    std::vector<Residue> residues { Residue {} };
    int floorType = 1;
    int floor0Book = 0;
    int floor0Order = 8, floor0BarkMap = 256;
    int mappingFloor = 0, mappingResidue = 0;
    int couplingMagnitude = -1, couplingAngle = -1;   // one coupling step when both >= 0
    int modeMapping = 0;
    int windowType = 0;
    bool framing = true;

    Packet packet (int channels) const
    {
        BitWriter w;
        w.header (5).put (books.size() - 1, 8);

        for (const auto& b : books)
        {
            const std::uint64_t entries = (1ull << b.lengthBits) + (std::uint64_t) b.entriesDelta;
            w.put (0x564342, 24).put ((std::uint64_t) b.dimensions, 16).put (entries, 24);
            w.put (1, 1).put ((std::uint64_t) b.lengthBits - 1, 5);   // ordered: one run of all entries
            int runBits = 0;   // as many bits as the entry count needs
            while ((entries >> runBits) != 0)
                ++runBits;
            w.put (entries, runBits);
            w.put ((std::uint64_t) b.mapType, 4);

            if (b.mapType != 0)
            {
                w.put (0x60100000, 32).put (0x60100000, 32).put (0, 4).put (0, 1); // 1-bit values
                const auto values = b.mapType == 1 ? BitWriter::latticeValues (entries, b.dimensions) : entries * (std::uint64_t) b.dimensions;
                for (std::uint64_t v = 0; v < values; ++v)
                    w.put (v & 1, 1);
            }
        }

        w.put (0, 6).put (0, 16);   // one time-domain placeholder
        w.put (0, 6).put ((std::uint64_t) floorType, 16);

        if (floorType == 0)
            w.put ((std::uint64_t) floor0Order, 8).put (44100, 16).put ((std::uint64_t) floor0BarkMap, 16).put (6, 6).put (90, 8).put (0, 4).put ((std::uint64_t) floor0Book, 8);
        else
            w.put (0, 5).put (0, 2).put (7, 4);   // no partitions, multiplier 1, x range 128

        w.put (residues.size() - 1, 6);
        for (const auto& r : residues)
        {
            w.put ((std::uint64_t) r.type, 16).put (0, 24).put ((std::uint64_t) r.end, 24).put ((std::uint64_t) r.partitionSize - 1, 24);
            w.put ((std::uint64_t) r.classifications - 1, 6).put ((std::uint64_t) r.classBook, 8);

            for (const auto& stages : r.stageBooks)
            {
                int cascade = 0;
                for (size_t s = 0; s < stages.size(); ++s)
                    cascade |= stages[s] >= 0 ? 1 << s : 0;
                w.put ((std::uint64_t) cascade & 7, 3).put (cascade > 7 ? 1 : 0, 1);
                if (cascade > 7)
                    w.put ((std::uint64_t) cascade >> 3, 5);
            }
            for (const auto& stages : r.stageBooks)
                for (int b : stages)
                    if (b >= 0)
                        w.put ((std::uint64_t) b, 8);
        }

        w.put (0, 6).put (0, 16).put (0, 1);   // one mapping of type 0, one submap
        const bool coupled = couplingMagnitude >= 0 && couplingAngle >= 0;
        w.put (coupled ? 1 : 0, 1);
        if (coupled)
        {
            int bits = 0;
            while ((1 << bits) < channels)
                ++bits;
            w.put (0, 8).put ((std::uint64_t) couplingMagnitude, bits).put ((std::uint64_t) couplingAngle, bits);
        }
        w.put (0, 2).put (0, 8).put ((std::uint64_t) mappingFloor, 8).put ((std::uint64_t) mappingResidue, 8);

        w.put (0, 6).put (0, 1).put ((std::uint64_t) windowType, 16).put (0, 16).put ((std::uint64_t) modeMapping, 8);
        w.put (framing ? 1 : 0, 1);
        return w.packet();
    }
};

/** Whether libvorbis itself takes the three headers (it parses, it does not yet decode). */
bool libvorbisAccepts (const Packet& id, const Packet& comments, const Packet& setup)
{
    vorbis_info info;
    vorbis_comment tags;
    vorbis_info_init (&info);
    vorbis_comment_init (&tags);

    bool accepted = true;
    const Packet* packets[] = { &id, &comments, &setup };

    for (int i = 0; i < 3 && accepted; ++i)
    {
        ogg_packet p {};
        p.packet = const_cast<unsigned char*> (packets[i]->data());
        p.bytes = (long) packets[i]->size();
        p.b_o_s = i == 0 ? 1 : 0;
        p.packetno = i;
        accepted = vorbis_synthesis_headerin (&info, &tags, &p) == 0;
    }

    vorbis_comment_clear (&tags);
    vorbis_info_clear (&info);
    return accepted;
}

/** The first three packets of an Ogg file, taken apart by libogg. */
std::vector<Packet> headerPackets (const juce::MemoryBlock& file)
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_sync_init (&sync);
    char* buffer = ogg_sync_buffer (&sync, (long) file.getSize());
    std::memcpy (buffer, file.getData(), file.getSize());
    ogg_sync_wrote (&sync, (long) file.getSize());

    std::vector<Packet> packets;
    ogg_page page;
    bool started = false;

    while (packets.size() < 3 && ogg_sync_pageout (&sync, &page) == 1)
    {
        if (! started)
            ogg_stream_init (&stream, ogg_page_serialno (&page));
        started = true;
        ogg_stream_pagein (&stream, &page);

        ogg_packet p;
        while (packets.size() < 3 && ogg_stream_packetout (&stream, &p) == 1)
            packets.emplace_back (p.packet, p.packet + p.bytes);
    }

    if (started)
        ogg_stream_clear (&stream);
    ogg_sync_clear (&sync);
    return packets;
}

/** Whether the check takes a setup header for a stream of 44.1 kHz with blocks of 256 and 2048. */
bool takesSetup (const Packet& setup, int channels)
{
    VorbisSetupCheck::Identification id;
    id.channels = channels;
    id.rate = 44100;
    id.shortBlock = 256;
    id.longBlock = 2048;
    return VorbisSetupCheck::decoderCost (setup.data(), setup.size(), id).has_value();
}

juce::MemoryBlock encodedByLibvorbis (double rate, int channels, int quality)
{
    juce::OggVorbisAudioFormat format;
    juce::MemoryBlock result;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (result, false), rate,
                                                                                 (unsigned int) channels, 16, {}, quality));
        EXPECT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (channels, (int) rate / 4);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.5f * std::sin ((float) i * 0.01f * (float) (c + 1)) * std::exp (-(float) i / 4000.0f));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return result;
}
} // namespace

TEST (VorbisSetupCheck, AcceptsTheHeadersOfRealEncodings)
{
    struct Case { double rate; int channels; int quality; };
    const Case cases[] = { { 8000, 1, 0 }, { 22050, 1, 4 }, { 44100, 1, 5 }, { 44100, 2, 0 }, { 44100, 2, 10 },
                           { 48000, 2, 6 }, { 96000, 2, 8 }, { 192000, 1, 10 }, { 48000, 6, 5 }, { 48000, 8, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels, quality " + juce::String (c.quality));
        const auto packets = headerPackets (encodedByLibvorbis (c.rate, c.channels, c.quality));
        ASSERT_EQ (packets.size(), 3u);
        ASSERT_TRUE (libvorbisAccepts (packets[0], packets[1], packets[2]));

        const auto id = VorbisSetupCheck::readIdentification (packets[0].data(), packets[0].size());
        ASSERT_TRUE (id.has_value());
        EXPECT_EQ (id->channels, c.channels);
        EXPECT_EQ (id->rate, (std::uint32_t) c.rate);
        const auto cost = VorbisSetupCheck::decoderCost (packets[2].data(), packets[2].size(), *id);
        ASSERT_TRUE (cost.has_value());

        // Far inside the budget: a few hundred kilobytes of set-up, and 4 s decoded within a
        // third of the work (20 units per sample of each channel would be 92 million at 8
        // channels and 192 kHz).
        EXPECT_LT (cost->memoryBytes, CloneBudget::defaultMemory / 32);
        EXPECT_LT ((cost->workPerFrame + cost->codewordsPerFrame * VorbisSetupCheck::workPerCodeword) * 4 * c.rate, CloneBudget::defaultWork / 3.0);

        // Every header of the stream cut short is refused, as libvorbis refuses it.
        for (size_t cut : { packets[2].size() - 1, packets[2].size() / 2, (size_t) 7 })
            EXPECT_FALSE (VorbisSetupCheck::decoderCost (packets[2].data(), cut, *id).has_value()) << cut;
    }
}

TEST (VorbisSetupCheck, RefusesWhatLibvorbisRefusesAndWhatItCannotDecode)
{
    // "libvorbis" is what libvorbis 1.3.7's own header parsing says: a header it accepts while
    // its decoder then divides by zero, loops or exhausts the stack is the point of the check.
    struct Case { const char* name; std::function<void (SetupHeader&)> alter; bool libvorbis; bool safe; int channels = 2; };
    const Case cases[] = {
        { "the plain fixture", [] (SetupHeader&) {}, true, true },
        { "floor 0 and residue 0", [] (SetupHeader& s) { s.floorType = 0; s.residues[0].type = 0; }, true, true },
        { "floor 0 of order 64 over a bark map of 256", [] (SetupHeader& s) { s.floorType = 0; s.floor0Order = 64; }, true, true },
        { "floor 0 of order 32 over a bark map of 512", [] (SetupHeader& s) { s.floorType = 0; s.floor0Order = 32; s.floor0BarkMap = 512; }, true, true },
        // 2 KB of packets of such floors take seconds to decode at 8 channels and 192 kHz.
        { "floor 0 of order 65 over a bark map of 256", [] (SetupHeader& s) { s.floorType = 0; s.floor0Order = 65; }, true, false },
        { "floor 0 over a bark map of 513", [] (SetupHeader& s) { s.floorType = 0; s.floor0Order = 1; s.floor0BarkMap = 513; }, true, false },
        { "floor 0 of order 255 over a bark map of 65535", [] (SetupHeader& s) { s.floorType = 0; s.floor0Order = 255; s.floor0BarkMap = 65535; }, true, false },
        { "residue 2 with coupled channels", [] (SetupHeader& s) { s.residues[0].type = 2; s.couplingMagnitude = 0; s.couplingAngle = 1; }, true, true },
        { "a second-stage book of its own", [] (SetupHeader& s) { s.books.push_back ({ 4, 4, 2 }); s.residues[0].stageBooks = { { 0, 1 }, { -1, 1 } }; }, true, true },
        { "a residue book of dimension 0 (residue 0)", [] (SetupHeader& s) { s.books.push_back ({ 0, 1, 2 }); s.residues[0].type = 0; s.residues[0].stageBooks = { { 1 }, {} }; }, true, false },
        { "a residue book of dimension 0 (residue 2)", [] (SetupHeader& s) { s.books.push_back ({ 0, 1, 2 }); s.residues[0].type = 2; s.residues[0].stageBooks = { { 1 }, {} }; }, true, false },
        { "an unused lattice book of dimension 0", [] (SetupHeader& s) { s.books.push_back ({ 0, 1, 1 }); }, true, false },
        { "an unused book of dimension 0 without values", [] (SetupHeader& s) { s.books.push_back ({ 0, 1, 0 }); }, true, true },
        { "a single codeword of length 1", [] (SetupHeader& s) { s.books.push_back ({ 1, 1, 1, -1 }); }, true, true },
        // The decoder fails to build this book, keeps it as a book of dimension 0, and a second
        // attempt to start decoding goes on with it.
        { "a book whose codewords leave room unused", [] (SetupHeader& s) { s.books.push_back ({ 1, 3, 0, -1 }); }, true, false },
        { "a classification book of dimension 0", [] (SetupHeader& s) { s.books.push_back ({ 0, 1, 0 }); s.residues[0].classBook = 1; }, false, false },
        { "a classification book with too few entries", [] (SetupHeader& s) { s.books[0] = { 2, 1, 1 }; }, false, false },
        { "a classification book out of range", [] (SetupHeader& s) { s.residues[0].classBook = 1; }, false, false },
        { "a residue book out of range", [] (SetupHeader& s) { s.residues[0].stageBooks = { { 3 }, {} }; }, false, false },
        { "a residue book without values", [] (SetupHeader& s) { s.books.push_back ({ 1, 1, 0 }); s.residues[0].stageBooks = { { 1 }, {} }; }, false, false },
        { "a floor 0 book of dimension 0", [] (SetupHeader& s) { s.books.push_back ({ 0, 1, 2 }); s.floorType = 0; s.floor0Book = 1; }, false, false },
        { "a floor out of range", [] (SetupHeader& s) { s.mappingFloor = 1; }, false, false },
        { "a residue out of range", [] (SetupHeader& s) { s.mappingResidue = 1; }, false, false },
        { "a residue type out of range", [] (SetupHeader& s) { s.residues[0].type = 3; }, false, false },
        { "a floor type out of range", [] (SetupHeader& s) { s.floorType = 2; }, false, false },
        { "a mode mapping out of range", [] (SetupHeader& s) { s.modeMapping = 1; }, false, false },
        { "a window type other than 0", [] (SetupHeader& s) { s.windowType = 1; }, false, false },
        { "coupling a channel with itself", [] (SetupHeader& s) { s.couplingMagnitude = 1; s.couplingAngle = 1; }, false, false },
        { "coupling a channel that does not exist", [] (SetupHeader& s) { s.couplingMagnitude = 0; s.couplingAngle = 3; }, false, false, 3 },
        { "no framing bit", [] (SetupHeader& s) { s.framing = false; }, false, false },
        // 2^22 entries of 22 bits: a few header bytes, and 32 MB on the decoder's stack.
        { "a book of 4 million entries", [] (SetupHeader& s) { s.books.push_back ({ 1, 22, 0 }); }, true, false },
        // 16384 entries x 128 dimensions from a single lattice value: 8 MB of floats per book.
        { "one book of 2 million values", [] (SetupHeader& s) { s.books.push_back ({ 128, 14, 1 }); }, true, true },
        { "two books of 2 million values", [] (SetupHeader& s) { s.books.push_back ({ 128, 14, 1 }); s.books.push_back ({ 128, 14, 1 }); }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetupHeader setup;
        c.alter (setup);
        const auto packet = setup.packet (c.channels);

        EXPECT_EQ (libvorbisAccepts (identification (c.channels, 44100), comment(), packet), c.libvorbis);
        EXPECT_EQ (takesSetup (packet, c.channels), c.safe);
    }
}

TEST (VorbisSetupCheck, ReadsTheIdentificationHeaderAsLibvorbis)
{
    struct Case { const char* name; Packet packet; bool valid; };
    auto withBlocks = [] (int shortBits, int longBits)
    {
        return BitWriter().header (1).put (0, 32).put (2, 8).put (44100, 32).put (0, 32).put (0, 32).put (0, 32)
                          .put ((std::uint64_t) shortBits, 4).put ((std::uint64_t) longBits, 4).put (1, 1).packet();
    };
    const auto stereo = identification (2, 44100);
    const Case cases[] = {
        { "stereo 44.1 kHz", stereo, true },
        { "blocks of 64 and 8192", withBlocks (6, 13), true },
        { "short blocks of 32", withBlocks (5, 8), false },
        { "long blocks of 16384", withBlocks (8, 14), false },
        { "long blocks shorter than short ones", withBlocks (9, 8), false },
        { "no channels", identification (0, 44100), false },
        { "rate 0", identification (1, 0), false },
        { "a comment header", comment(), false },
        { "cut short", Packet (stereo.begin(), stereo.begin() + 20), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vorbis_info info;
        vorbis_comment tags;
        vorbis_info_init (&info);
        vorbis_comment_init (&tags);
        ogg_packet p {};
        p.packet = const_cast<unsigned char*> (c.packet.data());
        p.bytes = (long) c.packet.size();
        p.b_o_s = 1;
        EXPECT_EQ (vorbis_synthesis_headerin (&info, &tags, &p) == 0, c.valid);
        vorbis_comment_clear (&tags);
        vorbis_info_clear (&info);

        EXPECT_EQ (VorbisSetupCheck::readIdentification (c.packet.data(), c.packet.size()).has_value(), c.valid);
    }
}

TEST (VorbisSetupCheck, PredictsAtLeastWhatTheCostlyStreamsTakeOfTheDecoder)
{
    // Lower bounds counted from the format and libvorbis 1.3.7's tables, per stream kind.
    using namespace korvane::test;
    struct Case { const char* name; juce::MemoryBlock stream; double memory, workPerFrame, codewordsPerFrame; };
    const Case cases[] = {
        // A row pointer and 16 ints for each of 65,536 classification words, in each residue.
        { "a classification book of 65,536 x 16 in 64 residues", oggSharedClassBook (64), 64 * 65536.0 * (8 + 16 * 4), 0, 0 },
        // 8 bytes for each stored value, used or not.
        { "an unused book of 65,536 x 127 values", oggUnusedValueBooks (1), 65536.0 * 127 * 8, 0, 0 },
        // 32 bark map values reached by each block of 64 samples (32 put out), 255 terms each.
        { "floors of order 255 on blocks of 64", oggFloor0ShortBlocks (8, 192000, 0.01), 0, 8 * 255 * VorbisSetupCheck::workPerFloor0Term, 0 },
        { "256 coupling steps", oggManyCouplingSteps (768000, 256, 0.01), 0, 256 * VorbisSetupCheck::workPerCouplingStep, 0 },
        // A classification and eight values for each sample of each channel, a codeword each.
        { "residues of eight stages", oggResidueStages (2, 768000, 0.001), 0, 2 * 8 * VorbisSetupCheck::workPerResidueValue, 2 * 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto packets = headerPackets (c.stream);
        ASSERT_EQ (packets.size(), 3u);
        ASSERT_TRUE (libvorbisAccepts (packets[0], packets[1], packets[2]));

        const auto id = VorbisSetupCheck::readIdentification (packets[0].data(), packets[0].size());
        ASSERT_TRUE (id.has_value());
        const auto cost = VorbisSetupCheck::decoderCost (packets[2].data(), packets[2].size(), *id);
        ASSERT_TRUE (cost.has_value());
        EXPECT_GE ((double) cost->memoryBytes, c.memory);
        EXPECT_GE (cost->workPerFrame, c.workPerFrame);
        EXPECT_GE (cost->codewordsPerFrame, c.codewordsPerFrame);
    }
}
