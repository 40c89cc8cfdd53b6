// Tests of the processor glue: buses, snapshot, latency, meter, channels, and real-time safety.
#include "ProcessorTestHelpers.h"

#include "AllocationCounter.h"
#include "ModSlotInfo.h"
#include "ParameterLayout.h"

#include <random>

using korvane::SynthEngine;
using namespace korvane::test;

namespace
{
// Switches each module slot on through its on parameter.
void switchAllModulesOn (PreparedProcessor& p)
{
    for (int i = 0; i < korvane::numModSlots; ++i)
        p.setParam (modOnParamId (i), 1.0f);
}

// Returns false on the first NaN or infinity in any channel.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

// Counts only the change notifications that report a latency change, so the latency test can tell
// how often the processor announced it.
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }

    int latencyChanges = 0;
};
} // namespace

// Fresh-processor values before any prepare: no bypass parameter, 132 parameters, a zeroed meter
// and mod wheel, program 0 and no held notes.
TEST (PLKorvaneAudioProcessor, ReportsItsIdentityAndMidiCapabilities)
{
    PLKorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Korvane");
    EXPECT_EQ (processor.getTailLengthSeconds(), 3.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getParameters().size(), 132);
    EXPECT_EQ (processor.outputPeak.load(), 0.0f);
    EXPECT_EQ (processor.modWheel, 0.0f);
    EXPECT_EQ (processor.currentProgram, 0);
    EXPECT_TRUE (processor.heldNotes.isEmpty());

    // The plugin factory must return this processor's class.
    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    EXPECT_NE (dynamic_cast<PLKorvaneAudioProcessor*> (made.get()), nullptr);
}

// No input bus and one stereo output bus; mono and stereo layouts are accepted and every other
// layout, disabled included, is refused.
TEST (PLKorvaneAudioProcessor, HasOneStereoOutputBusAndAcceptsMonoOrStereoOnly)
{
    PLKorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    struct Case { juce::AudioChannelSet set; bool supported; };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set.getDescription());
        // Only an output bus is added, matching the processor's bus shape.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.set);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported);
    }
}

// Percent parameters are divided by 100 (sustain 50 becomes 0.5, mod3_b 12.5 becomes 0.125), while
// times, semitones, cents, frequency and decibels pass through unchanged.
TEST (PLKorvaneAudioProcessor, SnapshotConvertsParametersToEngineUnits)
{
    PreparedProcessor p;
    p.setParam ("sustain", 50.0f);
    p.setParam ("click", 20.0f);
    p.setParam ("decay", 500.0f);
    p.setParam ("tune", -7.0f);
    p.setParam ("fine", 33.0f);
    p.setParam ("glide", 250.0f);
    p.setParam ("pitch_amt", 12.5f);
    p.setParam ("pitch_time", 80.0f);
    p.setParam ("attack", 3.0f);
    p.setParam ("release", 900.0f);
    p.setParam ("tone", 4321.0f);
    p.setParam ("level", -3.5f);
    p.setParam ("mod3_a", 70.0f);
    p.setParam ("mod3_b", 12.5f);

    const auto s = p.processor->buildParamSnapshot();
    EXPECT_FLOAT_EQ (s.sustain, 0.5f);
    EXPECT_FLOAT_EQ (s.click, 0.2f);
    EXPECT_EQ (s.decay, 500.0f);
    EXPECT_EQ (s.tune, -7.0f);
    EXPECT_EQ (s.fine, 33.0f);
    EXPECT_FLOAT_EQ (s.glide, 250.0f);
    EXPECT_FLOAT_EQ (s.pitchAmount, 12.5f);
    EXPECT_FLOAT_EQ (s.pitchTime, 80.0f);
    EXPECT_FLOAT_EQ (s.attack, 3.0f);
    EXPECT_EQ (s.release, 900.0f);
    EXPECT_EQ (s.tone, 4321.0f);
    EXPECT_FLOAT_EQ (s.level, -3.5f);
    EXPECT_FLOAT_EQ (s.slots[3].a, 0.7f);
    EXPECT_FLOAT_EQ (s.slots[3].b, 0.125f);

    // Every module slot is off unless switched on.
    for (int i = 0; i < korvane::numModSlots; ++i)
        EXPECT_FALSE (s.slots[(size_t) i].on) << "slot " << i;
}

