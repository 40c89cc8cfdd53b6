// Files that are costly to read or analyse although their structure is valid: each stage draws
// from one budget and stops where it would exceed it, while ordinary files read as before.
#include <gtest/gtest.h>

#include "CloneAnalysis.h"
#include "CloneCostInputs.h"
#include "CloneSampleReader.h"
#include "FlacInputBound.h"
#include "JuceReading.h"
#include "LagCorrelation.h"
#include "Mpg123Reader.h"
#include "OggFixtures.h"
#include "PlainYin.h"
#include "TestSignals.h"

#include <cmath>
#include <cstring>

namespace
{
using juce::MemoryBlock;
using namespace korvane::test;

constexpr size_t megabyte = 1 << 20;

std::int64_t workUsed (const CloneBudget& budget) { return CloneBudget::defaultWork - budget.remainingWork(); }

/** A memory stream that counts the bytes read from it. */
struct CountingStream : public juce::MemoryInputStream
{
    explicit CountingStream (const MemoryBlock& bytes) : juce::MemoryInputStream (bytes, false) {}

    int read (void* dest, int n) override
    {
        const int got = juce::MemoryInputStream::read (dest, n);
        bytesRead += got;
        return got;
    }

    juce::int64 bytesRead = 0;
};

/** A FLAC file of a kick written by JUCE's writer (which leaves room for a seek table in a
    padding block). */
MemoryBlock flacKick (double rate, int channels, double seconds)
{
    const auto k = korvane::test::kick (rate, seconds, { 50.0, 150.0, 30.0, 200.0, 0.8, 0.0, 0.0 });
    MemoryBlock bytes;
    juce::FlacAudioFormat flac;
    // The writer owns the stream and completes the stream information when it is deleted.
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                                                          (unsigned int) channels, 24, {}, 5));
    juce::AudioBuffer<float> buffer (channels, (int) k.size());
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, k.data(), (int) k.size(), 1.0f - 0.1f * (float) c);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    writer.reset();
    return bytes;
}

/** The metadata blocks of a FLAC file end where its first frame starts. */
size_t flacAudioStart (const MemoryBlock& flac)
{
    const auto* p = static_cast<const juce::uint8*> (flac.getData());
    size_t at = 4;
    for (;;)
    {
        const size_t size = ((size_t) p[at + 1] << 16) | ((size_t) p[at + 2] << 8) | p[at + 3];
        const bool last = (p[at] & 0x80) != 0;
        at += 4 + size;
        if (last)
            return at;
    }
}

/** A metadata block of the given type, not the last. */
MemoryBlock flacBlock (int type, size_t size, juce::uint8 fill)
{
    MemoryBlock b (4 + size);
    b.fillWith (fill);
    auto* p = static_cast<juce::uint8*> (b.getData());
    p[0] = (juce::uint8) type;
    p[1] = (juce::uint8) (size >> 16);
    p[2] = (juce::uint8) (size >> 8);
    p[3] = (juce::uint8) size;
    return b;
}

/** The file with blocks inserted after its stream information (which stays the first block,
    and is then no longer the last). */
MemoryBlock withFlacBlocks (const MemoryBlock& flac, const std::vector<MemoryBlock>& blocks)
{
    auto head = MemoryBlock (flac.getData(), 4 + 4 + 34);
    static_cast<juce::uint8*> (head.getData())[4] &= 0x7f;
    juce::MemoryOutputStream out;
    out << head;
    for (const auto& b : blocks)
        out << b;
    out.write (static_cast<const char*> (flac.getData()) + 42, flac.getSize() - 42);
    return out.getMemoryBlock();
}

/** An ID3v2.4 tag of the given body size, as taggers put before FLAC and MP3 streams. */
MemoryBlock id3Tag (size_t bodySize)
{
    MemoryBlock tag (10 + bodySize, true);
    auto* p = static_cast<juce::uint8*> (tag.getData());
    std::memcpy (p, "ID3", 3);
    p[3] = 4;
    for (int i = 0; i < 4; ++i)
        p[6 + i] = (juce::uint8) ((bodySize >> (21 - 7 * i)) & 0x7f);
    return tag;
}
} // namespace

TEST (CloneBudget, FreeFormatHeadersThatNeverFrameAreRefusedAfterSixtyFourKilobytes)
{
    for (const bool mpeg2 : { false, true })
    {
        SCOPED_TRACE (mpeg2 ? "MPEG-2" : "MPEG-1");
        const auto bytes = freeFormatHeaders (megabyte, mpeg2);
        juce::MemoryInputStream in (bytes, false);
        CloneBudget budget;
        EXPECT_EQ (Mpg123Reader::create (in, 4.0, 1536000.0, 64, budget), nullptr);

        // Fed 16 KB at a time, the decoder holds 0, 16, 32, 48 and 64 KB before each feed, and
        // 80 KB (more than 64 KB) when it asks for the sixth: five searches, paid by what is held
        // (20 units a byte) and what is fed (2 a byte).
        const std::int64_t held = (0 + 16 + 32 + 48 + 64) * 1024, fed = 5 * 16 * 1024;
        EXPECT_LE (workUsed (budget), 20 * held + 2 * fed);
        EXPECT_FALSE (budget.isSpent());
    }
}

