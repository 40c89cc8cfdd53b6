// Which MP3 streams reach JUCE's decoder: only those without a frame it would decode out of bounds.
#include <gtest/gtest.h>

#include "CloneSampleReader.h"
#include "Mp3FrameGuard.h"

namespace
{
using juce::MemoryBlock;
using juce::uint8;

// MPEG-2.5 layer III at 8 kHz and 8 kbit/s, joint stereo with intensity stereo (header byte 3,
// 0x55: mode 01, mode extension 01), and side information that takes the right channel's
// intensity bands to the last one: JUCE 7.0.5 then writes 2 floats past its spectrum buffer.
// The frame is 72 bytes; the rest of it is zeros.
const uint8 intensityFrameStart[] = { 0xff, 0xe3, 0x18, 0x55, 0, 0, 0, 3, 0, 0, 0, 0, 0x14, 0xdb };

MemoryBlock intensityFrame (bool intensityBit = true)
{
    MemoryBlock f (72, true);
    f.copyFrom (intensityFrameStart, 0, sizeof (intensityFrameStart));
    if (! intensityBit)
        f[3] = 0x45; // mode extension 00: plain joint stereo
    return f;
}

// A silent MPEG-1 layer III frame, 128 kbit/s at 44.1 kHz, mono: 144 x 128000 / 44100 = 417 bytes.
MemoryBlock plainFrame()
{
    MemoryBlock f (417, true);
    const uint8 header[] = { 0xff, 0xfb, 0x90, 0xc4 };
    f.copyFrom (header, 0, 4);
    return f;
}

MemoryBlock join (std::initializer_list<MemoryBlock> parts)
{
    MemoryBlock r;
    for (const auto& p : parts)
        r.append (p.getData(), p.getSize());
    return r;
}

MemoryBlock plainFrames (int count)
{
    MemoryBlock r;
    for (int i = 0; i < count; ++i)
        r.append (plainFrame().getData(), 417);
    return r;
}
} // namespace

TEST (Mp3FrameGuard, RefusesIntensityStereoFramesTheDecoderWouldReach)
{
    // Intensity-stereo header bytes inside a frame's data are not a frame the decoder reaches.
    auto hiddenInData = plainFrame();
    hiddenInData.copyFrom (intensityFrameStart, 200, 4);

    // The "Info" tag of a constant-rate stream, in a mono MPEG-1 frame (after 4 + 17 bytes of
    // header and side information): the decoder skips the tag's frame, 417 bytes, unread.
    auto infoFrame = plainFrame();
    infoFrame.copyFrom ("Info", 21, 4);
    infoFrame.copyFrom (intensityFrameStart, 100, 4);

    const uint8 id3[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20 };

    struct Case { const char* name; MemoryBlock stream; bool safe; };
    const Case cases[] = {
        { "intensity-stereo frame first", join ({ intensityFrame(), plainFrames (3) }), false },
        { "the same frame without intensity stereo", join ({ intensityFrame (false), plainFrames (3) }), true },
        { "after plain frames", join ({ plainFrames (3), intensityFrame(), plainFrames (3) }), false },
        { "after plain frames and junk", join ({ plainFrames (3), MemoryBlock (300, true), intensityFrame(), plainFrames (3) }), false },
        { "after an ID3 tag", join ({ MemoryBlock (id3, sizeof (id3)), MemoryBlock (20, true), intensityFrame(), plainFrames (3) }), false },
        { "header bytes inside a frame's data", join ({ plainFrames (2), hiddenInData, plainFrames (3) }), true },
        { "header bytes inside the frame of an Info tag", join ({ infoFrame, plainFrames (3) }), true },
        { "plain frames only", plainFrames (5), true },
        // Within the last 40 bytes the decoder may look for a tag in leftover memory and then find
        // any header: every one there counts.
        { "header bytes in the last 40 bytes", join ({ plainFrames (3), MemoryBlock (intensityFrameStart, 14) }), false },
        { "nothing", MemoryBlock(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Mp3FrameGuard::isSafeForJuce (c.stream.getData(), c.stream.getSize()), c.safe);
    }
}

TEST (Mp3FrameGuard, AStreamJucesDecoderWouldWritePastItsBufferIsNotRead)
{
    // JUCE's own reader accepts and decodes this stream (writing out of bounds on the way);
    // the clone reader refuses it, and reads the same stream without intensity stereo.
    const auto hostile = join ({ intensityFrame(), plainFrames (40) });
    const auto plain = join ({ intensityFrame (false), plainFrames (40) });

#if ! KORVANE_SANITIZED
    // Under the sanitizers JUCE's out-of-bounds write is itself reported (and ends the test), so
    // only the plain build shows that JUCE takes the stream.
    juce::MP3AudioFormat mp3;
    std::unique_ptr<juce::AudioFormatReader> juceReader (mp3.createReaderFor (new juce::MemoryInputStream (hostile, false), true));
    ASSERT_NE (juceReader, nullptr);
#endif

    EXPECT_TRUE (CloneSampleReader::read (hostile.getData(), hostile.getSize(), ".mp3").mono.empty());
    EXPECT_FALSE (CloneSampleReader::read (plain.getData(), plain.getSize(), ".mp3").mono.empty());
}
