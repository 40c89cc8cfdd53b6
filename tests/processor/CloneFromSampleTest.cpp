// Cloning from audio files: every readable format, what is read, and files that must do nothing.
#include <gtest/gtest.h>

#include "CloneCostInputs.h"
#include "CloneFromSample.h"
#include "MachineRequirement.h"
#include "Mp3Encoder.h"
#include "PLKorvaneAudioProcessor.h"
#include "TestSignals.h"

#include <cmath>

namespace
{
/** A 50 Hz kick falling from 150 Hz, decaying with a 200 ms time constant (so "decay" reads
    about 200 x ln 1000 = 1380 ms), padded with silence before it when asked. */
std::vector<float> kick (double sr, double seconds, double silenceFirst = 0.0)
{
    return korvane::test::kick (sr, seconds, { 50.0, 150.0, 30.0, 200.0, 0.8, 0.0, silenceFirst });
}

struct CloneFromSampleTest : public ::testing::Test
{
    PLKorvaneAudioProcessor processor;
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        set ("tune", 7.0f);      // a valid clone returns it to 0
        set ("mod3_on", 1.0f);   // and switches every module but Soft Clip off
    }

    void TearDown() override
    {
        dismissAlerts();
        folder.deleteRecursively();
    }

    float value (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    std::vector<float> allValues()
    {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        return v;
    }

    static bool alertShown() { return juce::Component::getCurrentlyModalComponent() != nullptr; }

    static void dismissAlerts()
    {
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (0);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }

    juce::File writeAudio (juce::AudioFormat& format, const juce::String& name, const std::vector<std::vector<float>>& channels,
                           double sr, int bits = 24)
    {
        auto file = folder.getChildFile (name);
        std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (file));
        const auto options = format.getQualityOptions();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sr, (unsigned int) channels.size(), bits, {},
                                                                                 options.isEmpty() ? 0 : options.size() - 1));
        EXPECT_NE (writer, nullptr) << name;
        if (writer == nullptr)
            return file;
        stream.release();

        juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
        for (int c = 0; c < (int) channels.size(); ++c)
            buffer.copyFrom (c, 0, channels[(size_t) c].data(), (int) channels[(size_t) c].size());
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
        return file;
    }

    /** Checks that a clone of the fixture kick happened: defaults restored, envelope measured. */
    void expectClonedKick()
    {
        EXPECT_EQ (value ("tune"), 0.0f);
        EXPECT_EQ (value ("mod3_on"), 0.0f);
        EXPECT_NEAR (value ("decay"), 200.0 * std::log (1000.0), 0.1 * 1380.0);
        EXPECT_NEAR (value ("fine"), 1200.0 * std::log2 (50.0 / 440.0) - std::round (1200.0 * std::log2 (50.0 / 440.0) / 100.0) * 100.0, 8.0);
        EXPECT_FALSE (alertShown());
    }
};
} // namespace

TEST_F (CloneFromSampleTest, ReadsEveryLosslessFormat)
{
    const auto x = kick (44100.0, 2.0);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::AudioFormat* formats[] = { &wav, &aiff, &flac };
    const char* names[] = { "kick.wav", "kick.aiff", "kick.flac" };

    for (size_t i = 0; i < std::size (formats); ++i)
    {
        SCOPED_TRACE (names[i]);
        set ("tune", 7.0f);
        set ("mod3_on", 1.0f);
        cloneFromSampleFile (processor, writeAudio (*formats[i], names[i], { x }, 44100.0));
        expectClonedKick();
    }
}

TEST_F (CloneFromSampleTest, ReadsOggVorbisAndMp3)
{
    const auto x = kick (44100.0, 2.0);
    juce::OggVorbisAudioFormat ogg;
    cloneFromSampleFile (processor, writeAudio (ogg, "kick.ogg", { x, x }, 44100.0, 16));
    expectClonedKick();

    // MP3: encoded at test time with lame when it is installed.
    juce::WavAudioFormat wav;
    const auto source = writeAudio (wav, "for-mp3.wav", { x }, 44100.0, 16);
    const auto mp3 = folder.getChildFile ("kick.mp3");
    KORVANE_REQUIRE_OR_SKIP (korvane::test::encodeMp3 (source, mp3, { "--quiet", "-b", "192" }), "the lame encoder");

    set ("tune", 7.0f);
    set ("mod3_on", 1.0f);
    cloneFromSampleFile (processor, mp3);
    expectClonedKick();
}

