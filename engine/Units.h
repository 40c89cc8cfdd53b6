// Unit conversions and constants shared by the engine, the processor and the editor, each written once.
#pragma once

#include <cmath>

namespace korvane
{
/** Single-precision pi, 2 pi and pi / 2, the floats nearest to them. */
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;

/** Double-precision pi and 2 pi, for the filters designed in double. */
constexpr double piDouble = 3.141592653589793;
constexpr double twoPiDouble = 6.283185307179586;

/** Levels at or below this many decibels are silence. */
constexpr float silenceDecibels = -100.0f;

/** 10^(dB / 20) computed as powf (10, dB * 0.05), and 0 at -100 dB and below (as juce::Decibels). */
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > silenceDecibels ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

/** 20 log10 (gain), never below -100 dB; 0 or a negative gain gives -100 dB. */
inline float gainToDecibels (float gain) noexcept
{
    if (! (gain > 0.0f))
        return silenceDecibels;

    const auto decibels = 20.0f * std::log10 (gain);
    return silenceDecibels < decibels ? decibels : silenceDecibels;
}

/** A time in milliseconds as a number of samples at a rate, in single precision. */
inline float millisecondsToSamples (float milliseconds, double sampleRate) noexcept
{
    return milliseconds * 0.001f * (float) sampleRate;
}
} // namespace korvane
