// Reading a stream that is a header held in memory followed by a window of a source stream.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>

/** Reads into dest what lies at position in such a stream: the header's bytes first, then the
    source's from sourceStart on, up to end (the stream's length). position advances by what is
    given. admit (bytes, count) sees the source's bytes as they are read and returns how many of
    them pass; less than 0 ends the read with nothing given. Returns the bytes given. */
template <typename Admit>
int readHeaderThenWindow (void* destBuffer, int maxBytesToRead, const juce::MemoryBlock& header, juce::int64& position,
                          juce::InputStream& source, juce::int64 sourceStart, juce::int64 end, Admit&& admit)
{
    auto* dest = static_cast<juce::uint8*> (destBuffer);
    const auto headerSize = (juce::int64) header.getSize();
    int done = 0;

    if (maxBytesToRead > 0 && position < headerSize)
    {
        const auto n = (int) std::min ((juce::int64) maxBytesToRead, headerSize - position);
        std::memcpy (dest, static_cast<const juce::uint8*> (header.getData()) + position, (size_t) n);
        position += n;
        done = n;
    }

    const auto wanted = std::min ((juce::int64) (maxBytesToRead - done), end - position);

    if (wanted > 0 && source.setPosition (sourceStart + position - headerSize))
    {
        const int got = source.read (dest + done, (int) wanted);

        if (got > 0)
        {
            const int allowed = admit (dest + done, got);
            if (allowed < 0)
                return 0;

            position += allowed;
            done += allowed;
        }
    }

    return done;
}
