// Loads the built VST3 bundle as a host does: identity, parameters, latency and a rendered note.
#include "HostedKorvane.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using korvane::test::HostedKorvane;

namespace
{
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
double gainToDb (double gain) { return 20.0 * std::log10 (gain); }
double centsBetween (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

/** Normalised position of a plain value on a skewed range whose middle lies at centre. */
double normalisedOnCentredRange (double value, double start, double end, double centre)
{
    const auto skew = std::log (0.5) / std::log ((centre - start) / (end - start));
    return std::pow ((value - start) / (end - start), skew);
}
} // namespace

TEST (HostedKorvane, ScanReportsIdentityOfAnInstrument)
{
    const auto description = korvane::test::describeBundle();

    EXPECT_EQ (description.name, "Korvane");
    EXPECT_EQ (description.manufacturerName, "Pellucor");
    EXPECT_EQ (description.version, "1.1.3");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostedKorvane, LoadsAsAnInstanceThatTakesMidi)
{
    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());

    EXPECT_EQ (host.plugin->getName(), "Korvane");
    EXPECT_TRUE (host.plugin->acceptsMidi());
    EXPECT_FALSE (host.plugin->producesMidi());
    EXPECT_EQ (host.plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (host.plugin->getTotalNumOutputChannels(), 2);
    ASSERT_EQ (host.plugin->getBusCount (false), 1);
    EXPECT_EQ (host.plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_DOUBLE_EQ (host.plugin->getTailLengthSeconds(), 3.0);
}

TEST (HostedKorvane, AcceptsMonoOrStereoOutputOnly)
{
    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    // A VST3 host can only ask the plug-in about a layout while it is not processing.
    host.plugin->releaseResources();

    auto outputOnly = [] (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        return layout;
    };

    EXPECT_TRUE (host.plugin->checkBusesLayoutSupported (outputOnly (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (host.plugin->checkBusesLayoutSupported (outputOnly (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (host.plugin->checkBusesLayoutSupported (outputOnly (juce::AudioChannelSet::quadraphonic())));
    EXPECT_FALSE (host.plugin->checkBusesLayoutSupported (outputOnly (juce::AudioChannelSet::create5point1())));

    // Played in mono, the one channel carries the note.
    ASSERT_TRUE (host.plugin->setBusesLayout (outputOnly (juce::AudioChannelSet::mono())));
    host.plugin->prepareToPlay (host.sampleRate, host.blockSize);
    ASSERT_EQ (host.plugin->getTotalNumOutputChannels(), 1);
    const auto output = host.renderNote (69, 64, 0, -1, (int) (0.1 * host.sampleRate));
    ASSERT_EQ (output.getNumChannels(), 1);
    EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.3f);
}

TEST (HostedKorvane, ListsItsOwnParametersInLayoutOrder)
{
    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());

    const auto own = host.ownParameters();
    const auto expected = korvane::test::ownParameterIds();
    ASSERT_EQ (own.size(), 132);
    ASSERT_EQ (expected.size(), 132);

    for (int i = 0; i < own.size(); ++i)
    {
        SCOPED_TRACE ("host index " + juce::String (i) + ", expected " + expected[i]);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (own[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), HostedKorvane::hostIdFor (expected[i]));
        EXPECT_TRUE (own[i]->isAutomatable());
    }

    // Whatever else the host sees comes from the VST3 wrapper, and its bypass is among it.
    const auto all = host.plugin->getParameters();
    int bypassCount = 0;

    for (auto* p : all)
        if (p->getName (128) == "Bypass")
            ++bypassCount;

    EXPECT_EQ (bypassCount, 1);
    EXPECT_GT (all.size(), own.size());
}

TEST (HostedKorvane, NamesParametersWithTheirUnits)
{
    struct Case { const char* id; const char* name; const char* unit; };
    const Case cases[] = {
        { "tune", "Tune", "st" },
        { "pitch_amt", "Pitch Amount", "st" },
        { "pitch_time", "Pitch Time", "ms" },
        { "sustain", "Sustain", "%" },
        { "mod0_on", "1 DC Filter On", "" },
        { "mod10_a", "11 Soft Clip Drive", "%" },
        { "mod39_b", "40 Limiter Gain", "%" },
        { "tone", "Tone", "Hz" },
        { "level", "Level", "dB" },
    };

    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = host.parameter (c.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (128), c.name);
        EXPECT_EQ (p->getLabel(), c.unit);
    }
}

TEST (HostedKorvane, StartsFromDefaultValues)
{
    struct Case { const char* id; double normalised; };
    const Case cases[] = {
        { "tune", 0.5 },                                                      // 0 st of -24..24
        { "pitch_amt", 0.5 },                                                 // 24 st of 0..48
        { "sustain", 0.0 },
        { "click", 0.2 },                                                     // 20 %
        { "level", 0.8 },                                                     // 0 dB of -24..6
        { "pitch_time", 0.5 },                                                // the centre of its skew
        { "decay", normalisedOnCentredRange (500.0, 20.0, 2000.0, 400.0) },
        { "tone", normalisedOnCentredRange (12000.0, 200.0, 18000.0, 2000.0) },
        { "mod0_on", 0.0 },
        { "mod8_a", 0.33 },
        { "mod12_b", 0.6 },
        { "mod39_a", 0.94 },
    };

    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = host.parameter (c.id);
        ASSERT_NE (p, nullptr);
        // Ranges and skews are single precision inside the plug-in.
        EXPECT_NEAR (p->getDefaultValue(), c.normalised, 1.0e-4);
        EXPECT_NEAR (p->getValue(), c.normalised, 1.0e-4);
    }
}

TEST (HostedKorvane, ReportsLatencyOfFourSamplesAtEveryRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        HostedKorvane host (rate, 256);
        ASSERT_TRUE (host.isLoaded());
        EXPECT_EQ (host.plugin->getLatencySamples(), 4);
    }
}

// A held note with full sustain settles, once its pitch sweep has died away, into a sine at the
// note's pitch whose amplitude is the velocity gain 0.25 + 0.75·v/127 times the output level,
// shaped only by the linear stages after the voice (oversampler, tone low-pass, DC blocker).
// Every case stays below the soft knee's 0.9 before the level is applied.
TEST (HostedKorvane, HeldNoteSoundsAtItsPitchAndLevel)
{
    struct Case { double rate; int note; int velocity; float tuneSt; float fineCt; float levelDb; };
    const Case cases[] = {
        { 48000.0, 69, 64, 0.0f, 0.0f, 0.0f },
        { 48000.0, 57, 90, 3.0f, -50.0f, -12.0f },
        { 44100.0, 45, 100, 0.0f, 0.0f, -6.0f },
        { 48000.0, 33, 40, 0.0f, 0.0f, 6.0f },
        { 96000.0, 93, 64, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + juce::String (c.rate) + ", note " + juce::String (c.note) + ", velocity "
                      + juce::String (c.velocity) + ", tune " + juce::String (c.tuneSt) + ", fine "
                      + juce::String (c.fineCt) + ", level " + juce::String (c.levelDb));

        HostedKorvane host (c.rate, 512);
        ASSERT_TRUE (host.isLoaded());
        ASSERT_TRUE (host.setPlainValue ("sustain", 100.0f));
        ASSERT_TRUE (host.setPlainValue ("tune", c.tuneSt));
        ASSERT_TRUE (host.setPlainValue ("fine", c.fineCt));
        ASSERT_TRUE (host.setPlainValue ("level", c.levelDb));

        // The pitch sweep (24 st, 60 ms time constant) is below 2e-6 st after one second.
        const auto onSample = 100;
        const auto from = onSample + (int) c.rate;
        const auto length = (int) (c.rate / 2);
        const auto output = host.renderNote (c.note, c.velocity, onSample, -1, from + length);

        const auto expectedHz = 440.0 * std::pow (2.0, (c.note + c.tuneSt + c.fineCt * 0.01 - 69.0) / 12.0);
        const auto measuredHz = korvane::test::measureFrequency (output.getReadPointer (0, from), length, c.rate);
        // Single-precision phase steps can bias the pitch by at most half an ulp of the phase per
        // sample: below 0.05 cent for the lowest note here.
        EXPECT_NEAR (centsBetween (measuredHz, expectedHz), 0.0, 0.2);

        const auto toneHz = 12000.0, toneDamping = 0.70710677, dcPole = 0.9995;
        const auto expectedAmplitude = (0.25 + 0.75 * c.velocity / 127.0) * dbToGain (c.levelDb)
                                     * korvane::test::oversamplerRoundTripGain (expectedHz, c.rate)
                                     * korvane::test::svfLowPassGain (expectedHz, toneHz, toneDamping, c.rate)
                                     * korvane::test::dcBlockerGain (expectedHz, dcPole, c.rate);
        const auto measuredAmplitude = korvane::test::fitSineAmplitude (output.getReadPointer (0, from), length, expectedHz, c.rate);
        // Every gain on the way is in the expectation; what is left is single-precision rounding
        // (about 1e-6) and the fit's residual, far inside 0.05 dB.
        EXPECT_NEAR (gainToDb (measuredAmplitude / expectedAmplitude), 0.0, 0.05);

        // The stereo output carries the same signal on both channels.
        for (int i = 0; i < output.getNumSamples(); i += 97)
            ASSERT_EQ (output.getSample (0, i), output.getSample (1, i));
    }
}

// With the defaults (sustain 0, decay 500 ms) the envelope falls by 60 dB in each 500 ms after the
// attack, and the voice stops once it is below -80 dB; the output then rings out to silence.
TEST (HostedKorvane, DefaultNoteDecaysSixtyDecibelsPerDecayTimeThenFallsSilent)
{
    constexpr double rate = 48000.0;
    HostedKorvane host (rate, 480);
    ASSERT_TRUE (host.isLoaded());
    // Without the pitch sweep both windows hold the same 440 Hz sine; the click (20 %, 6 ms time
    // constant) stops once its envelope is below 1e-4, 46 ms after the note.
    ASSERT_TRUE (host.setPlainValue ("pitch_amt", 0.0f));

    // The key stays down: with sustain 0 the decay alone ends the note.
    const auto output = host.renderNote (69, 64, 0, -1, (int) (2.5 * rate));

    // 25 ms is exactly 11 periods of 440 Hz; the windows start 50 ms and 550 ms after the note,
    // both after the 2 ms attack and before the level reaches -80 dB (about 670 ms).
    const auto window = (int) (0.025 * rate);
    const auto early = korvane::test::rms (output.getReadPointer (0, (int) (0.05 * rate)), window);
    const auto late = korvane::test::rms (output.getReadPointer (0, (int) (0.55 * rate)), window);
    ASSERT_GT (early, 0.1);
    EXPECT_NEAR (gainToDb (late / early), -60.0, 0.5);

    // After the voice has stopped, the DC blocker (about 2000 samples) and the filters ring out.
    const auto tailStart = (int) (2.0 * rate);
    EXPECT_LT (output.getMagnitude (0, tailStart, output.getNumSamples() - tailStart), 1.0e-6f);
}
