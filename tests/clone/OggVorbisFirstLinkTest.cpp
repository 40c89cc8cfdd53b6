// Ogg Vorbis files read for cloning: ordinary files exactly as JUCE's own reader reads them, a
// chained file as its first link, and nothing beyond the bounded prefix.
#include <gtest/gtest.h>

#include "CloneSampleReader.h"
#include "HostileVorbis.h"
#include "JuceReading.h"
#include "OggFixtures.h"
#include "OggVorbisFirstLink.h"

#include <cmath>

namespace
{
using namespace korvane::test;
using juce::MemoryBlock;
using juce::uint32;
using juce::uint8;

/** At most the first 4 s of JUCE's own reading, mixed to mono. */
CloneSample juceOwnReading (const MemoryBlock& bytes, const juce::String& extension)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return juceReading (*formats.findFormatForFileExtension (extension), bytes);
}


/** A RIFF WAVE file with the given format tag whose data chunk holds these bytes. */
MemoryBlock wavWrapping (const MemoryBlock& data, int formatTag)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + 8 + 16 + 8 + data.getSize() + (data.getSize() & 1)));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) formatTag);
    out.writeShort (2);
    out.writeInt (44100);
    out.writeInt (16000);
    out.writeShort (0);
    out.writeShort (0);
    out.write ("data", 4);
    out.writeInt ((int) data.getSize());
    out.write (data.getData(), data.getSize());
    if ((data.getSize() & 1) != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

MemoryBlock junk (size_t size)
{
    MemoryBlock block (size);
    juce::Random random (7);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) ('a' + random.nextInt (26));
    return block;
}
} // namespace

