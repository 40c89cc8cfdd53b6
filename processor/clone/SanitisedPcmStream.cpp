// A WAV or AIFF file rebuilt from untrusted bytes so that JUCE's own reader only ever sees a
// canonical header and sample data.
#include "SanitisedPcmStream.h"

#include "HeaderedRead.h"

#include <algorithm>
#include <cstring>

namespace
{
using juce::int64;
using juce::uint8;
using juce::uint32;
using juce::uint64;

// Real files hold a handful of chunks; walking stops after this many, as if the file ended there.
constexpr int maxChunks = 4096;

bool readAt (juce::InputStream& in, int64 position, void* dest, int numBytes)
{
    return in.setPosition (position) && in.read (dest, numBytes) == numBytes;
}

bool isId (const uint8* bytes, const char* id) { return std::memcmp (bytes, id, 4) == 0; }

/** What JUCE's readers decode correctly: 8 to 32-bit integers, 32-bit floats. */
struct PcmFormat
{
    int channels = 0;
    int bits = 0;
    int64 rate = 0;       // whole hertz, as both JUCE readers keep it
    bool isFloat = false;
    bool littleEndian = false;

    bool isSane() const
    {
        return channels >= 1 && channels <= SanitisedPcmStream::maxChannels
            && (bits == 8 || bits == 16 || bits == 24 || bits == 32) && (! isFloat || bits == 32)
            && rate >= 1 && (double) rate <= SanitisedPcmStream::maxSampleRate;
    }

