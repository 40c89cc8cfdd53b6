// The factory programs as a host sees them: their list, their names, and choosing one through the host.
#include "HostedKorvane.h"
#include "MachineRequirement.h"
#include "SameBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>
#include <utility>
#include <vector>

using korvane::test::HostedKorvane;

namespace
{
struct ProgramCase
{
    int index;
    const char* name;
    std::vector<std::pair<const char*, double>> values; // plain values of the parameters the program names
};

/** Programs worked out from their category's formulas, with V = 0.25·(v div 5) and T from
    (0, −5, −2, 3, 5) at v mod 5; a module adds its switch (1) and both knobs. Values that fall
    half-way between two steps of a parameter's interval are snapped upwards. */
const std::vector<ProgramCase>& programCases()
{
    static const std::vector<ProgramCase> cases {
        { 1, "Essentials 02", { { "tune", -5 }, { "decay", 400 }, { "pitch_amt", 18 }, { "click", 15 },
                                { "mod10_on", 1 }, { "mod10_a", 15 }, { "mod10_b", 100 } } },
        { 24, "Essentials 25", { { "tune", 5 }, { "decay", 1300 }, { "pitch_amt", 30 }, { "click", 40 },
                                 { "mod10_on", 1 }, { "mod10_a", 40 }, { "mod10_b", 100 } } },
        { 49, "Trap 25", { { "tune", 5 }, { "decay", 1800 }, { "release", 450 }, { "pitch_amt", 24 }, { "pitch_time", 100 },
                           { "click", 30 }, { "tone", 6000 },
                           { "mod8_on", 1 }, { "mod8_a", 55 }, { "mod8_b", 100 },
                           { "mod10_on", 1 }, { "mod10_a", 20 }, { "mod10_b", 100 } } },
        { 62, "Punch 13", { { "tune", -2 }, { "decay", 270 }, { "release", 130 }, { "pitch_amt", 33 }, { "pitch_time", 37 },
                            { "click", 57.5 },
                            { "mod10_on", 1 }, { "mod10_a", 32.5 }, { "mod10_b", 100 },
                            { "mod27_on", 1 }, { "mod27_a", 72.5 }, { "mod27_b", 45 } } },
        { 78, "Sub Bass 04", { { "tune", 3 }, { "sustain", 75 }, { "decay", 1200 }, { "release", 350 }, { "pitch_amt", 5 },
                               { "pitch_time", 90 }, { "click", 0 }, { "tone", 3200 },
                               { "mod6_on", 1 }, { "mod6_a", 45 }, { "mod6_b", 40 } } },
        { 110, "Growl 11", { { "tune", 0 }, { "sustain", 72.5 }, { "decay", 950 }, { "glide", 80 }, { "tone", 6400 },
                             { "mod12_on", 1 }, { "mod12_a", 40 }, { "mod12_b", 57.5 },
                             { "mod14_on", 1 }, { "mod14_a", 35 }, { "mod14_b", 45 } } },
        { 137, "Distorted 13", { { "tune", -2 }, { "decay", 1050 }, { "sustain", 10 }, { "tone", 7300 }, { "level", -2 },
                                 { "mod8_on", 1 }, { "mod8_a", 57.5 }, { "mod8_b", 100 },
                                 { "mod11_on", 1 }, { "mod11_a", 45 }, { "mod11_b", 80 },
                                 { "mod18_on", 1 }, { "mod18_a", 35 }, { "mod18_b", 100 } } },
        { 150, "Knock 01", { { "tune", 0 }, { "decay", 350 }, { "pitch_amt", 30 }, { "pitch_time", 22 }, { "click", 30 },
                             { "mod3_on", 1 }, { "mod3_a", 40 }, { "mod3_b", 55 },
                             { "mod10_on", 1 }, { "mod10_a", 30 }, { "mod10_b", 100 },
                             { "mod27_on", 1 }, { "mod27_a", 65 }, { "mod27_b", 50 } } },
        { 199, "Lo-Fi 25", { { "tune", 5 }, { "decay", 1100 }, { "tone", 4400 },
                             { "mod16_on", 1 }, { "mod16_a", 60 }, { "mod16_b", 80 },
                             { "mod17_on", 1 }, { "mod17_a", 45 }, { "mod17_b", 70 },
                             { "mod10_on", 1 }, { "mod10_a", 20 }, { "mod10_b", 100 } } },
        // release 387.5 on a 1 ms grid, and the knobs 36.25 and 28.75 on a 0.1 % grid, go up.
        { 205, "Boom 06", { { "tune", 0 }, { "decay", 1525 }, { "release", 388 }, { "pitch_amt", 29.5 }, { "pitch_time", 152.5 },
                            { "click", 10.5 },
                            { "mod7_on", 1 }, { "mod7_a", 36.3 }, { "mod7_b", 50 },
                            { "mod8_on", 1 }, { "mod8_a", 28.8 }, { "mod8_b", 100 } } },
        // In this category the first knob of slot 4 cycles with v mod 6: 78, 90, then back to 30.
        { 229, "Classic 05", { { "tune", 5 }, { "decay", 500 }, { "pitch_amt", 20 }, { "click", 18 },
                               { "mod4_on", 1 }, { "mod4_a", 78 }, { "mod4_b", 62 },
                               { "mod9_on", 1 }, { "mod9_a", 25 }, { "mod9_b", 100 },
                               { "mod25_on", 1 }, { "mod25_a", 40 }, { "mod25_b", 25 } } },
        { 230, "Classic 06", { { "tune", 0 }, { "decay", 625 }, { "pitch_amt", 20 }, { "click", 21 },
                               { "mod4_on", 1 }, { "mod4_a", 90 }, { "mod4_b", 67 },
                               { "mod9_on", 1 }, { "mod9_a", 30 }, { "mod9_b", 100 },
                               { "mod25_on", 1 }, { "mod25_a", 45 }, { "mod25_b", 25 } } },
        { 231, "Classic 07", { { "tune", -5 }, { "decay", 625 }, { "pitch_amt", 20 }, { "click", 21 },
                               { "mod4_on", 1 }, { "mod4_a", 30 }, { "mod4_b", 67 },
                               { "mod9_on", 1 }, { "mod9_a", 30 }, { "mod9_b", 100 },
                               { "mod25_on", 1 }, { "mod25_a", 45 }, { "mod25_b", 25 } } },
        { 249, "Classic 25", { { "tune", 5 }, { "decay", 1000 }, { "pitch_amt", 20 }, { "click", 30 },
                               { "mod4_on", 1 }, { "mod4_a", 30 }, { "mod4_b", 82 },
                               { "mod9_on", 1 }, { "mod9_a", 45 }, { "mod9_b", 100 },
                               { "mod25_on", 1 }, { "mod25_a", 60 }, { "mod25_b", 25 } } },
    };

    return cases;
}

/** Checks that the named parameters hold the given plain values and every other parameter of the
    plug-in its default, all read back through the host. */
void expectProgramValues (const HostedKorvane& host, const std::vector<std::pair<const char*, double>>& named)
{
    std::map<juce::String, double> expected;

    for (const auto& [id, value] : named)
        expected[id] = value;

    korvane::test::expectValuesOverDefaults (host, expected);
}
} // namespace

