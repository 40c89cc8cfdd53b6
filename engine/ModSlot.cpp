// One effect-module slot of the chain: its kind, switch, smoothed knobs, shared state and owned unit.
#include "ModSlot.h"

#include "modules/EnvelopeKinds.h"
#include "modules/FilterKinds.h"
#include "modules/ShaperKinds.h"
#include "modules/UnitKinds.h"

#include <cmath>
#include <type_traits>

namespace korvane
{
float knobToGain (float knob) noexcept
{
    return modules::dbToGain ((knob - 0.5f) * 48.0f);
}

ModSlot::ModSlot() = default;
ModSlot::~ModSlot() = default;

//==============================================================================
template <typename Fn>
void ModSlot::withKind (Fn&& fn)
{
    using K = ModKind;
    #define KORVANE_KIND(name) case K::name: fn (std::integral_constant<K, K::name>()); break;

    switch (kind)
    {
        KORVANE_KIND (DcFilter)
        KORVANE_KIND (HighPass)
        KORVANE_KIND (LowPass)
        KORVANE_KIND (Tilt)
        KORVANE_KIND (ResoFilter)
        KORVANE_KIND (Phase)
        KORVANE_KIND (HighShelf)
        KORVANE_KIND (PeakEq)
        KORVANE_KIND (SoftClip)
        KORVANE_KIND (HardClip)
        KORVANE_KIND (Tube)
        KORVANE_KIND (Tape)
        KORVANE_KIND (Crunch)
        KORVANE_KIND (Fuzz)
        KORVANE_KIND (WaveFold)
        KORVANE_KIND (SineFold)
        KORVANE_KIND (OctaveFuzz)
        KORVANE_KIND (BitCrush)
        KORVANE_KIND (Downsample)
        KORVANE_KIND (Compressor)
        KORVANE_KIND (Limiter)
        KORVANE_KIND (Transient)
        KORVANE_KIND (Gate)
        KORVANE_KIND (Sustain)
        KORVANE_KIND (SubBoost)
        KORVANE_KIND (OctaveSub)
        KORVANE_KIND (Chorus)
        KORVANE_KIND (Slapback)
        KORVANE_KIND (Reverb)
        KORVANE_KIND (Gain)
        KORVANE_KIND (Polarity)
        KORVANE_KIND (Clipper)
        KORVANE_KIND (OptoComp)
        KORVANE_KIND (Exciter)
        KORVANE_KIND (Presence)
        KORVANE_KIND (LowPunch)
        default: break;   // kinds without an algorithm pass their input
    }

    #undef KORVANE_KIND
}

//==============================================================================
void ModSlot::prepare (double newRate)
{
    rate = newRate;

    const auto rampSteps = (int) std::floor (rate * 0.02);
    smootherA.reset (rampSteps);
    smootherB.reset (rampSteps);

    // Every unit is made anew, for the slot's kind only.
    reverb.reset();
    chorus.reset();
    gate.reset();
    limiter.reset();
    clipper.reset();
    compressor.reset();
    folder.reset();
    opto.reset();
    exciter.reset();
    presence.reset();
    punch.reset();
    tapeStage.reset();
    delay.reset();

    withKind ([this] (auto k) { KindAlgorithm<decltype (k)::value>::makeUnit (*this); });

    coefMid = (float) (1.0 - std::exp (-30.0 / rate));
    coefFast = (float) (1.0 - std::exp (-1250.0 / rate));
    coefSlow = (float) (1.0 - std::exp (-3.0 / rate));

    // Sustain's follower rises in 5 ms and falls in 120 ms; the octave generator's envelope
    // rises in 2 ms and falls in 60 ms.
    const auto rateF = (float) rate;
    sustainRise = 1.0f - std::exp (-1.0f / (rateF * 0.0050000004f));
    sustainFall = 1.0f - std::exp (-1.0f / (rateF * 0.120000005f));
    subRise = std::exp (-1.0f / (rateF * 0.002f));
    subFall = std::exp (-1.0f / (rateF * 0.060000002f));

    reset();
}

void ModSlot::reset() noexcept
{
    biquad1S1 = biquad1S2 = 0.0;
    biquad2S1 = biquad2S2 = 0.0;
    envMid = envFast = envSlow = 0.0f;
    dcX1 = dcY1 = 0.0f;
    subFlip = false;
    wasPositive = false;

    if (reverb != nullptr)     reverb->reset();
    if (chorus != nullptr)     chorus->reset();
    if (delay != nullptr)      delay->reset();
    if (limiter != nullptr)    limiter->reset();
    if (gate != nullptr)       gate->reset();
    if (compressor != nullptr) compressor->reset();
    if (opto != nullptr)       opto->reset();
    if (exciter != nullptr)    exciter->reset();
    if (punch != nullptr)      punch->reset();
    if (tapeStage != nullptr)  tapeStage->reset();
    if (presence != nullptr)   presence->reset();

    knobsDirty = true;
}

//==============================================================================
void ModSlot::followKnobs (float a, float b) noexcept
{
    if (knobsDirty || a != lastA || b != lastB)
        updateKnobs (a, b);
}

void ModSlot::updateKnobs (float a, float b) noexcept
{
    knobsDirty = false;
    lastA = a;
    lastB = b;
    withKind ([&] (auto k) { KindAlgorithm<decltype (k)::value>::knobs (*this, a, b); });
}

//==============================================================================
namespace
{
    // Whether a kind runs a stretch of steady knobs its own way rather than step after step.
    template <typename Algorithm, typename = void>
    struct HasOwnBlock : std::false_type {};