// A switch parameter counts as on only when its value is strictly above 0.5, so exactly 0.5 is
// off.
TEST (PLKorvaneAudioProcessor, SwitchIsOnOnlyAboveOneHalf)
{
    struct Case { float raw; bool on; };
    const Case cases[] = { { 0.0f, false }, { 0.5f, false }, { 0.5001f, true }, { 1.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.raw);
        PLKorvaneAudioProcessor processor;
        // The raw value is stored straight into the parameter's atomic, so the snapshot sees it
        // without host notification.
        processor.apvts.getRawParameterValue ("mod12_on")->store (c.raw);
        EXPECT_EQ (processor.buildParamSnapshot().slots[12].on, c.on);
    }
}

TEST (PLKorvaneAudioProcessor, ModWheelBoostsKnobAOfDriveFamilyOnly)
{
    struct Case { int slot; float knobA; float wheel; float expected; };
    const Case cases[] = {
        { 8, 80.0f, 1.0f, 1.0f },     // Tube: 0.8 + 0.35 limited to 1
        { 30, 80.0f, 1.0f, 0.8f },    // Phase: no boost
        { 8, 80.0f, 0.0f, 0.8f },
        { 10, 20.0f, 0.5f, 0.375f },  // Soft Clip
        { 17, 10.0f, 1.0f, 0.45f },   // Downsample, last of the family
        { 18, 40.0f, 1.0f, 0.75f },   // Hard Clip
        { 19, 10.0f, 1.0f, 0.1f },    // Exciter: outside the family
        { 7, 10.0f, 1.0f, 0.1f },     // Octave Sub: outside the family
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "slot " << c.slot << ", wheel " << c.wheel);
        PreparedProcessor p;
        p.setParam (modAParamId (c.slot), c.knobA);
        p.processor->modWheel = c.wheel;
        EXPECT_FLOAT_EQ (p.processor->buildParamSnapshot().slots[(size_t) c.slot].a, c.expected);
    }

    // The drive check is true for kinds 9 through 19 and false everywhere else from -1 to 40.
    for (int kind = -1; kind <= 40; ++kind)
        EXPECT_EQ (PLKorvaneAudioProcessor::isDriveModuleKind (kind), kind >= 9 && kind <= 19) << kind;
}

// The fractional oversampler latency, between 4 and 5 samples, is reported to the host as 4 at
// each tested rate.
TEST (PLKorvaneAudioProcessor, ReportsFourSamplesOfLatencyOnceAtCommonRates)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        PLKorvaneAudioProcessor processor;
        LatencyListener listener;
        processor.addListener (&listener);

        processor.prepareToPlay (rate, 512);
        // Preparing again at the same rate must not announce the latency a second time; the
        // listener sees exactly one change.
        processor.prepareToPlay (rate, 512);

        EXPECT_EQ (processor.getLatencySamples(), 4);
        EXPECT_GE (processor.engine.getOversamplerLatency(), 4.0f);
        EXPECT_LT (processor.engine.getOversamplerLatency(), 5.0f);
        EXPECT_EQ (listener.latencyChanges, 1);
        processor.removeListener (&listener);
    }
}

TEST (PLKorvaneAudioProcessor, ReleaseResourcesForgetsHeldNotes)
{
    PreparedProcessor p;
    p.processBlock (64, { { 0, noteOn (60, 100) }, { 1, noteOn (62, 100) } });
    ASSERT_EQ (p.heldNotes().size(), 2u);

    // Releasing resources forgets all held notes and sends the voice into its release.
    p.processor->releaseResources();
    EXPECT_TRUE (p.heldNotes().empty());
    EXPECT_EQ (p.engine().ampStage, SynthEngine::AmpStage::release);

    p.processBlock (64, { { 0, noteOn (64, 100) } });
    // Preparing again also starts with an empty held list, even after a note in the meantime.
    p.prepare();
    EXPECT_TRUE (p.heldNotes().empty());
}