TEST (HostedKorvanePrograms, HostSeesTwoHundredFiftyProgramsStartingAtTheFirst)
{
    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());

    EXPECT_EQ (host.plugin->getNumPrograms(), 250);
    EXPECT_EQ (host.plugin->getCurrentProgram(), 0);
}

// Each name is the category, a blank and the variant counted from 1 in two digits; program 0 is
// the one exception.
TEST (HostedKorvanePrograms, NamesProgramsByCategoryAndVariant)
{
    struct Case { int index; const char* name; };
    const Case cases[] = {
        { 0, "Init 808" },      { 1, "Essentials 02" }, { 24, "Essentials 25" },
        { 25, "Trap 01" },      { 49, "Trap 25" },      { 50, "Punch 01" },
        { 62, "Punch 13" },     { 75, "Sub Bass 01" },  { 99, "Sub Bass 25" },
        { 100, "Growl 01" },    { 108, "Growl 09" },    { 125, "Distorted 01" },
        { 149, "Distorted 25" }, { 150, "Knock 01" },   { 174, "Knock 25" },
        { 175, "Lo-Fi 01" },    { 199, "Lo-Fi 25" },    { 200, "Boom 01" },
        { 205, "Boom 06" },     { 224, "Boom 25" },     { 225, "Classic 01" },
        { 240, "Classic 16" },  { 249, "Classic 25" },
    };

    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (host.plugin->getProgramName (c.index), c.name);
    }

    for (const auto& c : programCases())
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (host.plugin->getProgramName (c.index), c.name);
    }
}

