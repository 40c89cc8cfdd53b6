// A program that a host chooses on a thread of its own: applied when the call returns, and never
// seen half-applied by the host's other state calls.
#include <gtest/gtest.h>

#include "PLKorvaneAudioProcessor.h"
#include "StateKeys.h"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace
{
/** The "value" of every "PARAM" element of a saved block, by ID; and its "presetIndex" (-1 when
    the block does not read). */
struct SavedValues
{
    int program = -1;
    std::map<juce::String, double> values;
};

SavedValues savedValuesOf (const juce::MemoryBlock& block)
{
    SavedValues saved;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
    {
        saved.program = xml->getIntAttribute (korvane::stateKey::presetIndex, -1);

        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            saved.values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    }

    return saved;
}

juce::MemoryBlock savedBlockOf (PLKorvaneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

// Trap 18 (program 42: v = 17, so V = 0.75 and T = -2): decay 900 + 900 V = 1575, tune -2, the
// Tube in slot 8 with knob a 30 + 25 V = 48.75, shown on the 0.1 % grid as 48.8. Nothing runs
// the message loop here: what holds, holds when the host's call has returned.
TEST (HostProgramChoice, ProgramChosenOnAHostThreadHoldsWhenTheCallReturns)
{
    PLKorvaneAudioProcessor processor;
    processor.apvts.getParameter ("fine")->setValueNotifyingHost (0.9f);

    std::thread host ([&] { processor.setCurrentProgram (42); });
    host.join();

    EXPECT_EQ (processor.getCurrentProgram(), 42);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("decay")->load(), 1575.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("tune")->load(), -2.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("fine")->load(), 0.0f);

    const auto saved = savedValuesOf (savedBlockOf (processor));
    EXPECT_EQ (saved.program, 42);
    EXPECT_EQ (saved.values.at ("decay"), 1575.0);
    EXPECT_EQ (saved.values.at ("tune"), -2.0);
    EXPECT_NEAR (saved.values.at ("mod8_a"), 48.8, 1.0e-4);
}

// One host thread chooses programs while another saves: every saved block holds one program
// whole, the one its "presetIndex" names, never a mix of two. The block each program saves alone
// is the reference.
TEST (HostProgramChoice, SavesOnAnotherHostThreadSeeOnlyWholePrograms)
{
    const std::vector<int> programs { 0, 42, 110, 137, 205, 249 };
    std::map<int, SavedValues> whole;

    {
        PLKorvaneAudioProcessor reference;

        for (const auto p : programs)
        {
            reference.setCurrentProgram (p);
            whole[p] = savedValuesOf (savedBlockOf (reference));
        }
    }

    PLKorvaneAudioProcessor processor;
    std::atomic<bool> stop { false };

    std::thread chooser ([&]
    {
        for (size_t i = 0; ! stop; ++i)
            processor.setCurrentProgram (programs[i % programs.size()]);
    });

    std::vector<SavedValues> saves;

    for (int i = 0; i < 400; ++i)
        saves.push_back (savedValuesOf (savedBlockOf (processor)));

    stop = true;
    chooser.join();

    for (size_t i = 0; i < saves.size(); ++i)
    {
        SCOPED_TRACE ("save " + std::to_string (i) + " names program " + std::to_string (saves[i].program));
        ASSERT_EQ (whole.count (saves[i].program), 1u);
        ASSERT_EQ (saves[i].values, whole[saves[i].program].values);
    }
}

// A restore and a program choice made on two host threads at once: whichever comes last wins
// whole, the state with its program index or the program with its values.
TEST (HostProgramChoice, ARestoreAndAChoiceOnTwoHostThreadsLeaveOneOfThemWhole)
{
    PLKorvaneAudioProcessor source;
    source.setCurrentProgram (205);
    source.apvts.getParameter ("tune")->setValueNotifyingHost (0.75f); // +12 st: no program's
    const auto session = savedBlockOf (source);
    const auto sessionValues = savedValuesOf (session);

    PLKorvaneAudioProcessor chosen;
    chosen.setCurrentProgram (42);
    const auto programValues = savedValuesOf (savedBlockOf (chosen));

    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        PLKorvaneAudioProcessor processor;
        std::thread restorer ([&] { processor.setStateInformation (session.getData(), (int) session.getSize()); });
        std::thread chooser ([&] { processor.setCurrentProgram (42); });
        restorer.join();
        chooser.join();

        const auto after = savedValuesOf (savedBlockOf (processor));
        ASSERT_TRUE ((after.program == 205 && after.values == sessionValues.values)
                     || (after.program == 42 && after.values == programValues.values));
    }
}