TEST (CloneBudget, HostileFlacInputIsCutOrRefused)
{
    // False sync codes where the frames should be: each costs the decoder a failed header, and
    // the budget runs out long before the 16 MB do; the file is refused.
    {
        const auto bytes = flacJunkSyncCodes (16 * megabyte);
        CloneBudget budget;
        EXPECT_TRUE (CloneSampleReader::read (bytes.getData(), bytes.getSize(), ".flac", budget).mono.empty());
        EXPECT_TRUE (budget.isSpent());
    }

    // Zeros: no frame is longer than its largest block (4096 samples of 8 channels of 24 bits,
    // with a bit more for a side channel, 18 header bytes and 2 for each subframe), so the stream
    // ends once more than that passes without a sync code.
    {
        const auto bytes = flacZeros (64 * megabyte);
        CloneBudget budget;
        auto wrapped = FlacInputBound::wrap (std::make_unique<juce::MemoryInputStream> (bytes, false), 4.0, budget);
        ASSERT_NE (wrapped, nullptr);
        MemoryBlock read;
        wrapped->readIntoMemoryBlock (read);
        const int largestFrame = 4096 * 8 * 25 / 8 + 18 + 2 * 8;
        EXPECT_EQ (read.getSize(), (size_t) (42 + largestFrame + 1));
        EXPECT_FALSE (budget.isSpent());
    }

    // Six seek tables of 16 MB: walked over by their sizes, never read.
    const auto tables = flacSeekTables (6);
    auto* source = new CountingStream (tables);
    CloneBudget budget;
    auto wrapped = FlacInputBound::wrap (std::unique_ptr<juce::InputStream> (source), 4.0, budget);
    ASSERT_NE (wrapped, nullptr);
    MemoryBlock all;
    wrapped->readIntoMemoryBlock (all);
    EXPECT_EQ (all.getSize(), 42u); // "fLaC" and the stream information: no audio follows
    // The first 10 bytes (where an ID3v2 tag would be), the marker, seven block headers and the
    // stream information's 34 bytes.
    EXPECT_EQ (source->bytesRead, 10 + 4 + 7 * 4 + 34);
}

TEST (CloneBudget, FlacWithLargeMetadataReadsAsJucesReaderReadsItWithout)
{
    const auto plain = flacKick (48000.0, 2, 1.5);
    const auto expected = juceReading (*std::make_unique<juce::FlacAudioFormat>(), plain);
    ASSERT_EQ (expected.mono.size(), 72000u);

    // A 1 MB picture, a seek table, a comment, padding; an ID3v2 tag before the stream.
    const std::vector<MemoryBlock> blocks { flacBlock (6, megabyte, 0x5a), flacBlock (3, 18 * 1000, 0),
                                            flacBlock (4, 4000, 'x'), flacBlock (1, 70000, 0) };
    const MemoryBlock variants[] = { withFlacBlocks (plain, blocks), joinBlocks ({ id3Tag (3000), plain }),
                                     joinBlocks ({ id3Tag (100), withFlacBlocks (plain, blocks) }) };

    for (const auto& bytes : variants)
        expectSameSamples (CloneSampleReader::read (bytes.getData(), bytes.getSize(), ".flac"), expected);
}

TEST (CloneBudget, FlacInputStopsAfterWhatFourSecondsOfFramesCanTake)
{
    // 6 s of 24-bit stereo at 48 kHz, then 8 MB of zeros: 4 s of frames take at most
    // (4 s x 48000 + 65535 samples) x 2 channels x 25 bits, and a frame header (up to 18 bytes
    // and 2 for each channel's subframe header and padding) for each block of the smallest size
    // the stream information claims.
    const auto plain = flacKick (48000.0, 2, 6.0);
    const auto bytes = joinBlocks ({ plain, MemoryBlock (8 * megabyte, true) });
    const auto expected = juceReading (*std::make_unique<juce::FlacAudioFormat>(), plain);

    auto* source = new CountingStream (bytes);
    CloneBudget budget;
    auto wrapped = FlacInputBound::wrap (std::unique_ptr<juce::InputStream> (source), 4.0, budget);
    ASSERT_NE (wrapped, nullptr);

    const juce::int64 samples = 4 * 48000 + 65535;
    const int smallestBlock = juce::ByteOrder::bigEndianShort (static_cast<const char*> (plain.getData()) + 8);
    ASSERT_GE (smallestBlock, 16);
    const juce::int64 bound = samples * 2 * 25 / 8 + (samples / smallestBlock + 1) * (18 + 2 * 2);
    EXPECT_EQ (wrapped->getTotalLength(), 42 + std::min (bound, (juce::int64) (bytes.getSize() - flacAudioStart (plain))));

    expectSameSamples (CloneSampleReader::read (bytes.getData(), bytes.getSize(), ".flac"), expected);
}

