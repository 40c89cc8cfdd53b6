// The monophonic kick voice, the 40-slot module chain at four times the rate, and the output stage.
#include "SynthEngine.h"

#include "ModKind.h"
#include "ModSlotInfo.h"
#include "Units.h"

#include <algorithm>
#include <cmath>

namespace korvane
{
namespace
{
// ln 51: an attack that aims at 1.02 crosses 1.0 exactly after the attack time.
constexpr float lnFiftyOne = 3.931826f;
// ln 1000: decay and release fall by 60 dB over their time.
constexpr float lnThousand = 6.907755f;

constexpr float silenceThreshold = 0.0001f;
constexpr float maxIncrementCycles = 0.49f;
constexpr float minEnvelopeMs = 0.05f;
constexpr float minPitchTimeMs = 0.5f;
constexpr float minGlideMs = 0.5f;

constexpr double levelRampSeconds = 0.01;
constexpr double toneRampSeconds = 0.02;
constexpr float minToneHz = 20.0f;

// Butterworth-style damping of the tone low-pass: k = 1 / sqrt 2, i.e. Q = sqrt 2.
constexpr float toneDamping = 0.70710677f;
// Output DC blocker pole: a time constant of about 2000 host-rate samples.
constexpr float dcPole = 0.9995f;

constexpr float kneeThreshold = 0.9f;
constexpr float kneeWidth = 1.0f - kneeThreshold;

float envelopeCoef (float lnRatio, float timeMs, double rate) noexcept
{
    return 1.0f - std::exp (-lnRatio / millisecondsToSamples (std::max (timeMs, minEnvelopeMs), rate));
}
} // namespace

void SynthEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    clickDecayCoef = 1.0f - std::exp (-1.0f / ((float) newSampleRate * 0.006f));

    maxOversamplerBlock = std::max (maximumBlockSize, 1);
    auto newOversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        1, (size_t) oversamplingOrder, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler = std::move (newOversampler);
    oversampler->initProcessing ((size_t) maxOversamplerBlock);

    envSampleRate = newSampleRate;
    toneSampleRate = newSampleRate;
    toneCoefficientsHz = -1.0f;
    toneIc1 = toneIc2 = 0.0f;

    const auto slotRate = (double) oversamplingFactor * newSampleRate;

    for (int i = 0; i < numModSlots; ++i)
    {
        slots[(size_t) i].kind = modSlotInfos[i].kind;
        slots[(size_t) i].prepare (slotRate);
    }

    levelSmoother.reset (newSampleRate, levelRampSeconds);
    toneSmoother.reset (newSampleRate, toneRampSeconds);

    reset();
}

void SynthEngine::reset()
{
    phase = 0.0f;
    pitchEnv = 0.0f;
    clickEnv = 0.0f;
    targetNote = currentNote = 60.0f;

    // A reset lets a sounding note release from where it is instead of cutting it.
    release();

    toneIc1 = toneIc2 = 0.0f;

    for (auto& slot : slots)
        slot.reset();

    dcX1 = dcY1 = 0.0f;
    noiseState = 0x2545F491u;

    if (oversampler != nullptr)
        oversampler->reset();
}

void SynthEngine::setParameters (const ParamSnapshot& p)
{
    params = p;
    sustainLevel = juce::jlimit (0.0f, 1.0f, p.sustain);

    attackCoef = envelopeCoef (lnFiftyOne, p.attack, envSampleRate);
    decayCoef = envelopeCoef (lnThousand, p.decay, envSampleRate);
    releaseCoef = envelopeCoef (lnThousand, p.release, envSampleRate);

    pitchEnvCoef = 1.0f - std::exp (-1.0f / millisecondsToSamples (std::max (p.pitchTime, minPitchTimeMs), sampleRate));
    glideCoef = p.glide < minGlideMs ? 1.0f
                                     : 1.0f - std::exp (-1.0f / millisecondsToSamples (p.glide, sampleRate));

    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i].on = p.slots[i].on;
        slots[i].smootherA.setTargetValue (p.slots[i].a);
        slots[i].smootherB.setTargetValue (p.slots[i].b);
    }

    toneSmoother.setTargetValue (p.tone);
    levelSmoother.setTargetValue (decibelsToGain (p.level));
}

void SynthEngine::startNote (int note, float gain) noexcept
{
    // No glide from silence: the voice starts on its own pitch.
    targetNote = currentNote = (float) note;
    phase = 0.0f;
    retrigger (gain);
}

void SynthEngine::glideTo (int note) noexcept { targetNote = (float) note; }

void SynthEngine::retrigger (float gain) noexcept
{
    pitchEnv = params.pitchAmount;
    clickEnv = params.click;
    ampStage = AmpStage::attack;
    velocityGain = gain;
}

void SynthEngine::release() noexcept
{
    if (ampStage != AmpStage::idle)
        ampStage = AmpStage::release;
}

