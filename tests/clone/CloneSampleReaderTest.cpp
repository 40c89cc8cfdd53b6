// Reading files picked for cloning: well-formed files read as JUCE's own readers read them, and
// hostile ones never reach the faulty paths of those readers.
#include <gtest/gtest.h>

#include "CloneSampleReader.h"
#include "JuceReading.h"
#include "OggFixtures.h"
#include "MachineRequirement.h"
#include "Mp3Encoder.h"

#include <cmath>
#include <optional>

namespace
{
using juce::MemoryBlock;
using korvane::test::expectSameSamples;
using korvane::test::joinBlocks;
using korvane::test::readsSafely;

/** At most the first 4 s of a file as JUCE's own reader gives them, mixed to mono: what the
    sanitised reading must reproduce for every file that reader handles correctly. */
CloneSample juceReads (const MemoryBlock& bytes, const juce::String& extension)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int f = 0; f < formats.getNumKnownFormats(); ++f)
    {
        auto* format = formats.getKnownFormat (f);
        if (! format->getFileExtensions().contains (extension, true))
            continue;

        auto read = korvane::test::juceReading (*format, bytes);
        if (read.mono.empty() && read.sampleRate == 0.0)
            continue;

        return read;
    }
    return {};
}


/** A decaying 60 Hz tone, as 16-bit integers. */
std::vector<juce::int16> kick16 (int numSamples)
{
    std::vector<juce::int16> v ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = (juce::int16) std::lround (26000.0 * std::exp (-i / 8000.0) * std::sin (6.283185307179586 * 60.0 * i / 44100.0));
    return v;
}

std::vector<float> kickFloat (int numSamples)
{
    std::vector<float> v;
    for (auto s : kick16 (numSamples))
        v.push_back ((float) s / 32768.0f);
    return v;
}

// Byte builders: RIFF is little-endian and pads odd chunks; IFF is big-endian and does the same.
struct Bytes
{
    juce::MemoryOutputStream out;
    bool bigEndian;

    explicit Bytes (bool big) : bigEndian (big) {}

    Bytes& id (const char* fourChars) { out.write (fourChars, 4); return *this; }
    Bytes& u16 (int v) { bigEndian ? out.writeShortBigEndian ((short) v) : out.writeShort ((short) v); return *this; }
    Bytes& u32 (juce::uint32 v) { bigEndian ? out.writeIntBigEndian ((int) v) : out.writeInt ((int) v); return *this; }
    Bytes& raw (const void* data, size_t size) { out.write (data, size); return *this; }
    Bytes& raw (const MemoryBlock& b) { return raw (b.getData(), b.getSize()); }
    Bytes& zeros (size_t n) { out.writeRepeatedByte (0, n); return *this; }
    MemoryBlock block() { return out.getMemoryBlock(); }
};

Bytes riff() { return Bytes (false); }
Bytes iff() { return Bytes (true); }

/** A chunk: id, size (the body's unless a size is claimed), body, pad byte. */
MemoryBlock chunk (bool bigEndian, const char* id, const MemoryBlock& body, std::optional<juce::uint32> claimedSize = {})
{
    Bytes b (bigEndian);
    b.id (id).u32 (claimedSize.value_or ((juce::uint32) body.getSize())).raw (body);
    if ((body.getSize() & 1) != 0)
        b.zeros (1);
    return b.block();
}

MemoryBlock text (const char* s) { return MemoryBlock (s, strlen (s)); }

/** "RIFF" or "RF64" ... "WAVE", or "FORM" ... "AIFF"/"AIFC", around the chunks given. */
MemoryBlock form (bool bigEndian, const char* outer, const char* type, const std::vector<MemoryBlock>& chunks,
                  std::optional<juce::uint32> claimedSize = {})
{
    Bytes body (bigEndian);
    body.id (type);
    for (const auto& c : chunks)
        body.raw (c);
    const auto b = body.block();

    Bytes file (bigEndian);
    file.id (outer).u32 (claimedSize.value_or ((juce::uint32) b.getSize())).raw (b);
    return file.block();
}

MemoryBlock wavFormat (int tag, int channels, juce::uint32 rate, int bits)
{
    const int align = channels * bits / 8;
    return riff().u16 (tag).u16 (channels).u32 (rate).u32 (rate * (juce::uint32) align).u16 (align).u16 (bits).block();
}

MemoryBlock wavExtensible (int channels, int bits, juce::uint32 subFormatCode)
{
    const juce::uint8 guidTail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    Bytes b = riff();
    b.raw (wavFormat (0xfffe, channels, 44100, bits)).u16 (22).u16 (bits).u32 (0).u32 (subFormatCode).raw (guidTail, sizeof (guidTail));
    return b.block();
}

