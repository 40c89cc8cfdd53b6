// Keeps MP3 streams that JUCE 7.0.5's decoder would mishandle away from it.
#pragma once

#include <juce_core/juce_core.h>

/** Walks an MP3 stream frame by frame as JUCE's MP3 decoder finds its frames, and refuses a
    stream in which one of them is a layer III frame coded with intensity stereo.

    JUCE 7.0.5 decodes intensity stereo with scale-factor bands up to the last one, and for the
    last long band it writes up to 158 floats past the end of its spectrum buffer (into the
    decoder's next buffer). Encoders rarely use intensity stereo; a crafted frame need only set
    two header bits. The walk repeats the decoder's choices: an ID3v2 tag skipped at the start,
    each frame searched for from the end of the one before (at most 32 KB ahead, with the layer
    of the first frame), a Xing or Info tag skipped at the first frame and after junk, and the
    end of decoding at a free-format frame or when no header is found. */
class Mp3FrameGuard
{
public:
    /** False when a frame the decoder would reach uses intensity stereo. */
    static bool isSafeForJuce (const void* data, size_t size);
};
