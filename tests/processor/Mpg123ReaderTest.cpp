// MP3 files read for cloning through libmpg123: lame's files clone as they did through JUCE's own
// MP3 decoder, and streams that decoder mishandled read without fault.
#include <gtest/gtest.h>

#include "CloneAnalysis.h"
#include "CloneCostInputs.h"
#include "CloneFromSample.h"
#include "CloneSampleReader.h"
#include "JuceReading.h"
#include "OggFixtures.h"
#include "MachineRequirement.h"
#include "Mp3Encoder.h"
#include "Mp3Frames.h"
#include "Mpg123Reader.h"
#include "PLKorvaneAudioProcessor.h"
#include "TestSignals.h"

#include <cmath>
#include <cstring>
#include <iostream>

namespace
{
using juce::MemoryBlock;
using korvane::test::joinBlocks;
using korvane::test::Mp3Header;

struct Mp3Fixture
{
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();

    Mp3Fixture() { folder.createDirectory(); }
    ~Mp3Fixture() { folder.deleteRecursively(); }

    /** The channels written as 16-bit WAV, then encoded by lame with the options; empty when
        lame is missing. */
    MemoryBlock encode (const std::vector<std::vector<float>>& channels, double rate, juce::StringArray options)
    {
        const auto wavFile = folder.getChildFile ("source.wav");
        const auto mp3File = folder.getChildFile ("encoded.mp3");
        wavFile.deleteFile();
        mp3File.deleteFile();
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (wavFile), rate,
                                                                                  (unsigned int) channels.size(), 16, {}, 0));
            juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
            for (int c = 0; c < (int) channels.size(); ++c)
                buffer.copyFrom (c, 0, channels[(size_t) c].data(), (int) channels[(size_t) c].size());
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }

        options.insert (0, "--quiet");
        MemoryBlock bytes;
        if (korvane::test::encodeMp3 (wavFile, mp3File, options))
            mp3File.loadFileAsData (bytes);
        return bytes;
    }
};

/** At most the first 4 s as JUCE's MP3 reader gives them, mixed to mono: how MP3 files were read
    for cloning before libmpg123 (lame writes no ID3 tag, and these files are far below 1 MB). */
CloneSample juceReads (const MemoryBlock& bytes)
{
    juce::MP3AudioFormat mp3;
    return korvane::test::juceReading (mp3, bytes);
}

/** The parameter values that cloning from these samples leaves, as cloneFromSampleFile applies
    them; empty when the analysis finds nothing usable. */
std::vector<float> appliedValues (const CloneSample& sample)
{
    const auto result = analyseCloneSample (sample.mono.data(), (int) sample.mono.size(), sample.sampleRate);
    if (! result.valid)
        return {};

    PLKorvaneAudioProcessor processor;
    applyCloneResult (processor.apvts, result);
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

std::vector<float> kickAt (double rate, double endHz, double seconds = 2.0)
{
    return korvane::test::kick (rate, seconds, { endHz, 3.0 * endHz, 30.0, 200.0, 0.8, 0.05, 0.0 });
}

/** The stream with every joint-stereo layer III frame marked as coded with intensity stereo
    (mid/side kept as it was): the decoder then reads the right channel's scale factors above its
    last non-zero band as intensity positions. */
MemoryBlock withIntensityStereo (MemoryBlock bytes, int* framesMarked)
{
    auto* data = static_cast<std::uint8_t*> (bytes.getData());
    *framesMarked = 0;
    for (auto offset : korvane::test::findMp3Frames (data, bytes.getSize()))
    {
        auto header = Mp3Header::read (data + offset);
        if (header.layer == 1 && header.mode == 1)
        {
            header.modeExtension |= 1;
            header.write (data + offset);
            ++*framesMarked;
        }
    }
    return bytes;
}

bool allFinite (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
}
} // namespace