// Programs are chosen one after another in one instance, so each must also clear what the one
// before it set: every parameter a program does not name is back at its default. The plug-in's
// window is open, as a host shows it: the plug-in then runs on the host's own run loop.
TEST (HostedKorvanePrograms, ChoosingAProgramSetsItsValuesOverTheDefaults)
{
    KORVANE_REQUIRE_OR_SKIP (korvane::test::hasDisplay(), "an X display");

    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    korvane::test::ShownEditor shown (*host.plugin);
    ASSERT_NE (shown.editor, nullptr);

    // Values that no program below names, so that a left-over shows.
    ASSERT_TRUE (host.setPlainValue ("fine", 37.0f));
    ASSERT_TRUE (host.setPlainValue ("attack", 10.0f));
    ASSERT_TRUE (host.setPlainValue ("mod30_on", 1.0f));
    ASSERT_TRUE (host.setPlainValue ("mod39_a", 12.5f));

    for (const auto& c : programCases())
    {
        SCOPED_TRACE (juce::String (c.index) + " " + c.name);
        host.chooseProgram (c.index);

        EXPECT_EQ (host.plugin->getCurrentProgram(), c.index);
        expectProgramValues (host, c.values);
    }
}

TEST (HostedKorvanePrograms, ProgramZeroReturnsEveryParameterToItsDefault)
{
    KORVANE_REQUIRE_OR_SKIP (korvane::test::hasDisplay(), "an X display");

    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    korvane::test::ShownEditor shown (*host.plugin);
    ASSERT_NE (shown.editor, nullptr);

    host.chooseProgram (49);
    ASSERT_TRUE (host.setPlainValue ("sustain", 40.0f));
    ASSERT_TRUE (host.setPlainValue ("mod0_on", 1.0f));
    ASSERT_TRUE (host.setPlainValue ("level", -7.5f));

    host.chooseProgram (0);

    EXPECT_EQ (host.plugin->getCurrentProgram(), 0);
    expectProgramValues (host, {});

    // The defaults in their own units.
    const std::pair<const char*, double> defaults[] = {
        { "tune", 0 },       { "fine", 0 },      { "glide", 0 },      { "pitch_amt", 24 },
        { "pitch_time", 60 }, { "attack", 2 },   { "decay", 500 },    { "sustain", 0 },
        { "release", 200 },  { "tone", 12000 },  { "click", 20 },     { "level", 0 },
        { "mod0_on", 0 },    { "mod8_on", 0 },   { "mod8_a", 33 },    { "mod10_on", 0 },
        { "mod39_a", 94 },
    };

    for (const auto& [id, value] : defaults)
    {
        SCOPED_TRACE (id);
        EXPECT_NEAR (host.plainValue (id), value, 1.0e-6);
    }
}

// Without the plug-in's window (the plug-in's message thread is then not the host's) the values
// reach the plug-in itself: the state the host stores holds the program's values and index.
TEST (HostedKorvanePrograms, ChoosingAProgramWithoutAWindowReachesThePlugin)
{
    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    ASSERT_TRUE (host.setPlainValue ("fine", 37.0f));

    for (const auto& c : programCases())
    {
        SCOPED_TRACE (juce::String (c.index) + " " + c.name);
        host.chooseProgram (c.index);

        const auto block = HostedKorvane::componentStateOf (host.hostState());
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("presetIndex", -1), c.index);

        // "fine" is named by no program here, so it is back at its default.
        EXPECT_EQ (host.storedValue ("fine"), 0.0);

        for (const auto& [id, value] : c.values)
        {
            SCOPED_TRACE (id);
            // The stored text carries the full single-precision value, so allow for its rounding.
            EXPECT_NEAR (host.storedValue (id), value, 1.0e-4);
        }
    }
}

// A host may set its program parameter from any thread; JUCE as a host hands a value set off its
// message thread to the plug-in's controller later, from that thread. The plug-in then applies the
// program and tells the host every value it changed, so the host's view of every parameter follows
// (once, each kept the value it had, "tune" among them).
TEST (HostedKorvanePrograms, ProgramChosenThroughTheProgramParameterOnAnotherThreadReachesTheHost)
{
    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());

    juce::AudioProcessorParameter* program = nullptr;

    for (auto* p : host.plugin->getParameters())
        if (p->getName (128) == "Program")
            program = p;

    ASSERT_NE (program, nullptr);

    // Values that the programs below change, or do not name and so return to their defaults.
    ASSERT_TRUE (host.setPlainValue ("tune", 7.0f));
    ASSERT_TRUE (host.setPlainValue ("fine", 37.0f));
    ASSERT_TRUE (host.setPlainValue ("mod30_on", 1.0f));
    host.parameter ("mod3_on")->setValueNotifyingHost (0.22f);

    for (const auto& c : programCases())
    {
        SCOPED_TRACE (juce::String (c.index) + " " + c.name);
        std::thread chooser ([&] { program->setValueNotifyingHost ((float) c.index / 249.0f); });
        chooser.join();

        // The host passes the choice on asynchronously; give it time, then check them all.
        korvane::test::pumpMessagesUntil ([&]
        {
            host.render ({}, host.blockSize);
            return std::all_of (c.values.begin(), c.values.end(),
                                [&] (const auto& v) { return std::abs (host.plainValue (v.first) - v.second) < 1.0e-6; });
        }, 5000);

        expectProgramValues (host, c.values);
    }
}

