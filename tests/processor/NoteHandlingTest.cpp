// Tests of the processor's note, pitch-wheel and controller handling inside the block render.
#include "ProcessorTestHelpers.h"

using korvane::SynthEngine;
using namespace korvane::test;

namespace
{
// An event at this position lies beyond any block used here: it acts after the block's last sample,
// so the voice state can be read exactly as the event left it.
constexpr int afterBlock = 100000;

float velocityGainFor (int velocity) { return (float) velocity * 0.007874016f * 0.75f + 0.25f; }
} // namespace

// A note that starts from silence resets the voice fully: zero phase and amplitude level, the
// attack stage, the default pitch and click envelope starts, and a gain taken from its own
// velocity.
TEST (PLKorvaneAudioProcessor, NoteFromSilenceStartsOnItsOwnPitchWithPitchEnvelopeAndAttack)
{
    PreparedProcessor p;
    // The event lies after the last sample, so no sample runs after it and every field still holds
    // the value the note-on set.
    p.processBlock (64, { { afterBlock, noteOn (50, 100) } });

    EXPECT_EQ (p.heldNotes(), std::vector<int> ({ 50 }));
    EXPECT_EQ (p.engine().currentNote, 50.0f);
    EXPECT_EQ (p.engine().targetNote, 50.0f);
    EXPECT_EQ (p.engine().phase, 0.0f);
    EXPECT_EQ (p.engine().pitchEnv, 24.0f);          // "pitch_amt" default
    EXPECT_FLOAT_EQ (p.engine().clickEnv, 0.2f);     // "click" default 20 %
    EXPECT_EQ (p.engine().ampStage, SynthEngine::AmpStage::attack);
    EXPECT_EQ (p.engine().ampLevel, 0.0f);
    EXPECT_FLOAT_EQ (p.engine().velocityGain, velocityGainFor (100));
}

// A note-on at sample 10 must leave samples 0 to 9 exactly zero and sound from sample 10 on, so
// events act at their own sample within the block and not at the block start.
TEST (PLKorvaneAudioProcessor, VoiceStartsAtTheEventsSample)
{
    PreparedProcessor p;
    const auto out = p.render (64, { { 10, noteOn (60, 127) } });

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (out[(size_t) i], 0.0f) << "sample " << i;

    EXPECT_GT (peakFrom (out, 10), 0.001f);
}

// Positions are clamped to the block: a negative one behaves as sample 0, and one at or beyond the
// block size acts after the last sample.
TEST (PLKorvaneAudioProcessor, EventPositionsOutsideTheBlockAreLimitedToIt)
{
    // Before the block acts at sample 0.
    {
        PreparedProcessor early, atZero;
        // Position -5 must give output identical to position 0, sample for sample.
        const auto a = early.processBlock (64, { { -5, noteOn (60, 100) } });
        const auto b = atZero.processBlock (64, { { 0, noteOn (60, 100) } });

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "sample " << i;
    }

    // Beyond the block acts after its last sample, that is just before the next block.
    {
        PreparedProcessor late, nextBlock;
        const auto a1 = late.processBlock (64, { { 64, noteOn (60, 100) } });
        // This empty block keeps the reference processor the same number of samples into its life
        // as the one whose note arrives at sample 64.
        nextBlock.processBlock (64);

        // The note at position 64 of a 64-sample block must not sound in this block.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (a1.getSample (0, i), 0.0f);

        const auto a2 = late.processBlock (64);
        // Both processors now start the note at the first sample of their second block, so their
        // outputs must match exactly.
        const auto b2 = nextBlock.processBlock (64, { { 0, noteOn (60, 100) } });

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (a2.getSample (0, i), b2.getSample (0, i)) << "sample " << i;
    }
}