TEST (PLKorvaneAudioProcessor, MeterFallsBySixTenthsPerSilentBlockAndNeverExceedsOne)
{
    PreparedProcessor p;
    // A 6 dB level with full sustain on a velocity 127 note keeps every sample block above 1.
    p.setParam ("level", 6.0f);
    p.setParam ("sustain", 100.0f);
    p.processBlock (64, { { 0, noteOn (40, 127) } });

    for (int block = 0; block < 20; ++block)
    {
        const auto buffer = p.processBlock (64);
        ASSERT_GT (buffer.getMagnitude (0, 0, 64), 1.0f); // the level lifts the output above 1
        EXPECT_EQ (p.processor->outputPeak.load(), 1.0f);
    }

    PreparedProcessor quiet;
    quiet.processor->outputPeak = 0.8f;
    auto expected = 0.8f;

    for (int block = 0; block < 5; ++block)
    {
        quiet.processBlock (64);
        expected *= 0.6f;
        EXPECT_FLOAT_EQ (quiet.processor->outputPeak.load(), expected) << "block " << block;
    }
}

TEST (PLKorvaneAudioProcessor, MeterHoldsTheBlockPeak)
{
    PreparedProcessor p;
    // While the signal stays below 1 the meter equals the block's peak exactly.
    const auto buffer = p.processBlock (64, { { 0, noteOn (45, 100) } });
    const auto peak = buffer.getMagnitude (0, 0, 64);
    ASSERT_GT (peak, 0.0f);
    EXPECT_EQ (p.processor->outputPeak.load(), peak);
}

// Stereo output writes the same samples to both channels, and a mono layout writes one channel
// equal to the stereo left.
TEST (PLKorvaneAudioProcessor, StereoChannelsCarryTheSameSignalAndMonoWritesOne)
{
    PreparedProcessor stereo (48000.0, 128, 2);
    PreparedProcessor mono (48000.0, 128, 1);
    ASSERT_EQ (mono.processor->getTotalNumOutputChannels(), 1);

    for (int block = 0; block < 10; ++block)
    {
        const std::vector<TimedMessage> events = { { 5, noteOn (48, 90) } };
        const auto s = stereo.processBlock (128, block == 0 ? events : std::vector<TimedMessage> {});
        const auto m = mono.processBlock (128, block == 0 ? events : std::vector<TimedMessage> {});
        ASSERT_EQ (m.getNumChannels(), 1);

        for (int i = 0; i < 128; ++i)
        {
            ASSERT_EQ (s.getSample (1, i), s.getSample (0, i));
            ASSERT_EQ (m.getSample (0, i), s.getSample (0, i));
        }
    }
}

TEST (PLKorvaneAudioProcessor, BlockLongerThanAnnouncedMatchesShorterBlocks)
{
    // Hosts sometimes exceed the block size given to prepareToPlay; the output must not change.
    PreparedProcessor announced (48000.0, 128);
    PreparedProcessor exceeded (48000.0, 128);
    switchAllModulesOn (announced);
    switchAllModulesOn (exceeded);

    const auto expected = announced.render (4 * 128, { { 0, noteOn (40, 100) } });
    // One block of 512 samples after preparing for 128 must match the output of the same note over
    // shorter blocks sample for sample, with every module on.
    const auto big = exceeded.processBlock (4 * 128, { { 0, noteOn (40, 100) } });

    for (int i = 0; i < 4 * 128; ++i)
        ASSERT_EQ (big.getSample (0, i), expected[(size_t) i]) << "sample " << i;
}

// No heap allocation may happen across 20 blocks, with all modules off and on, and MIDI that mixes
// notes, pitch wheel, controllers, a sysex message and all notes off.
TEST (PLKorvaneAudioProcessor, ProcessBlockDoesNotAllocate)
{
    for (const auto allOn : { false, true })
    {
        SCOPED_TRACE (allOn ? "all modules on" : "all modules off");
        PreparedProcessor p (48000.0, 256);

        if (allOn)
            switchAllModulesOn (p);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const juce::uint8 sysex[] = { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xf7 };
        midi.addEvent (noteOn (36, 120), 0);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 3);
        midi.addEvent (controller (1, 90), 7);
        midi.addEvent (sysex, (int) sizeof (sysex), 9);
        midi.addEvent (noteOn (43, 60), 100);
        midi.addEvent (noteOff (43), 120);
        midi.addEvent (noteOff (36), 200);
        midi.addEvent (controller (123, 0), 250);

        korvane::test::AllocationCounter counter;

        for (int block = 0; block < 20; ++block)
            p.processor->processBlock (buffer, midi);

        EXPECT_EQ (counter.count(), 0u);
    }
}