TEST (CloneBudget, ReadingBeyondTheBudgetRefusesTheFile)
{
    const auto flac = flacKick (44100.0, 2, 2.0);
    const auto full = CloneSampleReader::read (flac.getData(), flac.getSize(), ".flac");
    ASSERT_EQ (full.mono.size(), 88200u);

    // Reading 2 s of stereo is paid by the samples at least: 2 x 88200 x 2 units and more.
    for (const std::int64_t work : { (std::int64_t) 0, (std::int64_t) 1000, (std::int64_t) 2 * 88200 * 2 })
    {
        CloneBudget budget (work);
        EXPECT_TRUE (CloneSampleReader::read (flac.getData(), flac.getSize(), ".flac", budget).mono.empty()) << work;
        EXPECT_TRUE (budget.isSpent());
    }

    CloneBudget enough;
    expectSameSamples (CloneSampleReader::read (flac.getData(), flac.getSize(), ".flac", enough), full);
    EXPECT_FALSE (enough.isSpent());
}

TEST (CloneBudget, BeyondItsBudgetThePitchSearchDecidesOnTheMidpointsOfTheBounds)
{
    // A budget that pays for a frame's correlations and nothing more: no round of decisions, no
    // direct sum. The result is then the detector's steps on d(t) where the bounds give it
    // exactly, and on the midpoint of the bounds elsewhere.
    const double sr = 192000.0;
    const auto wobble = pitchWobbleWav();
    const auto sample = CloneSampleReader::read (wobble.getData(), wobble.getSize(), ".wav");
    ASSERT_EQ (sample.mono.size(), 768000u);

    const int tauMin = (int) (sr / 500.0), tauMax = 2046;
    const auto sine = korvane::test::sine (120.0, sr, 4096);
    const std::vector<const float*> frames { sample.mono.data(), sample.mono.data() + 4096 * 10 - 100, sine.data() };

    for (const auto* frame : frames)
    {
        std::vector<double> lower (tauMax + 1, 0.0), upper (tauMax + 1, 0.0), mid (tauMax + 1, 0.0);
        const int correlations = LagCorrelation().differenceBounds (frame, tauMin / 2, tauMax, lower.data(), upper.data());
        for (int t = tauMin / 2; t <= tauMax; ++t)
            mid[(size_t) t] = lower[(size_t) t] == upper[(size_t) t] ? lower[(size_t) t] : 0.5 * lower[(size_t) t] + 0.5 * upper[(size_t) t];

        // The detector's steps, written out, on the midpoints.
        const float expected = korvane::test::plainYinSteps (mid, tauMin, tauMax, sr);

        CloneBudget budget (correlations * PitchSearchCost::perCorrelation);
        EXPECT_EQ (detectPitchYin (frame, sr, 25.0f, 500.0f, budget), expected);
        EXPECT_FALSE (budget.isSpent());

        // Without even the correlations the frame has no pitch, and the budget is spent.
        CloneBudget tooLittle (correlations * PitchSearchCost::perCorrelation - 1);
        EXPECT_EQ (detectPitchYin (frame, sr, 25.0f, 500.0f, tooLittle), 0.0f);
        EXPECT_TRUE (tooLittle.isSpent());
    }
}

TEST (CloneBudget, TheWobblingConstantIsAnalysedWithinTheBudget)
{
    // Every frame of it passes the gate and leaves almost every decision open: the plain sums
    // for all of them would take a second. Within the budget it is analysed, and its pitch
    // frames are the 4 s at 192 kHz: (768000 - 4096) / 512 + 1 of them.
    const auto wobble = pitchWobbleWav();
    CloneBudget budget;
    const auto sample = CloneSampleReader::read (wobble.getData(), wobble.getSize(), ".wav", budget);
    ASSERT_EQ (sample.mono.size(), 768000u);

    const auto result = analyseCloneSample (sample.mono.data(), (int) sample.mono.size(), 192000.0, budget);
    EXPECT_FALSE (budget.isSpent());
    EXPECT_TRUE (result.valid);
    EXPECT_GE (workUsed (budget), ((768000 - 4096) / 512 + 1) * PitchSearchCost::perCorrelation);
}

TEST (CloneBudget, AnalysisThatCannotPayForItsCorrelationsIsRefused)
{
    // A kick that the analysis measures with a budget of its own; with too little for the
    // correlations of its pitch frames the result is invalid and the budget spent, which
    // cloneFromSampleFile takes as a file it cannot read (nothing happens, no alert).
    const auto k = korvane::test::kick (44100.0, 1.0, { 50.0, 150.0, 30.0, 200.0, 0.8, 0.0, 0.0 });
    CloneBudget enough;
    EXPECT_TRUE (analyseCloneSample (k.data(), (int) k.size(), 44100.0, enough).valid);
    EXPECT_FALSE (enough.isSpent());

    for (const std::int64_t work : { (std::int64_t) 0, 3 * PitchSearchCost::perCorrelation })
    {
        CloneBudget tooLittle (work);
        EXPECT_FALSE (analyseCloneSample (k.data(), (int) k.size(), 44100.0, tooLittle).valid) << work;
        EXPECT_TRUE (tooLittle.isSpent());
    }
}