// A note-on while another is held slides the pitch and keeps the envelopes running. Glides of 0 ms
// and 0.4 ms reach the new pitch within the 32 samples left in the block; a 100 ms glide has only
// moved a fraction of a semitone.
TEST (PLKorvaneAudioProcessor, SecondNoteWhileVoiceSoundsIsLegato)
{
    struct Case { float glideMs; bool jumps; };
    const Case cases[] = { { 0.0f, true }, { 0.4f, true }, { 100.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "glide " << c.glideMs << " ms");
        PreparedProcessor p;
        p.setParam ("glide", c.glideMs);
        // The second note arrives at velocity 10; because it is legato, the gain must stay that of
        // velocity 127.
        p.processBlock (64, { { 0, noteOn (60, 127) }, { 32, noteOn (64, 10) } });

        EXPECT_EQ (p.heldNotes(), std::vector<int> ({ 60, 64 }));
        EXPECT_EQ (p.engine().targetNote, 64.0f);
        EXPECT_EQ (p.engine().velocityGain, velocityGainFor (127)); // not retriggered
        // Below 99 % of their starting values, so the pitch and click envelopes kept decaying and
        // were not restarted by the second note.
        EXPECT_LT (p.engine().pitchEnv, 24.0f * 0.99f);               // pitch envelope runs on
        EXPECT_LT (p.engine().clickEnv, 0.2f * 0.99f);

        if (c.jumps)
        {
            EXPECT_EQ (p.engine().currentNote, 64.0f);
        }
        else
        {
            // With 100 ms of glide, 32 samples move the pitch from 60 by less than one semitone.
            EXPECT_GT (p.engine().currentNote, 60.0f);
            EXPECT_LT (p.engine().currentNote, 61.0f);
        }
    }
}

// Releasing the newest of two held notes returns the target to the older note through the glide,
// with no new attack and no change of velocity gain.
TEST (PLKorvaneAudioProcessor, ReleasingNewestNoteGlidesBackToOlderWithoutRetrigger)
{
    PreparedProcessor p;
    p.setParam ("glide", 20.0f);
    p.setParam ("sustain", 50.0f);
    // 9600 samples give the 20 ms glide time to reach 64 and the envelope time to leave the attack
    // for the 50 % sustain.
    p.render (9600, { { 0, noteOn (60, 127) }, { 64, noteOn (64, 30) } });
    const auto levelBefore = p.engine().ampLevel;

    p.processBlock (64, { { afterBlock, noteOff (64) } });

    EXPECT_EQ (p.heldNotes(), std::vector<int> ({ 60 }));
    EXPECT_EQ (p.engine().targetNote, 60.0f);
    // The glide back toward 60 has only just begun, so the pitch is still above 63.
    EXPECT_GT (p.engine().currentNote, 63.0f); // still near 64: gliding, not jumping
    EXPECT_EQ (p.engine().velocityGain, velocityGainFor (127));
    EXPECT_NE (p.engine().ampStage, SynthEngine::AmpStage::attack);
    // Without a retrigger the level cannot rise; it holds or falls.
    EXPECT_LE (p.engine().ampLevel, levelBefore);
}

// When the voice has fallen silent while notes are held, releasing the newest note restarts the
// older one from scratch, with a fixed gain of 0.85 instead of the gain of its first velocity.
TEST (PLKorvaneAudioProcessor, OlderNoteRetriggersWithFixedGainWhenVoiceIsSilent)
{
    PreparedProcessor p;
    p.setParam ("decay", 20.0f);
    p.setParam ("sustain", 0.0f);
    // A 20 ms decay to zero sustain leaves the voice idle within 9600 samples, although both notes
    // are still held.
    p.render (9600, { { 0, noteOn (60, 127) }, { 1, noteOn (64, 127) } });
    ASSERT_EQ (p.engine().ampStage, SynthEngine::AmpStage::idle);

    p.processBlock (64, { { afterBlock, noteOff (64) } });

    EXPECT_EQ (p.heldNotes(), std::vector<int> ({ 60 }));
    EXPECT_EQ (p.engine().ampStage, SynthEngine::AmpStage::attack);
    EXPECT_EQ (p.engine().velocityGain, 0.85f);
    EXPECT_EQ (p.engine().currentNote, 60.0f);
    EXPECT_EQ (p.engine().targetNote, 60.0f);
    EXPECT_EQ (p.engine().phase, 0.0f);
    EXPECT_EQ (p.engine().pitchEnv, 24.0f);
}