TEST (OggVorbisFirstLink, ReadsOrdinaryFilesAsJucesOwnReader)
{
    struct Case { const char* name; MemoryBlock bytes; };
    const auto stereo = encodedOgg (44100, 2, 6.0);
    const auto pages = pagesOf (stereo);
    ASSERT_GE (pages.size(), 5u);
    auto broken = pages;
    auto& middle = broken[pages.size() - 3];
    middle[middle.getSize() - 1] ^= 1;   // its checksum no longer matches: libogg drops the page

    const Case cases[] = {
        { "mono 44.1 kHz", encodedOgg (44100, 1, 1.0) },
        { "stereo 44.1 kHz", stereo },
        { "stereo 48 kHz, quality 10", encodedOgg (48000, 2, 0.5, 10) },
        { "mono 22.05 kHz, quality 0", encodedOgg (22050, 1, 0.5, 0) },
        { "stereo 96 kHz", encodedOgg (96000, 2, 0.5, 8) },
        { "6 channels 48 kHz", encodedOgg (48000, 6, 0.3) },
        { "mono 44.1 kHz of 6 s: 4 s read", encodedOgg (44100, 1, 6.0, 2) },
        { "junk before the first page", joinBlocks ({ junk (3000), stereo }) },
        { "junk after the last page", joinBlocks ({ stereo, junk (5000) }) },
        { "a page with a broken checksum", joinPages (broken, 0, broken.size()) },
        { "another stream multiplexed", joinBlocks ({ oggPage (2, 99, 0, "\x80theora-like stream"), stereo,
                                                oggPage (0, 99, 1, "more of it") }) },
        { "another stream's pages among the audio pages", joinBlocks ({ oggPage (2, 99, 0, "\x80other"), joinPages (pages, 0, 4),
                                                                  oggPage (0, 99, 1, "more"), joinPages (pages, 4, pages.size()) }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = juceOwnReading (c.bytes, ".ogg");
        ASSERT_GT (expected.mono.size(), 8000u); // the fixture itself is sound
        expectSameSamples (readsSafely (c.bytes, ".ogg"), expected);
    }
}

TEST (OggVorbisFirstLink, ReadsFilesOfOtherEncodersAsJucesOwnReader)
{
    // oggenc 1.4.2 (libvorbis 1.3.7, quality 3) and FFmpeg 5.1's own Vorbis encoder, whose
    // codebooks and block sizes (2048 and 2048) are its own.
    for (const char* name : { "oggenc-mono-22k.ogg", "ffmpeg-native-stereo-44k.ogg" })
    {
        SCOPED_TRACE (name);
        MemoryBlock bytes;
        ASSERT_TRUE (juce::File (KORVANE_TEST_DATA_DIR).getChildFile (name).loadFileAsData (bytes));

        const auto expected = juceOwnReading (bytes, ".ogg");
        ASSERT_GT (expected.mono.size(), 8000u);
        expectSameSamples (readsSafely (bytes, ".ogg"), expected);
    }
}

TEST (OggVorbisFirstLink, ReadsOggVorbisInsideWavAsTheOggFile)
{
    const auto ogg = encodedOgg (44100, 2, 1.0);
    const auto expected = juceOwnReading (ogg, ".ogg");
    ASSERT_GT (expected.mono.size(), 40000u);

    for (int tag : { 0x674f, 0x6750, 0x6751, 0x676f, 0x6770, 0x6771 })
    {
        SCOPED_TRACE (tag);
        const auto wav = wavWrapping (ogg, tag);
        expectSameSamples (juceOwnReading (wav, ".wav"), expected);   // JUCE itself reads it so
        expectSameSamples (readsSafely (wav, ".wav"), expected);
    }

    // Any other tag that is not PCM is refused as before. FFmpeg's Vorbis in WAV (tag 0x566f)
    // holds the bare packets without their lengths, not Ogg pages, so nothing can split them.
    for (int tag : { 0x6752, 0x566f })
        EXPECT_TRUE (readsSafely (wavWrapping (ogg, tag), ".wav").mono.empty()) << tag;
}

TEST (OggVorbisFirstLink, ReadsOnlyTheFirstLinkOfAChainedFile)
{
    const auto first = encodedOgg (44100, 1, 0.5);
    const auto second = withSerial (encodedOgg (48000, 2, 2.0), 0x5eca1);
    const auto expected = juceOwnReading (first, ".ogg");
    ASSERT_GT (expected.mono.size(), 20000u);

    expectSameSamples (readsSafely (joinBlocks ({ first, second }), ".ogg"), expected);
    EXPECT_GT (juceOwnReading (joinBlocks ({ first, second }), ".ogg").mono.size(), expected.mono.size()); // JUCE reads on
}

TEST (OggVorbisFirstLink, RefusesWhatTheDecoderMustNotSee)
{
    const auto stereo = encodedOgg (44100, 2, 0.5);
    const auto pages = pagesOf (stereo);
    ASSERT_GE (pages.size(), 3u);

    // A header page missing: the setup header cannot be joined.
    auto withoutSecond = pages;
    withoutSecond.erase (withoutSecond.begin() + 1);

    struct Case { const char* name; MemoryBlock bytes; };
    const Case cases[] = {
        { "no Vorbis stream", joinBlocks ({ oggPage (2, 1, 0, "\x80theora-like"), oggPage (4, 1, 1, "end") }) },
        { "a page before any stream begins", joinBlocks ({ oggPage (0, 5, 3, "stray"), stereo }) },
        { "the headers only", joinPages (pages, 0, 1) },
        { "a header page missing", joinPages (withoutSecond, 0, withoutSecond.size()) },
        { "more junk before the first page than is read", joinBlocks ({ junk ((size_t) OggVorbisFirstLink::maxBytesRead), stereo }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (readsSafely (c.bytes, ".ogg").mono.empty());
    }
}

TEST (OggVorbisFirstLink, ReadsAStreamFollowedByMoreThanTheBound)
{
    const auto ogg = encodedOgg (44100, 1, 1.0);
    const auto bytes = joinBlocks ({ ogg, junk ((size_t) OggVorbisFirstLink::maxBytes + 1000) });
    const auto expected = juceOwnReading (ogg, ".ogg");
    ASSERT_GT (expected.mono.size(), 40000u);

    expectSameSamples (readsSafely (bytes, ".ogg"), expected);
}

TEST (OggVorbisFirstLink, CopiesOnlyWellFormedPagesOfTheStream)
{
    const auto ogg = encodedOgg (44100, 2, 6.0);
    const auto pages = pagesOf (ogg);
    ASSERT_GE (pages.size(), 5u);
    auto broken = pages;
    broken[3][broken[3].getSize() - 1] ^= 1;
    const auto bytes = joinBlocks ({ junk (100), oggPage (2, 77, 0, "\x80other"), joinPages (broken, 0, broken.size()), junk (50) });

    juce::MemoryInputStream in (bytes, false);
    CloneBudget budget;
    const auto copy = OggVorbisFirstLink::copy (in, 0, (juce::int64) bytes.getSize(), budget);
    ASSERT_NE (copy, nullptr);

    MemoryBlock copied;
    copy->readIntoMemoryBlock (copied);
    auto expected = pages;
    expected.erase (expected.begin() + 3);
    EXPECT_EQ (copied, joinPages (expected, 0, expected.size()));
}

TEST (OggVorbisFirstLink, ReadsAtMostAsManySamplesPerSecondAsOneChannelAtTheHighestRate)
{
    // A stereo stream whose identification header claims a rate: 2 x 768 kHz is the most read.
    auto pages = pagesOf (encodedOgg (44100, 2, 0.5));
    auto withRate = [&pages] (uint32 rate)
    {
        auto first = pages[0];
        const int at = 27 + (uint8) first[26] + 12; // the rate field of the identification packet
        setPageField (first, at, rate, 4);
        resealPage (first);
        return joinBlocks ({ first, joinPages (pages, 1, pages.size()) });
    };

    const auto highest = withRate (768000);
    const auto expected = juceOwnReading (highest, ".ogg");
    ASSERT_EQ (expected.sampleRate, 768000.0);
    expectSameSamples (readsSafely (highest, ".ogg"), expected);

    const auto beyond = withRate (768001);
    ASSERT_EQ (juceOwnReading (beyond, ".ogg").sampleRate, 768001.0);
    EXPECT_TRUE (readsSafely (beyond, ".ogg").mono.empty());
}

TEST (OggVorbisFirstLink, HandsTheDecoderAnEmptyCommentHeader)
{
    const auto plain = encodedOgg (44100, 2, 1.0);
    const auto expected = juceOwnReading (plain, ".ogg");
    ASSERT_GT (expected.mono.size(), 40000u);

    // The page that ends the setup header also begins the audio: the copy puts those packets on
    // a page of their own and numbers the pages after it on by one.
    auto pages = pagesOf (plain);
    ASSERT_LT ((uint8) pages[1][26] + (uint8) pages[2][26], 256);
    juce::MemoryOutputStream joined;
    joined.write (pages[2].getData(), 26);
    joined.writeByte ((char) ((uint8) pages[1][26] + (uint8) pages[2][26]));
    joined.write (static_cast<const char*> (pages[1].getData()) + 27, (uint8) pages[1][26]);
    joined.write (static_cast<const char*> (pages[2].getData()) + 27, (uint8) pages[2][26]);
    joined.write (static_cast<const char*> (pages[1].getData()) + 27 + (uint8) pages[1][26], pages[1].getSize() - 27 - (uint8) pages[1][26]);
    joined.write (static_cast<const char*> (pages[2].getData()) + 27 + (uint8) pages[2][26], pages[2].getSize() - 27 - (uint8) pages[2][26]);
    auto shared = joined.getMemoryBlock();
    setPageField (shared, 18, 1, 4);
    resealPage (shared);
    juce::MemoryOutputStream sharing;
    sharing << pages[0] << shared;
    for (size_t i = 3; i < pages.size(); ++i)
    {
        auto p = pages[i];
        setPageField (p, 18, i - 1, 4);
        resealPage (p);
        sharing << p;
    }

    struct Case { const char* name; MemoryBlock bytes; };
    const Case cases[] = {
        // 4,000,000 empty comments: 16 MB that libvorbis would hold as 4 million allocations.
        { "4 million empty comments", withComments (plain, vorbisComments (4000000)) },
        // A picture of 13 MB, as base64 in a comment: more than the 16 MB kept with the audio.
        { "a picture of 17 MB", withComments (plain, vorbisComments (1, 17u << 20)) },
        { "a long vendor string", withComments (plain, vorbisComments (3, 10, std::string (100000, 'v'))) },
        { "audio packets on the setup header's page", sharing.getMemoryBlock() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectSameSamples (readsSafely (c.bytes, ".ogg"), expected);

        juce::MemoryInputStream in (c.bytes, false);
        CloneBudget budget;
        const auto copy = OggVorbisFirstLink::copy (in, 0, (juce::int64) c.bytes.getSize(), budget);
        ASSERT_NE (copy, nullptr);
        MemoryBlock copied;
        copy->readIntoMemoryBlock (copied);
        EXPECT_LT (copied.getSize(), plain.getSize() + 1000);

        // The second page holds the comment header as it begins: its type, "vorbis", and a
        // vendor string, with no comments after the vendor.
        const auto second = pagesOf (copied)[1];
        const auto* body = static_cast<const uint8*> (second.getData()) + 27 + (uint8) second[26];
        ASSERT_EQ (std::string (reinterpret_cast<const char*> (body), 7), std::string ("\x03vorbis"));
        const auto vendorLength = juce::ByteOrder::littleEndianInt (body + 7);
        EXPECT_LE (vendorLength, 256u);
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (body + 11 + vendorLength), 0u);
        EXPECT_EQ (body[15 + vendorLength], 1);
    }
}

TEST (OggVorbisFirstLink, RefusesStreamsThatCostTheDecoderMoreThanTheBudget)
{
    // Each hostile stream beside a milder one of the same kind that reads: what is refused is
    // the cost, not the kind.
    struct Case { const char* name; MemoryBlock bytes; bool reads; bool copies = reads; };
    const Case cases[] = {
        // libvorbis would allocate 65,536 rows of 16 numbers per residue: 5.8 MB each.
        { "a classification book of 65,536 x 16 in 64 residues", oggSharedClassBook (64), false },
        { "the same book in 2 residues", oggSharedClassBook (2), true },
        // 8 bytes per value of unused entries: 66.6 MB for one book of 65,536 x 127.
        { "an unused book of 65,536 x 127 values", oggUnusedValueBooks (1), false },
        { "an unused book of 65,536 x 16 values", oggUnusedValueBooks (1, 16), true },
        // 255 terms for each sample of each channel.
        { "floors of order 255 on blocks of 64, 64 channels at 24 kHz", oggFloor0ShortBlocks (64, 24000), false },
        { "floors of order 255 on blocks of 64, 8 channels at 192 kHz", oggFloor0ShortBlocks (8, 192000), false },
        { "the same for a quarter of a second", oggFloor0ShortBlocks (8, 192000, 0.25), true },
        { "256 coupling steps on blocks of 8192 at 768 kHz", oggManyCouplingSteps (768000, 256), false },
        { "one coupling step on them", oggManyCouplingSteps (768000, 1), true },
        // Eight one-bit codewords for each sample of each channel.
        // The copy can pay for decoding these, the budget not for reading out their samples too.
        { "residues of eight stages, 2 channels at 768 kHz", oggResidueStages (2, 768000), false, true },
        { "residues of eight stages, 8 channels at 192 kHz", oggResidueStages (8, 192000), false },
        { "the same for a tenth of a second", oggResidueStages (8, 192000, 0.1), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.reads)
        {
            ASSERT_FALSE (juceOwnReading (c.bytes, ".ogg").mono.empty());
        }
        EXPECT_EQ (readsSafely (c.bytes, ".ogg").mono.empty(), ! c.reads);

        juce::MemoryInputStream in (c.bytes, false);
        CloneBudget budget;
        EXPECT_EQ (OggVorbisFirstLink::copy (in, 0, (juce::int64) c.bytes.getSize(), budget) != nullptr, c.copies);
        EXPECT_EQ (budget.isSpent(), ! c.copies);
    }
}
