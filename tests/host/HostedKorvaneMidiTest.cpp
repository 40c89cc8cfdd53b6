// MIDI controllers that a VST3 host turns into parameter changes still reach the hosted plug-in.
#include "HostedKorvane.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using korvane::test::HostedKorvane;

// A VST3 host sends the pitch wheel as a change of the wrapper's controller parameter, which the
// plug-in sees again as a pitch-wheel message at the start of the block: ±2 semitones over the
// wheel's 14-bit range, (value − 8192) / 4096 semitones.
TEST (HostedKorvane, PitchWheelBendsTheNoteByUpToTwoSemitones)
{
    constexpr double rate = 48000.0;

    for (const auto wheel : { 0, 4096, 8192, 16383 })
    {
        SCOPED_TRACE ("wheel " + juce::String (wheel));
        HostedKorvane host (rate, 512);
        ASSERT_TRUE (host.isLoaded());
        ASSERT_TRUE (host.setPlainValue ("sustain", 100.0f));

        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::pitchWheel (1, wheel), 0);
        events.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 64), 100);
        const auto from = (int) rate + 100, length = (int) (rate / 2);
        const auto output = host.render (events, from + length);

        const auto bendSemitones = (wheel - 8192) / 4096.0;
        const auto expectedHz = 440.0 * std::pow (2.0, bendSemitones / 12.0);
        const auto measuredHz = korvane::test::measureFrequency (output.getReadPointer (0, from), length, rate);
        EXPECT_NEAR (1200.0 * std::log2 (measuredHz / expectedHz), 0.0, 0.2);
    }
}

// All-notes-off (controller 123) also travels as a controller parameter; it releases a held note
// (release 200 ms: -80 dB after about 270 ms), after which the output rings out to silence.
TEST (HostedKorvane, AllNotesOffReleasesAHeldNote)
{
    constexpr double rate = 48000.0;
    HostedKorvane host (rate, 512);
    ASSERT_TRUE (host.isLoaded());
    ASSERT_TRUE (host.setPlainValue ("sustain", 100.0f));

    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 64), 0);
    events.addEvent (juce::MidiMessage::allNotesOff (1), (int) (0.5 * rate));
    const auto output = host.render (events, (int) (2.0 * rate));

    const auto window = (int) (0.025 * rate);
    EXPECT_GT (korvane::test::rms (output.getReadPointer (0, (int) (0.4 * rate)), window), 0.3);
    const auto tailStart = (int) (1.5 * rate);
    EXPECT_LT (output.getMagnitude (0, tailStart, output.getNumSamples() - tailStart), 1.0e-6f);
}