// Each case feeds one message per 32-sample block and checks the held list, the amplitude stage
// and the velocity gain. They cover a velocity-0 note-on counting as a note-off, note-offs
// matching notes on any channel, a repeated note moving to the end of the list without retrigger,
// and an unknown note-off doing nothing.
TEST (PLKorvaneAudioProcessor, HeldNoteListRules)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> messages; // one per block, each at the block's start
        std::vector<int> held;
        SynthEngine::AmpStage stage;
        float gain;
    };

    const Case cases[] = {
        { "velocity 0 acts as note off", { noteOn (60, 100), noteOn (60, 0) }, {}, SynthEngine::AmpStage::release, velocityGainFor (100) },
        { "note off on another channel", { noteOn (60, 100, 3), noteOff (60, 9) }, {}, SynthEngine::AmpStage::release, velocityGainFor (100) },
        { "repeated note moves to newest", { noteOn (60, 100), noteOn (64, 50), noteOn (60, 20) }, { 64, 60 }, SynthEngine::AmpStage::attack, velocityGainFor (100) },
        { "second note on for the only held note is legato", { noteOn (60, 127), noteOn (60, 1) }, { 60 }, SynthEngine::AmpStage::attack, velocityGainFor (127) },
        { "unknown note off changes nothing", { noteOn (60, 100), noteOff (61) }, { 60 }, SynthEngine::AmpStage::attack, velocityGainFor (100) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PreparedProcessor p;
        // A 100 ms attack keeps the envelope in its attack over these few 32-sample blocks, so
        // cases that do not release must still read the attack stage.
        p.setParam ("attack", 100.0f); // stays in the attack over these few blocks

        for (const auto& m : c.messages)
            p.processBlock (32, { { 0, m } });

        EXPECT_EQ (p.heldNotes(), c.held);
        EXPECT_EQ (p.engine().ampStage, c.stage);
        EXPECT_EQ (p.engine().velocityGain, c.gain);
    }
}

// A note arriving during the release restarts the attack from the present level, not from zero,
// and glides from the pitch still sounding.
TEST (PLKorvaneAudioProcessor, NoteDuringReleaseRetriggersFromPresentLevelAndGlides)
{
    PreparedProcessor p;
    p.setParam ("glide", 50.0f);
    // The note-off at 2400 of 4800 samples leaves the envelope in a release that has not yet faded
    // below 0.01.
    p.render (4800, { { 0, noteOn (60, 127) }, { 2400, noteOff (60) } });
    ASSERT_EQ (p.engine().ampStage, SynthEngine::AmpStage::release);
    const auto level = p.engine().ampLevel;
    ASSERT_GT (level, 0.01f);

    p.processBlock (64, { { afterBlock, noteOn (67, 64) } });
    // After the block's 64 release samples the level has fallen a little; the note keeps it.
    EXPECT_EQ (p.engine().ampStage, SynthEngine::AmpStage::attack);
    // The release during the 64 samples before the note lowers the level a little, so a bound at
    // 90 % of the earlier level shows it was kept.
    EXPECT_GT (p.engine().ampLevel, level * 0.9f);
    EXPECT_EQ (p.engine().currentNote, 60.0f); // glides from the sounding pitch
    EXPECT_EQ (p.engine().targetNote, 67.0f);
    EXPECT_FLOAT_EQ (p.engine().velocityGain, velocityGainFor (64));
}

// Controllers 123 and 120 empty the held list and start the release whatever channel they arrive
// on, including notes held on other channels.
TEST (PLKorvaneAudioProcessor, AllNotesOffAndAllSoundOffReleaseOnAnyChannel)
{
    struct Case { int number; int channel; };
    const Case cases[] = { { 123, 1 }, { 120, 16 }, { 123, 7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "controller " << c.number << " on channel " << c.channel);
        PreparedProcessor p;
        // The second note is held on channel 5 while the controllers come on channels 1, 7 or 16.
        p.render (640, { { 0, noteOn (60, 100) }, { 1, noteOn (64, 100, 5) } });
        p.processBlock (64, { { afterBlock, controller (c.number, 0, c.channel) } });

        EXPECT_TRUE (p.heldNotes().empty());
        EXPECT_EQ (p.engine().ampStage, SynthEngine::AmpStage::release);

        // A later note off finds nothing held and leaves the release running.
        const auto level = p.engine().ampLevel;
        // The note-off for 64 on its own channel finds nothing held, and the falling level shows
        // the release goes on undisturbed.
        p.processBlock (64, { { 0, noteOff (64, 5) } });
        EXPECT_EQ (p.engine().ampStage, SynthEngine::AmpStage::release);
        EXPECT_LT (p.engine().ampLevel, level);
    }
}

// Controller 7 and controller 121 leave the held notes and the envelope untouched.
TEST (PLKorvaneAudioProcessor, OtherControllerLeavesVoiceAlone)
{
    PreparedProcessor p;
    p.processBlock (64, { { 0, noteOn (60, 100) }, { 10, controller (7, 0) }, { 11, controller (121, 0) } });

    EXPECT_EQ (p.heldNotes(), std::vector<int> ({ 60 }));
    EXPECT_EQ (p.engine().ampStage, SynthEngine::AmpStage::attack);
}