MemoryBlock le16 (const std::vector<juce::int16>& samples)
{
    Bytes b = riff();
    for (auto s : samples)
        b.u16 (s);
    return b.block();
}

MemoryBlock be16 (const std::vector<juce::int16>& samples)
{
    Bytes b = iff();
    for (auto s : samples)
        b.u16 (s);
    return b.block();
}

MemoryBlock wav16 (const std::vector<juce::int16>& samples, std::vector<MemoryBlock> before = {}, std::vector<MemoryBlock> after = {})
{
    std::vector<MemoryBlock> chunks (before);
    chunks.push_back (chunk (false, "fmt ", wavFormat (1, 1, 44100, 16)));
    chunks.push_back (chunk (false, "data", le16 (samples)));
    chunks.insert (chunks.end(), after.begin(), after.end());
    return form (false, "RIFF", "WAVE", chunks);
}

// 44100 as an 80-bit extended float: exponent 16383 + 15, mantissa 0xac44 shifted to the top.
const juce::uint8 rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };

MemoryBlock aiffCommon (int channels, juce::uint32 frames, int bits, const char* compression = nullptr)
{
    Bytes b = iff();
    b.u16 (channels).u32 (frames).u16 (bits).raw (rate44100, 10);
    if (compression != nullptr)
        b.id (compression).zeros (2); // and an empty name
    return b.block();
}

MemoryBlock aiffSound (const MemoryBlock& samples, juce::uint32 offset = 0)
{
    return iff().u32 (offset).u32 (0).raw (samples).block();
}

MemoryBlock aiff16 (const std::vector<juce::int16>& samples, std::vector<MemoryBlock> before = {}, std::vector<MemoryBlock> after = {})
{
    std::vector<MemoryBlock> chunks (before);
    chunks.push_back (chunk (true, "COMM", aiffCommon (1, (juce::uint32) samples.size(), 16)));
    chunks.push_back (chunk (true, "SSND", aiffSound (be16 (samples))));
    chunks.insert (chunks.end(), after.begin(), after.end());
    return form (true, "FORM", "AIFF", chunks);
}

