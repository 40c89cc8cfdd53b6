// Linear-interpolated read from a circular delay line, shared by the modulated delays.
#pragma once

#include <algorithm>

namespace korvane
{
/** Reads `line` (length size, next write position writeIndex) delaySamples behind the newest
    written sample. The distance is limited to 0 .. size - 2 so long delays read the oldest
    samples instead of overrunning the line. */
inline float readFractionalDelay (const float* line, int size, int writeIndex, float delaySamples)
{
    float p = (float) (writeIndex - 1) - std::min ((float) (size - 2), delaySamples);

    while (p < 0.0f)
        p += (float) size;

    // A position a hair below 0 rounds up to exactly `size` when the line length is added
    // in single precision; that position is the line's first sample, not one past its end.
    if (p >= (float) size)
        p -= (float) size;

    const int j = (int) p;
    const int jNext = j + 1 < size ? j + 1 : j + 1 - size;
    return line[j] + (line[jNext] - line[j]) * (p - (float) j);
}
} // namespace korvane