// Events sharing a position act in the order they sit in the buffer, and no sample is rendered
// between them.
TEST (PLKorvaneAudioProcessor, EventsAtOnePositionActInBufferOrderWithNoSampleBetween)
{
    {
        PreparedProcessor p;
        // The second note is legato, and with no sample between the two events the pitch has not
        // moved from 60 and the phase is still 0.
        p.processBlock (64, { { afterBlock, noteOn (60, 127) }, { afterBlock, noteOn (64, 20) } });

        EXPECT_EQ (p.heldNotes(), std::vector<int> ({ 60, 64 }));
        EXPECT_EQ (p.engine().velocityGain, velocityGainFor (127)); // second note was legato
        EXPECT_EQ (p.engine().currentNote, 60.0f);
        EXPECT_EQ (p.engine().targetNote, 64.0f);
        EXPECT_EQ (p.engine().phase, 0.0f);
    }
    {
        PreparedProcessor p;
        // The order decides the outcome: off then on leaves 60 held, while on then off leaves
        // nothing.
        p.processBlock (64, { { 20, noteOff (60) }, { 20, noteOn (60, 100) } });
        EXPECT_EQ (p.heldNotes(), std::vector<int> ({ 60 }));
    }
    {
        PreparedProcessor p;
        p.processBlock (64, { { 20, noteOn (60, 100) }, { 20, noteOff (60) } });
        EXPECT_TRUE (p.heldNotes().empty());
    }
}

// The wheel maps to (value - 8192) / 4096 semitones: 0 gives -2, 4096 gives -1, 8192 gives 0, and
// 16383 gives 8191 / 4096 = 1.999755859375, just under +2.
TEST (PLKorvaneAudioProcessor, PitchWheelCoversPlusMinusTwoSemitones)
{
    struct Case { int value; float semitones; };
    const Case cases[] = { { 0, -2.0f }, { 8192, 0.0f }, { 16383, 1.999755859375f }, { 4096, -1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        PreparedProcessor p;
        p.setSteadyTone();
        // The wheel comes before the note on a different channel, so the bend must be applied to a
        // note started later and regardless of channel.
        const auto out = p.render (48000, { { 0, juce::MidiMessage::pitchWheel (2, c.value) }, { 0, noteOn (69, 64) } });

        EXPECT_EQ (p.engine().pitchBend, c.semitones);

        const auto expectedHz = 440.0 * std::pow (2.0, c.semitones / 12.0);
        // The measured pitch of note 69 is 440 Hz shifted by the bend, with a relative tolerance
        // of 2e-5.
        EXPECT_NEAR (zeroCrossingFrequency (out, 48000.0, 4800), expectedHz, expectedHz * 2.0e-5);
    }
}

// Pitch in semitones is note + tune + fine / 100, with note 69 at 440 Hz. For example note 33 with
// tune 12 gives note 45, that is 110 Hz, and note 48 with tune -7 and fine 35 gives 41.35, about
// 89.1 Hz.
TEST (PLKorvaneAudioProcessor, PitchFollowsNoteTuneAndFine)
{
    struct Case { int note; float tune; float fine; };
    const Case cases[] = { { 69, 0.0f, 0.0f }, { 33, 12.0f, 0.0f }, { 48, -7.0f, 35.0f }, { 90, 0.0f, -100.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << " tune " << c.tune << " fine " << c.fine);
        PreparedProcessor p;
        p.setSteadyTone();
        p.setParam ("tune", c.tune);
        p.setParam ("fine", c.fine);
        const auto out = p.render (48000, { { 0, noteOn (c.note, 64) } });

        const auto expectedHz = 440.0 * std::pow (2.0, (c.note + c.tune + c.fine / 100.0 - 69.0) / 12.0);
        EXPECT_NEAR (zeroCrossingFrequency (out, 48000.0, 4800), expectedHz, expectedHz * 5.0e-5);
    }
}

TEST (PLKorvaneAudioProcessor, VelocityAndLevelSetOutputAmplitude)
{
    struct Case { int velocity; float levelDb; };
    const Case cases[] = { { 100, -6.0f }, { 64, 0.0f }, { 1, 0.0f }, { 100, -24.0f }, { 100, 6.0f } };
    constexpr double rate = 48000.0;
    constexpr double noteHz = 220.0;

    // Tone low-pass at 18 kHz and DC blocker at 220 Hz, from their transfer functions.
    const auto omega = std::tan (juce::MathConstants<double>::pi * noteHz / rate)
                       / std::tan (juce::MathConstants<double>::pi * 18000.0 / rate);
    // Gain of the second-order low-pass at 220 Hz, from the prewarped ratio omega of the two
    // frequencies.
    const auto toneGain = 1.0 / std::abs (std::complex<double> (1.0 - omega * omega, omega / std::sqrt (2.0)));
    const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * noteHz / rate);
    // Gain at 220 Hz of the DC blocker (1 - z^-1) / (1 - 0.9995 z^-1), evaluated at z^-1 = e^(-j 2
    // pi 220 / 48000).
    const auto dcGain = std::abs ((1.0 - z1) / (1.0 - 0.9995 * z1));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "velocity " << c.velocity << ", level " << c.levelDb);
        PreparedProcessor p (rate, 256);
        p.setSteadyTone();
        p.setParam ("level", c.levelDb);
        // Velocities up to 100 stay below the knee, so the level is the only gain after the filters.
        const auto out = p.render (24000, { { 0, noteOn (57, c.velocity) } });

        // For example velocity 64 gives 0.25 + 0.75 * 64 / 127, about 0.628, and velocity 1 gives
        // about 0.256.
        const auto voiceGain = 0.25 + 0.75 * c.velocity / 127.0;
        const auto expected = voiceGain * toneGain * dcGain * std::pow (10.0, c.levelDb / 20.0);
        // The peak is read from sample 12000 on, once the note has settled, with a 0.2 %
        // tolerance.
        EXPECT_NEAR (peakFrom (out, 12000), expected, expected * 2.0e-3);
    }
}