TEST (Mpg123Reader, LameFilesCloneToTheSameValuesAsThroughJucesDecoder)
{
    Mp3Fixture fixture;
    struct Case { const char* name; double rate; int channels; juce::StringArray options; };
    const Case cases[] = {
        { "22.05 kHz mono CBR 32", 22050.0, 1, { "-m", "m", "-b", "32" } },
        { "22.05 kHz mono VBR -V 4", 22050.0, 1, { "-m", "m", "-V", "4" } },
        { "22.05 kHz joint stereo CBR 64", 22050.0, 2, { "-m", "j", "-b", "64" } },
        { "22.05 kHz joint stereo VBR -V 2", 22050.0, 2, { "-m", "j", "-V", "2" } },
        { "22.05 kHz stereo CBR 96", 22050.0, 2, { "-m", "s", "-b", "96" } },
        { "22.05 kHz joint stereo ABR 80", 22050.0, 2, { "-m", "j", "--abr", "80" } },
        { "32 kHz mono CBR 64", 32000.0, 1, { "-m", "m", "-b", "64" } },
        { "32 kHz mono VBR -V 6", 32000.0, 1, { "-m", "m", "-V", "6" } },
        { "32 kHz joint stereo CBR 128", 32000.0, 2, { "-m", "j", "-b", "128" } },
        { "32 kHz joint stereo VBR -V 0", 32000.0, 2, { "-m", "j", "-V", "0" } },
        { "32 kHz stereo CBR 160", 32000.0, 2, { "-m", "s", "-b", "160" } },
        { "32 kHz joint stereo ABR 112", 32000.0, 2, { "-m", "j", "--abr", "112" } },
        { "44.1 kHz mono CBR 96", 44100.0, 1, { "-m", "m", "-b", "96" } },
        { "44.1 kHz mono VBR -V 5", 44100.0, 1, { "-m", "m", "-V", "5" } },
        { "44.1 kHz joint stereo CBR 128", 44100.0, 2, { "-m", "j", "-b", "128" } },
        { "44.1 kHz joint stereo CBR 320", 44100.0, 2, { "-m", "j", "-b", "320" } },
        { "44.1 kHz joint stereo VBR -V 2", 44100.0, 2, { "-m", "j", "-V", "2" } },
        { "44.1 kHz stereo CBR 192", 44100.0, 2, { "-m", "s", "-b", "192" } },
        { "44.1 kHz joint stereo ABR 160", 44100.0, 2, { "-m", "j", "--abr", "160" } },
        { "48 kHz mono CBR 128", 48000.0, 1, { "-m", "m", "-b", "128" } },
        { "48 kHz mono VBR -V 3", 48000.0, 1, { "-m", "m", "-V", "3" } },
        { "48 kHz joint stereo CBR 192", 48000.0, 2, { "-m", "j", "-b", "192" } },
        { "48 kHz joint stereo VBR -V 1", 48000.0, 2, { "-m", "j", "-V", "1" } },
        { "48 kHz stereo CBR 256", 48000.0, 2, { "-m", "s", "-b", "256" } },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each file its own kick; the right channel a lower one, so that the sides differ.
        const double endHz = 45.0 + 3.0 * index++;
        std::vector<std::vector<float>> channels { kickAt (c.rate, endHz) };
        if (c.channels == 2)
            channels.push_back (kickAt (c.rate, 0.8 * endHz));

        auto options = c.options;
        options.addArray ({ "--resample", juce::String (c.rate / 1000.0) });
        const auto mp3 = fixture.encode (channels, c.rate, options);
        KORVANE_REQUIRE_OR_SKIP (! mp3.isEmpty(), "the lame encoder");

        const auto before = juceReads (mp3);
        const auto now = CloneSampleReader::read (mp3.getData(), mp3.getSize(), ".mp3");
        ASSERT_EQ (now.sampleRate, c.rate);
        ASSERT_EQ (before.sampleRate, c.rate);

        const auto valuesBefore = appliedValues (before);
        ASSERT_FALSE (valuesBefore.empty());
        EXPECT_EQ (appliedValues (now), valuesBefore);

        std::cout << "[ mp3      ] " << c.name << ": " << now.mono.size() << " samples (JUCE " << before.mono.size()
                  << "), largest difference " << largestDifference (now.mono, before.mono) << "\n";
    }
}

TEST (Mpg123Reader, IntensityStereoFramesReadAndClone)
{
    Mp3Fixture fixture;
    const auto left = kickAt (44100.0, 50.0);
    const auto right = kickAt (44100.0, 40.0);
    const auto plain = fixture.encode ({ left, right }, 44100.0, { "-m", "j", "-b", "128" });
    KORVANE_REQUIRE_OR_SKIP (! plain.isEmpty(), "the lame encoder");

    int marked = 0;
    const auto intensity = withIntensityStereo (plain, &marked);
    ASSERT_GT (marked, 50);

    // The same frames behind a free-format header (bit-rate index 0) and junk: JUCE's decoder
    // resynchronised past such a header into the intensity-stereo frames.
    MemoryBlock freeFormatFirst (4, true);
    Mp3Header freeFormat;
    freeFormat.bitRateIndex = 0;
    freeFormat.write (static_cast<std::uint8_t*> (freeFormatFirst.getData()));
    freeFormatFirst.append ("junk junk junk", 14);

    const auto plainRead = CloneSampleReader::read (plain.getData(), plain.getSize(), ".mp3");
    ASSERT_GT (plainRead.mono.size(), 80000u);

    for (const auto& bytes : { intensity, joinBlocks ({ freeFormatFirst, intensity }) })
    {
        const auto read = CloneSampleReader::read (bytes.getData(), bytes.getSize(), ".mp3");
        ASSERT_GT (read.mono.size(), 80000u);
        EXPECT_TRUE (allFinite (read.mono));
        // The intensity positions were read: the sound is not the plain file's.
        EXPECT_GT (largestDifference (read.mono, plainRead.mono), 1.0e-3f);
        EXPECT_FALSE (appliedValues (read).empty());
    }
}

