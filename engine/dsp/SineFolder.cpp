// Sine wavefolder with an optional amplitude LFO, in single precision.
#include "SineFolder.h"

#include "Units.h"

#include <cmath>

namespace korvane
{
void SineFolder::prepare (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    lfoPhase = 0.0f;
}

float SineFolder::process (float x) noexcept
{
    // 1.5707963f is the float just below pi / 2 (halfPi is one step above it); the fold's scale
    // is this float, so it stays written out.
    float y = std::sin ((x * drive + bias) * (fold * 1.5707963f));

    if (lfoDepth > 0.0f && lfoRateHz > 0.0f)
    {
        const float s = std::sin (lfoPhase * twoPi);
        lfoPhase += lfoRateHz / (float) rate;

        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;

        y = s * y * lfoDepth + (1.0f - lfoDepth) * y;
    }

    return (y - x) * mix + x;
}
} // namespace korvane
