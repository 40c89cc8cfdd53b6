// Sine wavefolder with an optional amplitude LFO, in single precision.
#include "SineFolder.h"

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
    float y = std::sin ((x * drive + bias) * (fold * 1.5707963f));

    if (lfoDepth > 0.0f && lfoRateHz > 0.0f)
    {
        const float s = std::sin (lfoPhase * 6.2831855f);
        lfoPhase += lfoRateHz / (float) rate;

        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;

        y = s * y * lfoDepth + (1.0f - lfoDepth) * y;
    }

    return (y - x) * mix + x;
}
} // namespace korvane