    int bytesPerFrame() const { return channels * bits / 8; }
};

struct Chunk
{
    uint8 id[4];
    int64 body;    // position of the first byte after the chunk header
    uint64 size;   // from the chunk header; the parser may replace it (RF64's data chunk)
};

/** Calls visit for each chunk whose header lies before end, until visit returns false, a chunk
    runs past end, or maxChunks have been seen. The visitor reads only the fields it needs, each
    checked against the end of the file; a data chunk cut short by the end still counts. */
template <typename Visitor>
void walkChunks (juce::InputStream& in, int64 position, int64 end, bool bigEndian, Visitor&& visit)
{
    for (int count = 0; count < maxChunks && position + 8 <= end; ++count)
    {
        uint8 header[8];
        if (! readAt (in, position, header, 8))
            return;

        Chunk chunk;
        std::memcpy (chunk.id, header, 4);
        chunk.body = position + 8;
        chunk.size = bigEndian ? juce::ByteOrder::bigEndianInt (header + 4) : juce::ByteOrder::littleEndianInt (header + 4);

        if (! visit (chunk) || chunk.size > (uint64) (end - chunk.body))
            return;

        // RIFF pads odd chunks to even sizes; AIFF aligns every chunk to an even position.
        const int64 chunkEnd = chunk.body + (int64) chunk.size;
        position = bigEndian ? chunkEnd + (chunkEnd & 1) : chunkEnd + (int64) (chunk.size & 1);
    }
}

/** Where the samples start in the source and how many frames its header claims. */
struct SampleData
{
    int64 start = -1;
    uint64 frames = 0;
};

juce::MemoryBlock wavHeader (const PcmFormat& f, uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (f.isFloat ? 3 : 1);
    out.writeShort ((short) f.channels);
    out.writeInt ((int) f.rate);
    out.writeInt ((int) f.rate * f.bytesPerFrame());
    out.writeShort ((short) f.bytesPerFrame());
    out.writeShort ((short) f.bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}

/** The 80-bit extended float of a whole rate, normalised, as JUCE's AIFF reader decodes it. */
void writeExtendedRate (juce::MemoryOutputStream& out, int64 rate)
{
    int exponent = 0;
    while ((rate >> (exponent + 1)) != 0)
        ++exponent;

    out.writeShortBigEndian ((short) (16383 + exponent));
    out.writeInt64BigEndian ((juce::int64) ((uint64) rate << (63 - exponent)));
}

juce::MemoryBlock aiffHeader (const PcmFormat& f, uint32 frames, uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (4 + 8 + 24 + 16 + dataBytes));
    out.write ("AIFC", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian (24);
    out.writeShortBigEndian ((short) f.channels);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian ((short) f.bits);
    writeExtendedRate (out, f.rate);
    out.write (f.isFloat ? "fl32" : (f.littleEndian ? "sowt" : "NONE"), 4);
    out.writeShort (0); // empty compression name, padded to an even length
    out.write ("SSND", 4);
    out.writeIntBigEndian ((int) (8 + dataBytes));
    out.writeIntBigEndian (0); // offset
    out.writeIntBigEndian (0); // block size
    return out.getMemoryBlock();
}

/** The WAVE format chunk: PCM, IEEE float, or either inside WAVE_FORMAT_EXTENSIBLE. */
bool parseWavFormat (juce::InputStream& in, const Chunk& chunk, PcmFormat& f)
{
    uint8 b[40];

    if (chunk.size < 16 || ! readAt (in, chunk.body, b, 16))
        return false;

    f.channels = juce::ByteOrder::littleEndianShort (b + 2);
    f.rate = juce::ByteOrder::littleEndianInt (b + 4);
    f.bits = juce::ByteOrder::littleEndianShort (b + 14);
    f.littleEndian = true;

    switch (juce::ByteOrder::littleEndianShort (b))
    {
        case 1: f.isFloat = false; break;
        case 3: f.isFloat = true; break;
        case 0xfffe:
        {
            // The extension: size and valid bits, channel mask, then the sub-format GUID.
            if (chunk.size < 40 || ! readAt (in, chunk.body + 16, b + 16, 24))
                return false;

            // Sub-format GUIDs: KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT share their last 12
            // bytes; the ambisonic B-format one is PCM as well.
            static const uint8 mediaSubtype[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            static const uint8 ambisonicPcm[16] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                                    0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
            const uint8* guid = b + 24;
            const auto code = juce::ByteOrder::littleEndianInt (guid);

            if (std::memcmp (guid, ambisonicPcm, 16) == 0)
                f.isFloat = false;
            else if (std::memcmp (guid + 4, mediaSubtype, 12) == 0 && (code == 1 || code == 3))
                f.isFloat = code == 3;
            else
                return false;
            break;
        }
        default: return false;
    }

    return f.isSane();
}

/** The AIFF common chunk; the compression type only in AIFF-C's longer form. */
bool parseAiffCommon (juce::InputStream& in, const Chunk& chunk, PcmFormat& f, int64& frames)
{
    uint8 b[22];
    const bool hasCompression = chunk.size > 18;

    if (chunk.size < 18 || (hasCompression && chunk.size < 22) || ! readAt (in, chunk.body, b, hasCompression ? 22 : 18))
        return false;

    f.channels = (juce::int16) juce::ByteOrder::bigEndianShort (b);
    frames = (juce::int32) juce::ByteOrder::bigEndianInt (b + 2);
    f.bits = (juce::int16) juce::ByteOrder::bigEndianShort (b + 6);

    // The rate as JUCE decodes it: exponents for 2 Hz to 2^29 Hz only, the top 32 bits of the
    // mantissa shifted down to a whole number.
    const uint8* rate = b + 8;
    if (rate[0] != 0x40 || rate[1] > 0x1c)
        return false;

    f.rate = juce::ByteOrder::bigEndianInt (rate + 2) >> (16414 - juce::ByteOrder::bigEndianShort (rate));
    f.isFloat = false;
    f.littleEndian = false;

    if (hasCompression)
    {
        const uint8* type = b + 18;

        if (isId (type, "sowt"))
            f.littleEndian = true;
        else if (isId (type, "fl32") || isId (type, "FL32"))
            f.isFloat = true;
        else if (! isId (type, "NONE") && ! isId (type, "twos"))
            return false;
    }

    return frames >= 0 && f.isSane();
}
} // namespace

SanitisedPcmStream::SanitisedPcmStream (juce::MemoryBlock h, std::unique_ptr<juce::InputStream> s, int64 start, int64 bytes)
    : header (std::move (h)), source (std::move (s)), dataStart (start), dataBytes (bytes)
{
}

namespace
{
/** The frames to claim (at most maxSeconds of them) and how many of their bytes the file holds. */
struct Bounds
{
    uint32 frames = 0;
    uint32 claimedBytes = 0;
    int64 heldBytes = 0;
};

bool bound (const PcmFormat& format, const SampleData& data, int64 total, double maxSeconds, Bounds& b)
{
    const auto frames = std::min (data.frames, (uint64) ((double) format.rate * maxSeconds));

    if (data.start < 0 || data.start > total || frames == 0)
        return false;

    // At most 4 s x 1.536 MHz x 64 channels x 4 bytes: well inside 32 bits.
    const auto claimed = frames * (uint64) format.bytesPerFrame();
    b.frames = (uint32) frames;
    b.claimedBytes = (uint32) claimed;
    b.heldBytes = (int64) std::min (claimed, (uint64) (total - data.start));
    return true;
}
} // namespace

std::unique_ptr<SanitisedPcmStream> SanitisedPcmStream::fromWav (std::unique_ptr<juce::InputStream> source, double maxSeconds)
{
    if (source == nullptr)
        return {};

    const int64 total = source->getTotalLength();
    uint8 head[12];

    if (total < 12 || ! readAt (*source, 0, head, 12) || ! isId (head + 8, "WAVE"))
        return {};

    const bool rf64 = isId (head, "RF64");

    if (! rf64 && ! isId (head, "RIFF"))
        return {};

    int64 position = 12;
    uint64 riffSize = juce::ByteOrder::littleEndianInt (head + 4);
    uint64 rf64DataSize = 0;

    if (rf64)
    {
        // RF64 keeps the 64-bit sizes in a "ds64" chunk right after the form type.
        uint8 ds64[24];
        if (! readAt (*source, 12, ds64, 24) || ! isId (ds64, "ds64"))
            return {};

        const auto size = juce::ByteOrder::littleEndianInt (ds64 + 4);
        if (size < 28 || size > total)
            return {};

        riffSize = juce::ByteOrder::littleEndianInt64 (ds64 + 8);
        rf64DataSize = juce::ByteOrder::littleEndianInt64 (ds64 + 16);
        position = 20 + size + (size & 1);
    }

    const int64 end = riffSize < (uint64) (total - 8) ? (int64) riffSize + 8 : total;
    PcmFormat format;
    bool formatOk = false;
    SampleData data;

    // As in JUCE's reader, the last format and data chunks count.
    walkChunks (*source, position, end, false, [&] (Chunk& chunk)
    {
        if (isId (chunk.id, "fmt "))
        {
            formatOk = parseWavFormat (*source, chunk, format);
        }
        else if (isId (chunk.id, "data"))
        {
            data.start = chunk.body;

            if (rf64)
                chunk.size = rf64DataSize > 0 ? rf64DataSize : chunk.size;

            data.frames = rf64 ? rf64DataSize : chunk.size;
        }
        return true;
    });

    if (! formatOk)
        return {};

    data.frames /= (uint64) format.bytesPerFrame();
    Bounds b;

    if (! bound (format, data, total, maxSeconds, b))
        return {};

    return std::unique_ptr<SanitisedPcmStream> (new SanitisedPcmStream (wavHeader (format, b.claimedBytes), std::move (source),
                                                                        data.start, b.heldBytes));
}

juce::Range<juce::int64> SanitisedPcmStream::findOggVorbisData (juce::InputStream& source)
{
    const int64 total = source.getTotalLength();
    uint8 head[12];

    if (total < 12 || ! readAt (source, 0, head, 12) || ! isId (head, "RIFF") || ! isId (head + 8, "WAVE"))
        return {};

    const auto riffSize = (int64) juce::ByteOrder::littleEndianInt (head + 4);
    const int64 end = riffSize < total - 8 ? riffSize + 8 : total;
    bool isOgg = false;
    juce::Range<int64> data;

    walkChunks (source, 12, end, false, [&] (Chunk& chunk)
    {
        uint8 tag[2];

        if (isId (chunk.id, "fmt ") && chunk.size >= 2 && readAt (source, chunk.body, tag, 2))
        {
            const auto format = juce::ByteOrder::littleEndianShort (tag);
            isOgg = isOgg || (format >= 0x674f && format <= 0x6751) || (format >= 0x676f && format <= 0x6771);
        }
        else if (isId (chunk.id, "data") && data.isEmpty())
        {
            data = { chunk.body, chunk.body + (int64) std::min (chunk.size, (uint64) (total - chunk.body)) };
        }
        return true;
    });

    return isOgg ? data : juce::Range<int64>();
}

std::unique_ptr<SanitisedPcmStream> SanitisedPcmStream::fromAiff (std::unique_ptr<juce::InputStream> source, double maxSeconds)
{
    if (source == nullptr)
        return {};

    const int64 total = source->getTotalLength();
    uint8 head[12];

    if (total < 12 || ! readAt (*source, 0, head, 12) || ! isId (head, "FORM") || ! (isId (head + 8, "AIFF") || isId (head + 8, "AIFC")))
        return {};

    const int64 end = std::min (total, (int64) juce::ByteOrder::bigEndianInt (head + 4) + 8);
    PcmFormat format;
    bool formatOk = false;
    int64 commonFrames = 0;
    uint64 soundSize = 0;
    SampleData data;

    walkChunks (*source, 12, end, true, [&] (Chunk& chunk)
    {
        if (isId (chunk.id, "COMM"))
        {
            formatOk = parseAiffCommon (*source, chunk, format, commonFrames);
        }
        else if (isId (chunk.id, "SSND"))
        {
            // The samples start after the offset and block size fields, plus the offset.
            uint8 offset[4];
            if (chunk.size < 8 || ! readAt (*source, chunk.body, offset, 4))
                return false;

            const auto skip = (juce::int32) juce::ByteOrder::bigEndianInt (offset);
            if (skip < 0 || (uint64) skip > chunk.size - 8)
                return false;

            data.start = chunk.body + 8 + skip;
            soundSize = chunk.size;
        }
        return true;
    });

    if (! formatOk)
        return {};

    // JUCE's reader limits the frames by the sound chunk's size including its 8-byte header.
    data.frames = std::min ((uint64) commonFrames, soundSize / (uint64) format.bytesPerFrame());
    Bounds b;

    if (! bound (format, data, total, maxSeconds, b))
        return {};

    return std::unique_ptr<SanitisedPcmStream> (new SanitisedPcmStream (aiffHeader (format, b.frames, b.claimedBytes),
                                                                        std::move (source), data.start, b.heldBytes));
}

juce::int64 SanitisedPcmStream::getTotalLength() { return (int64) header.getSize() + dataBytes; }

bool SanitisedPcmStream::isExhausted() { return position >= getTotalLength(); }

juce::int64 SanitisedPcmStream::getPosition() { return position; }

bool SanitisedPcmStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((int64) 0, getTotalLength(), newPosition);
    return true;
}

int SanitisedPcmStream::read (void* destBuffer, int maxBytesToRead)
{
    return readHeaderThenWindow (destBuffer, maxBytesToRead, header, position, *source, dataStart, getTotalLength(),
                                 [] (juce::uint8*, int count) { return count; });
}
