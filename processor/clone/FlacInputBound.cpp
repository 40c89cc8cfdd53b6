// What JUCE's FLAC reader is given of a picked file: the stream information and a bounded stretch
// of audio frames, paid for from the file's budget as the decoder reads it.
#include "FlacInputBound.h"

#include "HeaderedRead.h"
#include "SanitisedPcmStream.h"

#include <algorithm>
#include <cstring>

namespace
{
using juce::int64;
using juce::uint8;

// Work units (about a nanosecond each in a Release build, measured with libFLAC): a byte the
// decoder reads (its search through zeros costs 4.5 to 6 ns a byte, frames far less), a sync code
// among them (a failed frame header after one costs 150 ns), and a metadata block walked.
constexpr std::int64_t unitsPerByte = 6;
constexpr std::int64_t unitsPerSyncCode = 150;
constexpr std::int64_t unitsPerMetadataBlock = 2000;

constexpr int streamInfoType = 0;
constexpr int streamInfoBytes = 34;
constexpr int smallestBlock = 16;          // the format's smallest block size but for the last
constexpr int largestBlock = 65535;
constexpr int frameHeaderBytes = 16 + 2;   // the longest frame header, and the frame's checksum

bool readAt (juce::InputStream& in, int64 position, void* dest, int numBytes)
{
    return in.setPosition (position) && in.read (dest, numBytes) == numBytes;
}

/** Where "fLaC" lies: at the start, or after an ID3v2 tag (its size in four 7-bit bytes, and a
    footer of 10 bytes when its flags say so), as libFLAC skips one; -1 when it lies nowhere. */
int64 findMarker (juce::InputStream& in)
{
    uint8 head[10];
    if (! readAt (in, 0, head, 10))
        return -1;

    int64 start = 0;

    if (std::memcmp (head, "ID3", 3) == 0 && ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0)
        start = 10 + (((int64) head[6] << 21) | (head[7] << 14) | (head[8] << 7) | head[9]) + ((head[5] & 0x10) != 0 ? 10 : 0);

    uint8 marker[4];
    return readAt (in, start, marker, 4) && std::memcmp (marker, "fLaC", 4) == 0 ? start : -1;
}

struct StreamInfo
{
    int minBlock = 0, maxBlock = 0, channels = 0, bits = 0;
    int64 rate = 0;

    explicit StreamInfo (const uint8* b)
        : minBlock (juce::ByteOrder::bigEndianShort (b)),
          maxBlock (juce::ByteOrder::bigEndianShort (b + 2)),
          channels (((b[12] >> 1) & 7) + 1),
          bits ((((b[12] & 1) << 4) | (b[13] >> 4)) + 1),
          rate (((int64) b[10] << 12) | (b[11] << 4) | (b[12] >> 4))
    {
    }

    bool isReadable() const
    {
        return rate > 0 && bits >= 4 && (double) (rate * channels) <= SanitisedPcmStream::maxSampleRate;
    }

    /** The most bytes that frames holding seconds of audio (and a block beyond, as the reader
        decodes whole frames) can take: every sample stored as it is, with the extra bit that a
        side channel carries, and every frame of the smallest block size the stream claims. */
    int64 frameBytesFor (double seconds) const
    {
        const auto samples = (int64) (seconds * (double) rate) + largestBlock;
        const auto frames = samples / std::max (smallestBlock, minBlock) + 1;
        return samples * channels * (bits + 1) / 8 + frames * (frameHeaderBytes + 2 * channels);
    }

    /** The longest a frame of the largest block the stream claims can be, stored as it is. */
    int64 largestFrame() const
    {
        return (int64) std::max (smallestBlock, maxBlock) * channels * (bits + 1) / 8 + frameHeaderBytes + 2 * channels;
    }
};
} // namespace

