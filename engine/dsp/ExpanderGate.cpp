// Stereo noise gate with hysteresis and hold, expanding downwards while closed.
#include "ExpanderGate.h"

#include "DynamicsTime.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
void ExpanderGate::prepare (double newRate)
{
    // NaN or a rate that is not positive falls back to 44100.
    rate = newRate > 0.0 ? newRate : 44100.0;
    updateCoefficients();
    reset();
}

void ExpanderGate::updateCoefficients()
{
    attackCoef = timeConstantFactor (attackMs, rate);
    releaseCoef = timeConstantFactor (releaseMs, rate);
    // The hold is truncated to whole samples: 10 ms at 44100 Hz gives 441.
    holdLength = (int) (holdMs * 0.001f * (float) rate);
}

void ExpanderGate::reset()
{
    holdCounter = 0;
    envelope = 0.0f;
    // The gain starts at the range's attenuation, like a closed gate: -70 dB is about 0.000316.
    gain = std::pow (10.0f, rangeDb / 20.0f);
    open = false;
}

inline float ExpanderGate::levelDb (float envelopeNow)
{
    // The floor of -180 dB equals 20 log10 (1e-9), so the level has no jump at the cutoff.
    return envelopeNow > 1e-9f ? 20.0f * std::log10 (envelopeNow) : -180.0f;
}

inline float ExpanderGate::targetDb (float level, float closeDb)
{
    if (! open)
    {
        if (level > thresholdDb)
        {
            open = true;
            holdCounter = holdLength;
            return 0.0f;
        }

        // Below threshold the gate expands from closeDb: threshold -40 and hysteresis 3 put
        // closeDb at -43, so a level of -50 gives -7 dB at ratio 2, and -120 is held at the range
        // of -70.
        return std::max (rangeDb, (level - closeDb) * (ratio - 1.0f));
    }

    if (level >= closeDb)
    {
        holdCounter = holdLength;
    }
    else if (holdCounter > 0)
    {
        --holdCounter;
    }
    else
    {
        open = false;
        return std::max (rangeDb, (level - closeDb) * (ratio - 1.0f));
    }

    return 0.0f;
}

inline float ExpanderGate::glideTo (float g)
{
    if (g != cachedTargetDb)
    {
        cachedTargetDb = g;
        cachedTarget = std::pow (10.0f, g / 20.0f);
    }

    const float target = cachedTarget;
    // The attack factor applies when the gain must rise, the release factor when it falls.
    const float k = target > gain ? attackCoef : releaseCoef;
    gain = (gain - target) * k + target;
    return gain;
}

void ExpanderGate::process (float* left, float* right, float sideChainLevel)
{
    const float d = sideChainLevel >= 0.0f ? sideChainLevel
                                           : (std::abs (*right) + std::abs (*left)) * 0.5f;
    // The detector smoothing is a fixed 0.9 / 0.1 per sample at any rate.
    envelope = envelope * 0.9f + d * 0.1f;

    const float closeDb = thresholdDb - hysteresisDb;
    glideTo (targetDb (levelDb (envelope), closeDb));

    *left = gain * *left;
    *right = gain * *right;
}

void ExpanderGate::processMono (float* samples, int numSamples) noexcept
{
    const float closeDb = thresholdDb - hysteresisDb;

    if (! (closeDb == cachedCloseDb))
    {
        cachedCloseDb = closeDb;
        const float bound = std::pow (10.0f, closeDb / 20.0f) * 1.001f;
        // A bound at or below 1e-9 disables the shortcut, since levelDb() returns -180 there
        // rather than the logarithm.
        loudEnvelope = bound > 1e-9f ? bound : std::numeric_limits<float>::infinity();
    }

    for (int n = 0; n < numSamples; ++n)
    {
        const float x = samples[n];
        // The doubled absolute value mirrors the stereo detector with both channels equal, so the
        // result is rounded the same way.
        const float d = (std::abs (x) + std::abs (x)) * 0.5f;
        envelope = envelope * 0.9f + d * 0.1f;

        float g = 0.0f;

        // The shortcut does what targetDb() does for an open gate at or above closeDb: it
        // refreshes the hold and targets 0 dB.
        if (open && envelope >= loudEnvelope)
            holdCounter = holdLength;
        else
            g = targetDb (levelDb (envelope), closeDb);

        samples[n] = glideTo (g) * x;
    }
}
} // namespace korvane