// Trap 18 (program 42: v = 17, so V = 0.75 and T = -2): decay 900 + 900 V = 1575, tune -2. The
// host's call returns with the program applied and the host told, from within the call; what the
// host does next at once (save, read, edit) follows the program. The edit then stays while blocks
// run and both message loops deliver what they hold: nothing of the program reaches the host late
// and undoes it.
TEST (HostedKorvanePrograms, ChoiceHoldsForWhateverTheHostDoesRightAfterIt)
{
    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());

    host.chooseProgram (42);

    EXPECT_EQ (host.storedProgram(), 42);
    EXPECT_EQ (host.storedValue ("decay"), 1575.0);
    EXPECT_NEAR (host.plainValue ("decay"), 1575.0, 1.0e-6);
    EXPECT_TRUE (host.hostSeesStoredValues());

    ASSERT_TRUE (host.setPlainValue ("tune", 12.0f));

    for (int block = 0; block < 20; ++block)
    {
        host.render ({}, host.blockSize);
        ASSERT_TRUE (korvane::test::deliverPostedMessages());
    }

    EXPECT_NEAR (host.plainValue ("tune"), 12.0, 1.0e-6);
    EXPECT_EQ (host.storedValue ("tune"), 12.0);
    EXPECT_EQ (host.storedValue ("decay"), 1575.0);
    EXPECT_EQ (host.storedProgram(), 42);
}

// The first block after the choice plays the program: bit for bit what a new instance plays
// after restoring the state saved right after the choice (which holds the program, above), and
// not the default sound.
TEST (HostedKorvanePrograms, BlockRenderedRightAfterAChoicePlaysTheProgram)
{
    HostedKorvane untouched;
    ASSERT_TRUE (untouched.isLoaded());
    const auto defaultSound = untouched.renderNote (40, 110, 0, 3000, 6000);

    for (const int program : { 27, 62, 110, 137, 205, 249 })
    {
        SCOPED_TRACE (program);
        HostedKorvane chooser;
        ASSERT_TRUE (chooser.isLoaded());
        chooser.chooseProgram (program);
        const auto session = chooser.hostState();
        const auto played = chooser.renderNote (40, 110, 0, 3000, 6000);

        HostedKorvane restored;
        ASSERT_TRUE (restored.isLoaded());
        restored.plugin->setStateInformation (session.getData(), (int) session.getSize());
        const auto expected = restored.renderNote (40, 110, 0, 3000, 6000);

        int differing = 0, differingFromDefault = 0;

        for (int i = 0; i < played.getNumSamples(); ++i)
        {
            differing += korvane::test::sameBits (played.getSample (0, i), expected.getSample (0, i)) ? 0 : 1;
            differingFromDefault += korvane::test::sameBits (played.getSample (0, i), defaultSound.getSample (0, i)) ? 0 : 1;
        }

        EXPECT_EQ (differing, 0);
        EXPECT_GT (differingFromDefault, played.getNumSamples() / 2);
    }
}

// A host may release the instance right after any call. The plug-in's message thread keeps
// working for it until then (a restore posts the host a restart, the MIDI learn timer runs), and
// nothing of that may reach the released controller or host. JUCE's host lets go of its
// handler before it terminates, so this mainly shows the release to be clean (and, under
// ThreadSanitizer, free of races); a host that terminates with its handler still set crashed
// before the client's terminate waited for the message thread.
TEST (HostedKorvanePrograms, HostReleasesTheInstanceRightAfterAChoiceOrARestore)
{
    juce::MemoryBlock session;

    {
        HostedKorvane first;
        ASSERT_TRUE (first.isLoaded());
        first.chooseProgram (137);
        ASSERT_TRUE (first.setPlainValue ("tune", 7.0f));
        session = first.hostState();
    }

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        HostedKorvane host;
        ASSERT_TRUE (host.isLoaded());

        if (cycle % 3 != 1)
            host.plugin->setStateInformation (session.getData(), (int) session.getSize());

        if (cycle % 3 != 0)
            host.chooseProgram (cycle % 250);
    }
}