TEST_F (CloneFromSampleTest, StereoIsMixedToMono)
{
    const auto x = kick (48000.0, 1.5);
    std::vector<float> inverted (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        inverted[i] = -x[i];

    juce::WavAudioFormat wav;

    // Left and right cancel in the mono mix: silence, so the alert and no change.
    const auto before = allValues();
    cloneFromSampleFile (processor, writeAudio (wav, "cancel.wav", { x, inverted }, 48000.0, 32));
    EXPECT_TRUE (alertShown());
    EXPECT_EQ (allValues(), before);
    dismissAlerts();

    // One channel silent: the mix is the kick at half level, which measures the same.
    cloneFromSampleFile (processor, writeAudio (wav, "half.wav", { x, std::vector<float> (x.size(), 0.0f) }, 48000.0, 32));
    expectClonedKick();
}

TEST_F (CloneFromSampleTest, OnlyTheFirstFourSecondsAreRead)
{
    // Four seconds of silence, then a kick: reading past 4 s would find it.
    juce::WavAudioFormat wav;
    const auto before = allValues();
    cloneFromSampleFile (processor, writeAudio (wav, "late.wav", { kick (44100.0, 10.0, 4.0) }, 44100.0));
    EXPECT_TRUE (alertShown());
    EXPECT_EQ (allValues(), before);
    dismissAlerts();

    // A 96 kHz file is analysed at its own rate whatever the host runs at.
    cloneFromSampleFile (processor, writeAudio (wav, "hires.wav", { kick (96000.0, 5.0) }, 96000.0));
    expectClonedKick();
}

TEST_F (CloneFromSampleTest, FilesThatCannotBeUsedDoNothing)
{
    juce::WavAudioFormat wav;
    auto valid = writeAudio (wav, "valid.wav", { kick (44100.0, 1.0) }, 44100.0, 16);
    juce::MemoryBlock validBytes;
    valid.loadFileAsData (validBytes);

    auto bytesFile = [&] (const char* name, const void* data, size_t size)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithData (data, size);
        return f;
    };
    auto blockFile = [&] (const char* name, const juce::MemoryBlock& bytes) { return bytesFile (name, bytes.getData(), bytes.getSize()); };

    // A WAV header declaring absurd values: rate, channels and a huge data chunk.
    auto hostileWav = [&] (const char* name, int channels, int rate, juce::uint32 dataBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (36 + 16);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (rate);
        out.writeInt ((int) (juce::uint32) (rate * 2LL * juce::jmax (1, channels))); // the field wraps, as a hostile header's may
        out.writeShort ((short) (2 * juce::jmax (1, channels)));
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        for (int i = 0; i < 16; ++i)
            out.writeShort ((short) (i * 1000));
        return bytesFile (name, out.getData(), out.getDataSize());
    };

    const juce::File files[] = {
        folder.getChildFile ("missing.wav"),
        folder,                                                               // a directory
        juce::File(),                                                         // a cancelled chooser
        bytesFile ("empty.wav", "", 0),
        bytesFile ("garbage.wav", "this is not audio at all, just text......", 40),
        bytesFile ("truncated.wav", validBytes.getData(), 30),                // cut inside the header
        writeAudio (wav, "short.wav", { kick (44100.0, 4095.0 / 44100.0) }, 44100.0),
        hostileWav ("zero-rate.wav", 1, 0, 0x7fffffff),
        hostileWav ("huge-rate.wav", 1, 2000000000, 0x7fffffff),
        hostileWav ("many-channels.wav", 32000, 44100, 0xfffffff0),
        // Costly to read: refused once what they cost would exceed the file's budget.
        blockFile ("free-format-headers.mp3", korvane::test::freeFormatHeaders (1 << 20, false)),
        blockFile ("junk-sync-codes.flac", korvane::test::flacJunkSyncCodes (16 << 20)),
    };

    const auto before = allValues();
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName());
        cloneFromSampleFile (processor, f);
        EXPECT_EQ (allValues(), before);
        EXPECT_FALSE (alertShown());
        dismissAlerts();
    }

    // A header claiming gigabytes over a few real samples: only 4 s are read (the rest as
    // silence), which holds no usable kick, so the alert and no change.
    cloneFromSampleFile (processor, hostileWav ("huge-data.wav", 2, 44100, 0xfffffff0));
    EXPECT_TRUE (alertShown());
    EXPECT_EQ (allValues(), before);
    dismissAlerts();

    // The same for a FLAC file of 32 MB of zeros after its stream information: the reading
    // stops after one frame's length without a frame, and the 4 s it claims read as silence.
    cloneFromSampleFile (processor, blockFile ("zeros.flac", korvane::test::flacZeros (32 << 20)));
    EXPECT_TRUE (alertShown());
    EXPECT_EQ (allValues(), before);
}