// The fixed seed makes every failing round repeatable. Random parameter values and random MIDI
// must never give non-finite output, samples above 2 in magnitude, or a meter outside 0 to 1.
TEST (PLKorvaneAudioProcessor, RandomMidiNeverCrashesOrProducesNaN)
{
    std::mt19937 random (20261214);
    auto uniform = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        PreparedProcessor p (48000.0, 128);

        // Every module on with random knobs, and random voice settings.
        for (auto* parameter : p.processor->getParameters())
            parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));

        if (round % 2 == 0)
            switchAllModulesOn (p);

        for (int block = 0; block < 200; ++block)
        {
            // One block in four has a random length from 0 to 400, covering empty blocks and
            // blocks longer than the announced 128.
            const auto numSamples = uniform (0, 3) == 0 ? uniform (0, 400) : 128;
            juce::AudioBuffer<float> buffer (2, numSamples);
            juce::MidiBuffer midi;

            for (int e = uniform (0, 12); e > 0; --e)
            {
                juce::uint8 bytes[3];
                for (auto& b : bytes)
                    b = (juce::uint8) uniform (0, 255);

                // Mostly channel messages so that notes, bends and controllers do occur.
                if (uniform (0, 1) == 0)
                    bytes[0] = (juce::uint8) (0x80 | (uniform (0, 6) << 4) | uniform (0, 15));

                // Messages of 1 to 3 bytes at positions up to 200 samples outside the block
                // exercise truncated messages and position clamping.
                midi.addEvent (bytes, uniform (1, 3), uniform (-200, numSamples + 200));
            }

            p.processor->processBlock (buffer, midi);
            ASSERT_TRUE (allFinite (buffer)) << "block " << block;
            ASSERT_LE (buffer.getMagnitude (0, numSamples), 2.0f) << "block " << block;
            ASSERT_TRUE (std::isfinite (p.processor->outputPeak.load()));
            ASSERT_LE (p.processor->outputPeak.load(), 1.0f);
        }
    }
}

// Without a prepare there is no latency and the voice still renders audible, finite output.
TEST (PLKorvaneAudioProcessor, RendersBeforePrepareWithoutModulesOrLatency)
{
    // Some hosts process a block before preparing; the voice then plays straight through.
    PLKorvaneAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (60, 100), 0);

    processor.processBlock (buffer, midi);

    EXPECT_TRUE (allFinite (buffer));
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.01f);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (PLKorvaneAudioProcessor, HoldingEveryNoteByteNeverAllocates)
{
    PreparedProcessor p (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer press, release;

    // Note bytes above 127 are not legal MIDI, but a stream can carry them.
    for (int note = 0; note < 256; ++note)
    {
        // The note-off pass walks the note bytes in reverse, 255 down to 0, so notes are removed
        // from both ends of the held list.
        const juce::uint8 on[] = { 0x90, (juce::uint8) note, 100 };
        const juce::uint8 off[] = { 0x80, (juce::uint8) (255 - note), 0 };
        press.addEvent (on, 3, note % 256);
        release.addEvent (off, 3, note % 256);
    }

    korvane::test::AllocationCounter counter;
    // All 256 byte values are held at once, so the held list has room for every note byte without
    // growing.
    p.processor->processBlock (buffer, press);
    const auto held = p.processor->heldNotes.size();
    p.processor->processBlock (buffer, release);
    p.processor->processBlock (buffer, press);
    EXPECT_EQ (counter.count(), 0u);

    EXPECT_EQ (held, 256);
    EXPECT_TRUE (allFinite (buffer));
}