MemoryBlock writtenByJuce (juce::AudioFormat& format, const std::vector<std::vector<float>>& channels, int bits)
{
    MemoryBlock result;
    {
        auto* out = new juce::MemoryOutputStream (result, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 44100.0, (unsigned int) channels.size(), bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
        for (int c = 0; c < (int) channels.size(); ++c)
            buffer.copyFrom (c, 0, channels[(size_t) c].data(), (int) channels[(size_t) c].size());
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return result;
}
} // namespace

TEST (CloneSampleReader, ReadsWellFormedFilesAsJucesOwnReaders)
{
    const auto left = kickFloat (44100);
    std::vector<float> right (left.size());
    for (size_t i = 0; i < right.size(); ++i)
        right[i] = 0.5f * left[(i + 300) % left.size()];

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const auto samples = kick16 (44100);

    // 24-bit integers in an extensible WAV, 3 channels.
    Bytes ext24 = riff();
    for (size_t i = 0; i < samples.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ext24.raw ("\0", 1).u16 (samples[i] / (c + 1));

    // 32-bit floats, little-endian, in AIFF-C "fl32" is big-endian: written sample by sample.
    Bytes wavFloat = riff(), aiffFloat = iff();
    for (float v : left)
    {
        wavFloat.out.writeFloat (v);
        aiffFloat.out.writeFloatBigEndian (v);
    }

    // RF64: the sizes live in the "ds64" chunk; the 32-bit ones say 0xffffffff.
    const auto pcm = le16 (samples);
    const auto ds64 = riff().u32 ((juce::uint32) (4 + 36 + 24 + 8 + pcm.getSize())).u32 (0) // RIFF size
                            .u32 ((juce::uint32) pcm.getSize()).u32 (0)                     // data size
                            .u32 ((juce::uint32) samples.size()).u32 (0)                    // frames
                            .u32 (0).block();                                               // table length
    const auto rf64 = form (false, "RF64", "WAVE", { chunk (false, "ds64", ds64),
                                                     chunk (false, "fmt ", wavFormat (1, 1, 44100, 16)),
                                                     chunk (false, "data", pcm, 0xffffffffu) }, 0xffffffffu);

    // A data chunk claiming 2 s of which the file holds 1 s: the rest reads as silence.
    auto truncated = wav16 (samples);
    truncated.copyFrom ("\x10\xb1\x02\x00", 40, 4); // data size 2 x 88200 bytes, little-endian

    // Each file reads as JUCE reads it, or as JUCE reads its twin where JUCE's reading of the file
    // itself depends on uninitialised memory (a sound chunk before the common chunk).
    struct Case { const char* name; MemoryBlock bytes; const char* extension; std::optional<MemoryBlock> twin = {}; };
    const Case cases[] = {
        { "WAV 8-bit stereo", writtenByJuce (wav, { left, right }, 8), ".wav" },
        { "WAV 16-bit stereo", writtenByJuce (wav, { left, right }, 16), ".wav" },
        { "WAV 24-bit stereo", writtenByJuce (wav, { left, right }, 24), ".wav" },
        { "WAV 32-bit float stereo", writtenByJuce (wav, { left, right }, 32), ".wav" },
        { "WAV 32-bit float, plain format tag", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavFormat (3, 1, 44100, 32)),
                                                                              chunk (false, "data", wavFloat.block()) }), ".wav" },
        { "WAV extensible 24-bit, 3 channels", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavExtensible (3, 24, 1)),
                                                                              chunk (false, "data", ext24.block()) }), ".wav" },
        { "WAV extensible float", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavExtensible (1, 32, 3)),
                                                                  chunk (false, "data", wavFloat.block()) }), ".wav" },
        { "WAV, 18-byte format chunk", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", joinBlocks ({ wavFormat (1, 1, 44100, 16), riff().u16 (0).block() })),
                                                                      chunk (false, "data", le16 (samples)) }), ".wav" },
        { "WAV, odd-sized chunk before the data", wav16 (samples, { chunk (false, "JUNK", text ("abc")) }), ".WAV" },
        { "RF64", rf64, ".wav" },
        { "WAV data cut short", truncated, ".wav" },
        { "WAV of 6 s: 4 s read", wav16 (kick16 (6 * 44100)), ".wav" },
        { "AIFF 8-bit stereo", writtenByJuce (aiff, { left, right }, 8), ".aiff" },
        { "AIFF 16-bit stereo", writtenByJuce (aiff, { left, right }, 16), ".aif" },
        { "AIFF 24-bit stereo", writtenByJuce (aiff, { left, right }, 24), ".aiff" },
        { "AIFF, sound chunk before the common chunk", form (true, "FORM", "AIFF", { chunk (true, "SSND", aiffSound (be16 (samples))),
                                                                                      chunk (true, "COMM", aiffCommon (1, 44100, 16)) }),
          ".aiff", aiff16 (samples) },
        { "AIFF, sound data after an offset", form (true, "FORM", "AIFF", { chunk (true, "COMM", aiffCommon (1, 44100, 16)),
                                                                             chunk (true, "SSND", aiffSound (joinBlocks ({ text ("pad!"), be16 (samples) }), 4)) }), ".aiff" },
        { "AIFF-C little-endian", form (true, "FORM", "AIFC", { chunk (true, "COMM", aiffCommon (1, 44100, 16, "sowt")),
                                                                 chunk (true, "SSND", aiffSound (le16 (samples))) }), ".aiff" },
        { "AIFF-C float", form (true, "FORM", "AIFC", { chunk (true, "COMM", aiffCommon (1, 44100, 32, "fl32")),
                                                         chunk (true, "SSND", aiffSound (aiffFloat.block())) }), ".aiff" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = juceReads (c.twin.value_or (c.bytes), c.extension);
        ASSERT_GT (expected.mono.size(), 40000u); // the fixture itself is sound
        expectSameSamples (readsSafely (c.bytes, c.extension), expected);
    }
}