    template <typename Algorithm>
    struct HasOwnBlock<Algorithm, std::void_t<decltype (std::declval<Algorithm&>().block (nullptr, 0, 0.0f, 0.0f))>>
        : std::true_type {};
}

template <ModKind k>
float ModSlot::runKind (float x, float a, float b) noexcept
{
    KindAlgorithm<k> algorithm (*this);
    const float y = algorithm.step (x, a, b);
    algorithm.store (*this);
    return y;
}

template <ModKind k>
void ModSlot::runKindBlock (float* samples, int numSamples, float a, float b) noexcept
{
    // The kind's state lives in the local algorithm for the whole run.
    KindAlgorithm<k> algorithm (*this);

    if constexpr (HasOwnBlock<KindAlgorithm<k>>::value)
    {
        algorithm.block (samples, numSamples, a, b);
    }
    else
    {
        for (int n = 0; n < numSamples; ++n)
            samples[n] = algorithm.step (samples[n], a, b);
    }

    algorithm.store (*this);
}

float ModSlot::processSwitchedOn (float x) noexcept
{
    const float a = smootherA.getNextValue();
    const float b = smootherB.getNextValue();
    followKnobs (a, b);

    float y = x;
    withKind ([&] (auto k) { y = runKind<decltype (k)::value> (x, a, b); });
    return y;
}

void ModSlot::processBlock (float* samples, int numSamples) noexcept
{
    if (! on || kind == ModKind::Unprepared || numSamples <= 0)
        return;

    int i = 0;

    // While a knob ramps every sample has its own knob values.
    for (; i < numSamples && (smootherA.isSmoothing() || smootherB.isSmoothing()); ++i)
        samples[i] = processSwitchedOn (samples[i]);

    if (i == numSamples)
        return;

    // Steady knobs: the smoothers return their targets without moving, so the rest of the run
    // needs one knob check and one dispatch on the kind.
    const float a = smootherA.getNextValue();
    const float b = smootherB.getNextValue();
    followKnobs (a, b);

    withKind ([&] (auto k) { runKindBlock<decltype (k)::value> (samples + i, numSamples - i, a, b); });
}

float ModSlot::processOctaveSub (float x, float a, float b) noexcept
{
    // Both low-passes depend on the knobs only and are designed when they move.
    followKnobs (a, b);
    return runKind<ModKind::OctaveSub> (x, a, b);
}
} // namespace korvane