// The snapshot for a block is built before its events act, so a mod wheel change shows in the
// modules only from the following block.
TEST (PLKorvaneAudioProcessor, ModWheelBoostsDriveModulesFromTheNextBlock)
{
    PreparedProcessor p;
    p.processBlock (64, { { 10, controller (1, 127, 4) } });

    // Controller 1 acts on any channel; here it arrives on channel 4.
    EXPECT_EQ (p.processor->modWheel, 1.0f);
    EXPECT_FLOAT_EQ (p.engine().params.slots[8].a, 0.33f); // "Tube" knob a at its default 33 %

    p.processBlock (64);
    // At full wheel the Tube knob a rises by 0.35, from 0.33 to 0.68.
    EXPECT_FLOAT_EQ (p.engine().params.slots[8].a, 0.33f + 0.35f);
    EXPECT_FLOAT_EQ (p.engine().params.slots[30].a, 0.5f); // "Phase" is not a drive module

    p.processBlock (64, { { 0, controller (1, 0) } });
    // The wheel returned to 0 in the previous block, so this block's snapshot is back at the
    // unboosted default.
    p.processBlock (64);
    EXPECT_FLOAT_EQ (p.engine().params.slots[8].a, 0.33f);
}

TEST (PLKorvaneAudioProcessor, ModWheelIsTheControllerValueDividedBy127)
{
    // Includes values where multiplying by a rounded 1/127 lands one step off the quotient.
    PreparedProcessor p;

    for (const int v : { 0, 1, 18, 26, 36, 52, 64, 72, 104, 126, 127 })
    {
        SCOPED_TRACE (v);
        // The channel cycles with the value, so the division must hold on every channel.
        p.processBlock (16, { { 3, controller (1, v, 1 + v % 16) } });
        // Exact equality with the quotient rounded once from double.
        EXPECT_EQ (p.processor->modWheel, (float) ((double) v / 127.0));
    }
}

TEST (PLKorvaneAudioProcessor, ModWheelActsEvenWhenLearnedForAParameter)
{
    // Learned mappings leave the MIDI unchanged, so controller 1 still reaches the voice.
    PreparedProcessor p;
    auto& manager = p.processor->midiLearn;
    manager.startLearn();
    p.processBlock (64, { { 0, controller (1, 10) } });
    // The learn manager picks up controller 1 from the block only after its timer callback, and
    // then binds it to the level parameter.
    manager.timerCallback();
    manager.assignPendingTo ("level");

    p.processBlock (64, { { 0, controller (1, 127) } });
    EXPECT_EQ (p.processor->modWheel, 1.0f);
}

// A zero-length block still applies its events and decays the meter once: 0.5 * 0.6 = 0.3.
TEST (PLKorvaneAudioProcessor, ZeroSampleBlockAppliesEventsAndLetsMeterFall)
{
    PreparedProcessor p;
    p.processor->outputPeak = 0.5f;
    const auto buffer = p.processBlock (0, { { 0, noteOn (60, 100) }, { 3, controller (1, 127) } });

    EXPECT_EQ (buffer.getNumSamples(), 0);
    EXPECT_EQ (p.heldNotes(), std::vector<int> ({ 60 }));
    EXPECT_EQ (p.engine().ampStage, SynthEngine::AmpStage::attack);
    EXPECT_EQ (p.processor->modWheel, 1.0f);
    EXPECT_FLOAT_EQ (p.processor->outputPeak.load(), 0.3f);
}