TEST (CloneSampleReader, HostileChunksAndFormatFieldsNeverReachJucesReaders)
{
    // Each hostile file is read as its clean twin (format and sample data alone) would be, or
    // not at all. Before the sanitised reading, each of the first five broke JUCE's reader.
    const auto samples = kick16 (44100);

    Bytes comments = iff();
    for (int i = 0; i < 200; ++i)
        comments.raw (chunk (true, "COMT", iff().u16 (65535).zeros (38).block()));

    const auto eightSamples = std::vector<juce::int16> (samples.begin() + 100, samples.begin() + 108);
    const auto smplClaims4GB = wav16 (eightSamples, {}, { chunk (false, "smpl", MemoryBlock (12, true), 0xfffffff0u) });
    ASSERT_EQ (smplClaims4GB.getSize(), 80u);

    // 'cate' holding 2 bytes, then 4 more: JUCE skips 4 and parses the last 2 as a 3-byte tag.
    const auto shortCategory = form (true, "FORM", "AIFF", { chunk (true, "COMM", aiffCommon (1, 44100, 16)),
                                                             chunk (true, "SSND", aiffSound (be16 (samples))),
                                                             iff().id ("cate").u32 (2).raw ("xxzzAb", 6).block() });

    struct Case { const char* name; MemoryBlock bytes; const char* extension; std::optional<MemoryBlock> cleanTwin; };
    const Case cases[] = {
        // Faults of JUCE 7.0.5's readers.
        { "AIFF with 0 bits per sample (division by zero)",
          form (true, "FORM", "AIFF", { chunk (true, "SSND", aiffSound (be16 (samples))), chunk (true, "COMM", aiffCommon (1, 44100, 0)) }),
          ".aiff", std::nullopt },
        { "AIFF 'cate' chunk shorter than 4 bytes (over-read)", shortCategory, ".aiff", aiff16 (samples) },
        { "AIFF with 200 'COMT' chunks of 65535 comments (minutes of CPU)",
          form (true, "FORM", "AIFF", { comments.block(), chunk (true, "COMM", aiffCommon (1, 44100, 16)),
                                        chunk (true, "SSND", aiffSound (be16 (samples))) }), ".aiff", aiff16 (samples) },
        { "WAV 'iXML' chunk ending inside an entity (over-read)",
          wav16 (samples, {}, { chunk (false, "iXML", text ("<a>&#x")) }), ".wav", wav16 (samples) },
        { "80-byte WAV whose 'smpl' chunk claims 4 GB (allocation)", smplClaims4GB, ".wav", wav16 (eightSamples) },

        // Structure and format fields outside what the readers decode correctly.
        { "WAV, a chunk before the data runs past the end",
          wav16 (samples, { chunk (false, "LIST", text ("INFO"), 0x7ffffff0u) }), ".wav", std::nullopt },
        { "WAV, 0 channels", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavFormat (1, 0, 44100, 16)),
                                                            chunk (false, "data", le16 (samples)) }), ".wav", std::nullopt },
        { "WAV, 65 channels", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavFormat (1, 65, 44100, 16)),
                                                             chunk (false, "data", le16 (samples)) }), ".wav", std::nullopt },
        { "WAV, 12 bits", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavFormat (1, 1, 44100, 12)),
                                                         chunk (false, "data", le16 (samples)) }), ".wav", std::nullopt },
        { "WAV, 64-bit floats", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavFormat (3, 1, 44100, 64)),
                                                               chunk (false, "data", le16 (samples)) }), ".wav", std::nullopt },
        { "WAV, rate 0", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavFormat (1, 1, 0, 16)),
                                                        chunk (false, "data", le16 (samples)) }), ".wav", std::nullopt },
        { "WAV, format chunk of 14 bytes", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", MemoryBlock (wavFormat (1, 1, 44100, 16).getData(), 14)),
                                                                          chunk (false, "data", le16 (samples)) }), ".wav", std::nullopt },
        { "WAV extensible, unknown sub-format", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavExtensible (1, 16, 2)),
                                                                               chunk (false, "data", le16 (samples)) }), ".wav", std::nullopt },
        { "WAV without data", form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavFormat (1, 1, 44100, 16)) }), ".wav", std::nullopt },
        { "AIFF, sound offset beyond its chunk", form (true, "FORM", "AIFF", { chunk (true, "COMM", aiffCommon (1, 44100, 16)),
                                                                               chunk (true, "SSND", aiffSound (be16 (samples), 0x100000)) }),
          ".aiff", std::nullopt },
        { "AIFF, negative frame count", form (true, "FORM", "AIFF", { chunk (true, "COMM", aiffCommon (1, 0x80000000u, 16)),
                                                                      chunk (true, "SSND", aiffSound (be16 (samples))) }), ".aiff", std::nullopt },
        { "AIFF-C, unknown compression", form (true, "FORM", "AIFC", { chunk (true, "COMM", aiffCommon (1, 44100, 16, "ima4")),
                                                                       chunk (true, "SSND", aiffSound (be16 (samples))) }), ".aiff", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readsSafely (c.bytes, c.extension);

        if (c.cleanTwin)
        {
            const auto expected = juceReads (*c.cleanTwin, c.extension);
            ASSERT_FALSE (expected.mono.empty());
            expectSameSamples (read, expected);
        }
        else
        {
            EXPECT_TRUE (read.mono.empty());
        }
    }
}