TEST (Mpg123Reader, ReadsOnlyTheFirstStreamUpToAFormatChange)
{
    Mp3Fixture fixture;
    const auto mono44 = fixture.encode ({ kickAt (44100.0, 50.0, 1.0) }, 44100.0, { "-m", "m", "-b", "64" });
    KORVANE_REQUIRE_OR_SKIP (! mono44.isEmpty(), "the lame encoder");
    const auto stereo44 = fixture.encode ({ kickAt (44100.0, 50.0, 1.0), kickAt (44100.0, 60.0, 1.0) }, 44100.0, { "-m", "j", "-b", "128" });
    const auto mono32 = fixture.encode ({ kickAt (32000.0, 50.0, 1.0) }, 32000.0, { "-m", "m", "-b", "64", "--resample", "32" });

    const auto first = CloneSampleReader::read (mono44.getData(), mono44.getSize(), ".mp3");
    ASSERT_EQ (first.sampleRate, 44100.0);
    // lame's 1 s: 1152-sample frames of which the first (its Info tag) holds no sound.
    ASSERT_GE (first.mono.size(), 44100u);

    for (const auto& second : { stereo44, mono32 })
    {
        const auto joined = joinBlocks ({ mono44, second });
        const auto read = CloneSampleReader::read (joined.getData(), joined.getSize(), ".mp3");
        EXPECT_EQ (read.sampleRate, 44100.0);
        ASSERT_EQ (read.mono.size(), first.mono.size());
        EXPECT_EQ (read.mono, first.mono);
    }
}

TEST (Mpg123Reader, RefusesWhatItMustNotRead)
{
    Mp3Fixture fixture;
    const auto stereo48 = fixture.encode ({ kickAt (48000.0, 50.0, 1.0), kickAt (48000.0, 60.0, 1.0) }, 48000.0,
                                          { "-m", "j", "-b", "128", "--resample", "48" });
    KORVANE_REQUIRE_OR_SKIP (! stereo48.isEmpty(), "the lame encoder");

    auto create = [] (const MemoryBlock& bytes, double maxRate, int maxChannels)
    {
        juce::MemoryInputStream in (bytes, false);
        CloneBudget budget;
        return Mpg123Reader::create (in, 4.0, maxRate, maxChannels, budget);
    };

    const auto reader = create (stereo48, 48000.0, 2);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);

    // A rate or channel count beyond the limits given.
    EXPECT_EQ (create (stereo48, 44100.0, 2), nullptr);
    EXPECT_EQ (create (stereo48, 48000.0, 1), nullptr);

    // No frame at all: nothing, an ID3v2 tag alone, junk, a lone header, the first 100 bytes.
    const juce::uint8 tagOnly[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 2, 0, 0 };
    MemoryBlock junk (100000);
    juce::Random random (5);
    random.fillBitsRandomly (junk.getData(), junk.getSize());
    for (size_t i = 0; i + 1 < junk.getSize(); ++i)
        if (junk[i] == (char) 0xff)
            junk[i] = 0; // no sync word anywhere
    MemoryBlock header (4, true);
    Mp3Header().write (static_cast<std::uint8_t*> (header.getData()));

    for (const auto& bytes : { MemoryBlock(), MemoryBlock (tagOnly, sizeof (tagOnly)), junk, header, MemoryBlock (stereo48.getData(), 100) })
        EXPECT_EQ (create (bytes, 48000.0, 2), nullptr);

    // At most 4 s of a longer stream, read from where the stream stands.
    const auto long48 = fixture.encode ({ kickAt (48000.0, 50.0, 6.0) }, 48000.0, { "-m", "m", "-b", "64", "--resample", "48" });
    juce::MemoryInputStream in (joinBlocks ({ MemoryBlock ("xyz", 3), long48 }), true);
    in.setPosition (3);
    CloneBudget budget;
    const auto fourSeconds = Mpg123Reader::create (in, 4.0, 48000.0, 2, budget);
    ASSERT_NE (fourSeconds, nullptr);
    EXPECT_EQ (fourSeconds->lengthInSamples, 4 * 48000);
}

TEST (Mpg123Reader, FramesAfterHeadersThatNeverFrameReadUpToTheBound)
{
    // Free-format headers that never frame are held by the decoder and searched again at every
    // feed of 16 KB; frames that start before more than 64 KB are held still read, as without
    // them; later ones are never reached.
    Mp3Fixture fixture;
    const auto plain = fixture.encode ({ kickAt (44100.0, 50.0, 1.0) }, 44100.0, { "-m", "m", "-b", "128" });
    KORVANE_REQUIRE_OR_SKIP (! plain.isEmpty(), "the lame encoder");

    const auto expected = CloneSampleReader::read (plain.getData(), plain.getSize(), ".mp3");
    ASSERT_GE (expected.mono.size(), 44100u);

    for (const bool mpeg2 : { false, true })
    {
        SCOPED_TRACE (mpeg2 ? "MPEG-2 headers" : "MPEG-1 headers");
        const auto near = joinBlocks ({ korvane::test::freeFormatHeaders (40 * 1024, mpeg2), plain });
        EXPECT_EQ (CloneSampleReader::read (near.getData(), near.getSize(), ".mp3").mono, expected.mono);

        const auto far = joinBlocks ({ korvane::test::freeFormatHeaders (200 * 1024, mpeg2), plain });
        EXPECT_TRUE (CloneSampleReader::read (far.getData(), far.getSize(), ".mp3").mono.empty());
    }
}
