// The monophonic kick voice, the 40-slot module chain at four times the rate, and the output stage.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <memory>

#include "ModSlot.h"
#include "ParamSnapshot.h"

namespace korvane
{
/** One sine voice with glide, pitch envelope, noise click and amplitude envelope, followed by the
    module chain, tone low-pass, DC blocker, soft knee and output level.

    Plain record: the processor owns it by value, keeps the held notes and tells the voice what
    they mean through the note calls below, renders it with renderVoiceSample between MIDI events,
    then runs processPostChain over the whole block.
*/
struct SynthEngine
{
    /** Amplitude envelope stages. */
    enum class AmpStage : std::int32_t
    {
        idle = 0,
        attack = 1,
        decay = 2,
        release = 3
    };

    SynthEngine() = default;

    /** True while the amplitude envelope is idle: the next note starts without glide. */
    bool isSilent() const noexcept { return ampStage == AmpStage::idle; }
    /** Starts a note from silence: jumps to its pitch with the phase at 0, then retriggers. */
    void startNote (int note, float gain) noexcept;
    /** Moves only the glide target; the envelopes run on. */
    void glideTo (int note) noexcept;
    /** Restarts the pitch envelope, the click and the attack (from the present level) at a gain. */
    void retrigger (float gain) noexcept;
    /** Lets a sounding voice release from its present level; a silent one stays silent. */
    void release() noexcept;
    /** The pitch-wheel offset in semitones. */
    void setPitchBend (float semitones) noexcept { pitchBend = semitones; }

    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();
    void setParameters (const ParamSnapshot& p);
    float renderVoiceSample();
    void processPostChain (float* samples, int numSamples);

    /** The oversampler's latency in host-rate samples (fractional), 0 before prepare. */
    float getOversamplerLatency() const noexcept;

    // The module chain runs at this multiple of the host rate (2^2, in two 2x stages).
    static constexpr int oversamplingOrder = 2;
    static constexpr int oversamplingFactor = 1 << oversamplingOrder;

    double sampleRate = 44100.0;
    float clickDecayCoef = 0.004f;
    ParamSnapshot params;

    float phase = 0.0f;          // cycles, 0 to below 1
    float currentNote = 60.0f;   // sounding pitch as a MIDI note, fractional while gliding
    float targetNote = 60.0f;
    float pitchEnv = 0.0f;       // semitones above the note
    float pitchEnvCoef = 0.05f;
    float glideCoef = 1.0f;      // 1 jumps straight to the target
    float velocityGain = 1.0f;
    float pitchBend = 0.0f;      // semitones
    float clickEnv = 0.0f;
    float prevNoise = 0.0f;
    std::uint32_t noiseState = 0x2545F491u;

    float dcX1 = 0.0f, dcY1 = 0.0f;

    double envSampleRate = 44100.0;
    AmpStage ampStage = AmpStage::idle;
    float ampLevel = 0.0f;
    float sustainLevel = 0.0f;
    float attackCoef = 0.5f;
    float decayCoef = 0.01f;
    float releaseCoef = 0.05f;

    double toneSampleRate = 44100.0;
    float toneA1 = 0.0f, toneA2 = 0.0f, toneA3 = 0.0f;
    float toneCoefficientsHz = -1.0f; // the cutoff toneA1..3 were computed for; -1: none yet
    float toneIc1 = 0.0f, toneIc2 = 0.0f;

    std::array<ModSlot, numModSlots> slots;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::SmoothedValue<float> levelSmoother { 1.0f };
    juce::SmoothedValue<float> toneSmoother { 12000.0f };

    // Largest block the oversampler was sized for; longer host blocks are processed in pieces.
    int maxOversamplerBlock = 0;

private:
    void runModuleChain (float* samples, int numSamples);
    void runOutputStage (float* samples, int numSamples);

    JUCE_DECLARE_NON_COPYABLE (SynthEngine)
};
} // namespace korvane