TEST (CloneSampleReader, ReadsFilesAndOnlyTheFormatsTheirExtensionNames)
{
    const auto bytes = wav16 (kick16 (44100));
    const auto expected = juceReads (bytes, ".wav");

    juce::TemporaryFile temp (".wav");
    ASSERT_TRUE (temp.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
    expectSameSamples (CloneSampleReader::read (temp.getFile()), expected);
    expectSameSamples (readsSafely (bytes, "wav"), expected); // with or without the dot

    // An extension no basic format claims, or one naming another format, reads nothing.
    EXPECT_TRUE (readsSafely (bytes, ".txt").mono.empty());
    EXPECT_TRUE (readsSafely (bytes, ".aiff").mono.empty());
    EXPECT_TRUE (readsSafely (bytes, "").mono.empty());
    EXPECT_TRUE (CloneSampleReader::read (juce::File()).mono.empty());
}

TEST (CloneSampleReader, Mp3ReachesTheDecoderBoundedAndAfterItsTag)
{
    // 40 s at 320 kbit/s: 1.6 MB, more than the decoder is handed. Encoded with lame when it is
    // installed.
    juce::TemporaryFile wavFile (".wav"), mp3File (".mp3");
    const auto samples = kick16 (44100);
    std::vector<juce::int16> forty;
    for (int i = 0; i < 40; ++i)
        forty.insert (forty.end(), samples.begin(), samples.end());
    const auto source = wav16 (forty);
    ASSERT_TRUE (wavFile.getFile().replaceWithData (source.getData(), source.getSize()));

    KORVANE_REQUIRE_OR_SKIP (korvane::test::encodeMp3 (wavFile.getFile(), mp3File.getFile(), { "--quiet", "--cbr", "-b", "320" }),
                             "the lame encoder");

    MemoryBlock mp3;
    ASSERT_TRUE (mp3File.getFile().loadFileAsData (mp3));
    ASSERT_GT (mp3.getSize(), 1u << 20);

    // The first 4 s, as JUCE's decoder gives them but for rounding in the last bits of each
    // sample (the two decoders' synthesis filters round differently).
    const auto expected = readsSafely (mp3, ".mp3");
    ASSERT_EQ (expected.mono.size(), 4u * 44100u);
    const auto juce = juceReads (mp3, ".mp3");
    ASSERT_EQ (juce.mono.size(), expected.mono.size());
    for (size_t i = 0; i < expected.mono.size(); ++i)
        ASSERT_NEAR (expected.mono[i], juce.mono[i], 1.0e-5f) << "sample " << i;

    // Behind an ID3v2 tag of 2 MB (its size in four 7-bit bytes: 1 << 21) the stream reads the
    // same; a tag claiming 256 MB, past the end of the file, leaves nothing to read.
    const juce::uint8 tag2MB[] = { 'I', 'D', '3', 4, 0, 0, 0x01, 0x00, 0x00, 0x00 };
    const juce::uint8 tagPastTheEnd[] = { 'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f };
    MemoryBlock tagged (tag2MB, sizeof (tag2MB));
    tagged.ensureSize (tagged.getSize() + (1u << 21), true);
    tagged.append (mp3.getData(), mp3.getSize());
    expectSameSamples (readsSafely (tagged, ".mp3"), expected);

    MemoryBlock lying (tagPastTheEnd, sizeof (tagPastTheEnd));
    lying.append (mp3.getData(), mp3.getSize());
    EXPECT_TRUE (readsSafely (lying, ".mp3").mono.empty());
}

TEST (CloneSampleReader, ReadsNoMoreSamplesASecondThanOneChannelAtTheHighestRate)
{
    // 0.05 s of 16-bit silence in a WAV file: 1.536 million samples a second over all channels
    // together are read, one channel more is not.
    struct Case { int channels; juce::uint32 rate; bool read; };
    const Case cases[] = { { 8, 192000, true }, { 9, 192000, false }, { 2, 768000, true }, { 2, 768001, false },
                           { 1, 1536000, true }, { 64, 24000, true }, { 64, 24001, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels at " + juce::String (c.rate) + " Hz");
        const auto frames = (size_t) c.rate / 20;
        const auto wav = form (false, "RIFF", "WAVE", { chunk (false, "fmt ", wavFormat (1, c.channels, c.rate, 16)),
                                                        chunk (false, "data", MemoryBlock (frames * (size_t) c.channels * 2, true)) });
        EXPECT_EQ (readsSafely (wav, ".wav").mono.size(), c.read ? frames : 0u);
    }
}