float SynthEngine::renderVoiceSample()
{
    currentNote += (targetNote - currentNote) * glideCoef;

    const auto envSemitones = pitchEnv;
    pitchEnv = envSemitones - envSemitones * pitchEnvCoef;

    const auto note = currentNote + params.tune + params.fine * 0.01f + pitchBend + envSemitones;
    auto increment = std::pow (2.0f, (note - 69.0f) / 12.0f) * 440.0f / (float) sampleRate;
    increment = juce::jlimit (0.0f, maxIncrementCycles, increment);

    const auto osc = std::sin (phase * twoPi);
    phase += increment;

    if (phase >= 1.0f)
        phase -= 1.0f;

    // Click: differentiated xorshift noise under a fast exponential decay.
    auto click = 0.0f;

    if (clickEnv > silenceThreshold)
    {
        auto s = noiseState;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        noiseState = s;

        const auto noise = (float) (std::int32_t) s * 4.656613e-10f;
        click = (noise - prevNoise) * clickEnv * 0.8f;
        prevNoise = noise;
        clickEnv -= clickEnv * clickDecayCoef;
    }

    switch (ampStage)
    {
        case AmpStage::attack:
            ampLevel += (1.02f - ampLevel) * attackCoef;

            if (ampLevel >= 1.0f)
            {
                ampLevel = 1.0f;
                ampStage = AmpStage::decay;
            }
            break;

        case AmpStage::decay:
            ampLevel += (sustainLevel - ampLevel) * decayCoef;

            if (sustainLevel <= silenceThreshold && ampLevel < silenceThreshold)
            {
                ampStage = AmpStage::idle;
                ampLevel = 0.0f;
            }
            break;

        case AmpStage::release:
            ampLevel += (0.0f - ampLevel) * releaseCoef;

            if (ampLevel < silenceThreshold)
            {
                ampStage = AmpStage::idle;
                ampLevel = 0.0f;
            }
            break;

        default:
            ampLevel = 0.0f;
            break;
    }

    return ampLevel * osc * velocityGain + click;
}

float SynthEngine::getOversamplerLatency() const noexcept
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

void SynthEngine::processPostChain (float* samples, int numSamples)
{
    if (numSamples <= 0)
        return;

    runModuleChain (samples, numSamples);
    runOutputStage (samples, numSamples);
}

void SynthEngine::runModuleChain (float* samples, int numSamples)
{
    // A slot that is off passes its input through untouched and changes none of its state, so only
    // the slots that are on need to see the samples. Each slot is causal and keeps its own state,
    // so running the whole block through one slot before the next gives the same samples as
    // running each sample through all of them, and keeps one slot's code and state hot at a time.
    std::array<ModSlot*, numModSlots> activeSlots {};
    size_t numActive = 0;

    for (auto& slot : slots)
        if (slot.on && slot.kind != ModKind::Unprepared)
            activeSlots[numActive++] = &slot;

    auto runSlots = [&activeSlots, numActive] (float* data, size_t count)
    {
        for (size_t s = 0; s < numActive; ++s)
        {
            // Sample for sample the same as processSample, with the kind chosen once per block.
            activeSlots[s]->processBlock (data, (int) count);
        }
    };

    if (oversampler == nullptr)
    {
        runSlots (samples, (size_t) numSamples);
        return;
    }

    // A host may deliver more samples than it announced in prepareToPlay; the oversampler's
    // buffers hold only the announced size, so longer blocks go through in pieces.
    for (int start = 0; start < numSamples; start += maxOversamplerBlock)
    {
        float* channels[] = { samples + start };
        const auto count = (size_t) std::min (maxOversamplerBlock, numSamples - start);
        juce::dsp::AudioBlock<float> block (channels, 1, count);

        auto upBlock = oversampler->processSamplesUp (block);
        runSlots (upBlock.getChannelPointer (0), upBlock.getNumSamples());
        oversampler->processSamplesDown (block);
    }
}

void SynthEngine::runOutputStage (float* samples, int numSamples)
{
    const auto rate = (float) toneSampleRate;
    const auto maxToneHz = (float) (toneSampleRate * 0.49);

    for (int i = 0; i < numSamples; ++i)
    {
        auto cutoffHz = toneSmoother.getNextValue();
        cutoffHz = cutoffHz < minToneHz ? minToneHz : std::min (cutoffHz, maxToneHz);

        // The tone knob rarely moves: the coefficients follow only a changed cutoff.
        if (cutoffHz != toneCoefficientsHz)
        {
            toneCoefficientsHz = cutoffHz;
            const auto g = std::tan (cutoffHz * pi / rate);
            toneA1 = 1.0f / (g * (g + toneDamping) + 1.0f);
            toneA2 = g * toneA1;
            toneA3 = toneA2 * g;
        }

        // Trapezoidal state-variable low-pass.
        const auto u = samples[i] - toneIc2;
        const auto bp = toneA1 * toneIc1 + toneA2 * u;
        const auto lp = toneIc2 + toneA2 * toneIc1 + toneA3 * u;
        toneIc1 = 2.0f * bp - toneIc1;
        toneIc2 = 2.0f * lp - toneIc2;

        auto y = lp - dcX1 + dcPole * dcY1;
        dcX1 = lp;
        dcY1 = y;

        // Soft knee: unchanged inside +-0.9, then bends towards +-1 without reaching past it.
        if (y > kneeThreshold)
            y = kneeThreshold + kneeWidth * std::tanh ((y - kneeThreshold) / kneeWidth);
        else if (y < -kneeThreshold)
            y = kneeWidth * std::tanh ((y + kneeThreshold) / kneeWidth) - kneeThreshold;

        samples[i] = levelSmoother.getNextValue() * y;
    }
}
} // namespace korvane