std::unique_ptr<FlacInputBound> FlacInputBound::wrap (std::unique_ptr<juce::InputStream> source, double maxSeconds,
                                                      CloneBudget& budget)
{
    if (source == nullptr)
        return {};

    const int64 total = source->getTotalLength();
    int64 position = findMarker (*source);
    if (position < 0)
        return {};

    position += 4;
    uint8 info[streamInfoBytes];
    bool hasInfo = false;

    // The blocks by their sizes; as in libFLAC, the last stream information block counts.
    for (int count = 0;; ++count)
    {
        uint8 blockHeader[4];
        if (count == maxMetadataBlocks || ! budget.spend (unitsPerMetadataBlock) || ! readAt (*source, position, blockHeader, 4))
            return {};

        const int type = blockHeader[0] & 0x7f;
        const int64 size = ((int64) blockHeader[1] << 16) | (blockHeader[2] << 8) | blockHeader[3];
        const int64 body = position + 4;

        if (size > total - body)
            return {};

        if (type == streamInfoType)
        {
            if (size < streamInfoBytes || ! readAt (*source, body, info, streamInfoBytes))
                return {};
            hasInfo = true;
        }

        position = body + size;

        if ((blockHeader[0] & 0x80) != 0)
            break;
    }

    if (! hasInfo || ! StreamInfo (info).isReadable())
        return {};

    juce::MemoryOutputStream header;
    header.write ("fLaC", 4);
    header.writeByte ((char) 0x80); // the last metadata block, of the stream information
    header.writeByte (0);
    header.writeByte (0);
    header.writeByte ((char) streamInfoBytes);
    header.write (info, streamInfoBytes);

    const StreamInfo streamInfo (info);
    const auto audioBytes = std::min (total - position, streamInfo.frameBytesFor (maxSeconds));
    return std::unique_ptr<FlacInputBound> (new FlacInputBound (header.getMemoryBlock(), std::move (source), position,
                                                                audioBytes, streamInfo.largestFrame(), budget));
}

FlacInputBound::FlacInputBound (juce::MemoryBlock h, std::unique_ptr<juce::InputStream> s, int64 start, int64 bytes,
                                int64 frame, CloneBudget& b)
    : header (std::move (h)), source (std::move (s)), audioStart (start), audioBytes (bytes), largestFrame (frame),
      budget (b), end ((int64) header.getSize() + bytes), lastSync ((int64) header.getSize()), scanned (lastSync)
{
}

juce::int64 FlacInputBound::getTotalLength() { return (int64) header.getSize() + audioBytes; }

bool FlacInputBound::isExhausted() { return position >= end || budget.isSpent(); }

juce::int64 FlacInputBound::getPosition() { return position; }

bool FlacInputBound::setPosition (juce::int64 newPosition)
{
    newPosition = juce::jlimit ((int64) 0, getTotalLength(), newPosition);

    if (newPosition != position && ++seeks > maxSeeks)
        end = std::min (end, position);

    position = newPosition;
    return true;
}

int FlacInputBound::pass (const uint8* bytes, int count)
{
    // A seek forward over bytes never looked at: the decoder's search starts afresh there.
    if (position > scanned)
    {
        scanned = lastSync = position;
        lastByte = 0;
    }

    std::int64_t syncCodes = 0;
    int allowed = count;

    for (int i = 0; i < count; ++i)
    {
        const int64 at = position + i;
        const uint8 before = i > 0 ? bytes[i - 1] : (at == scanned ? lastByte : 0);

        // A frame starts with 14 bits set, then a zero bit and the blocking strategy bit.
        const bool sync = before == 0xff && (bytes[i] & 0xfe) == 0xf8;
        syncCodes += sync ? 1 : 0;

        // Bytes read again after a seek back were looked at already.
        if (at >= scanned)
        {
            if (sync)
                lastSync = at;

            if (at - lastSync > largestFrame)
            {
                end = at;
                allowed = i;
                break;
            }

            scanned = at + 1;
            lastByte = bytes[i];
        }
    }

    if (! budget.spend ((std::int64_t) allowed * unitsPerByte + syncCodes * unitsPerSyncCode))
        return -1;

    return allowed;
}

int FlacInputBound::read (void* destBuffer, int maxBytesToRead)
{
    if (budget.isSpent())
        return 0;

    // Bytes the budget cannot pay for never reach the decoder: the stream ends before them.
    return readHeaderThenWindow (destBuffer, maxBytesToRead, header, position, *source, audioStart, end,
                                 [this] (uint8* bytes, int count) { return pass (bytes, count); });
}