TEST_F (CloneFromSampleTest, AConstantSignalShowsTheAlert)
{
    // 4 s of DC at 96 kHz, a few kilobytes of FLAC: every lag of every pitch frame matches
    // exactly, which once sent each of them to a direct sum (seconds on the message thread).
    // No pitch is found, so the alert and no change.
    juce::FlacAudioFormat flac;
    const auto file = writeAudio (flac, "dc.flac", { std::vector<float> (4 * 96000, 0.5f) }, 96000.0, 16);
    EXPECT_LT (file.getSize(), 20000);

    const auto before = allValues();
    cloneFromSampleFile (processor, file);
    EXPECT_TRUE (alertShown());
    EXPECT_EQ (allValues(), before);
}

TEST (ApplyCloneResult, ResetsEverythingThenSetsTheMeasuredValues)
{
    PLKorvaneAudioProcessor processor;
    auto value = [&] (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); };
    auto set = [&] (const char* id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };

    struct Case { float harmonics; bool softClipOn; float drive; };
    const Case cases[] = { { 5.0f, false, 20.0f }, { 5.01f, true, 5.0f }, { 250.0f, true, 100.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.harmonics);
        set ("tune", 12.0f);
        set ("release", 900.0f);
        set ("mod20_on", 1.0f);

        CloneResult r;
        r.valid = true;
        r.fineCents = -13.4f;       // snapped to whole cents
        r.decayMs = 733.6f;         // to whole milliseconds
        r.sustainPercent = 12.34f;  // to 0.1 %
        r.harmonics = c.harmonics;  // pitch fit failed: amount 0 and time 60 stay as measured
        applyCloneResult (processor.apvts, r);

        EXPECT_EQ (value ("tune"), 0.0f);
        EXPECT_EQ (value ("release"), 200.0f);
        EXPECT_EQ (value ("mod20_on"), 0.0f);
        EXPECT_EQ (value ("fine"), -13.0f);
        EXPECT_EQ (value ("decay"), 734.0f);
        EXPECT_NEAR (value ("sustain"), 12.3f, 1e-4f);
        EXPECT_EQ (value ("pitch_amt"), 0.0f);
        EXPECT_NEAR (value ("pitch_time"), 60.0f, 1e-4f);
        EXPECT_NEAR (value ("attack"), 2.0f, 1e-4f);
        EXPECT_EQ (value ("tone"), 12000.0f);
        EXPECT_EQ (value ("mod10_on"), c.softClipOn ? 1.0f : 0.0f);
        EXPECT_NEAR (value ("mod10_a"), c.drive, 1e-4f); // default drive 20 when left off
        EXPECT_EQ (value ("mod10_b"), 100.0f);
    }
}
