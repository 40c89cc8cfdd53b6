// A program chosen by a VST3 host (the program parameter set on the controller, from a host
// thread that is not the audio thread) is in effect when the call returns: every value, a state
// saved and a block rendered at once, and what the host does next wins.
#include "Vst3KorvaneSupport.h"

#include <atomic>

namespace korvane::vst3test
{
namespace
{
/** Program 42 is "Trap 18": the Trap category's variant 17, in the fourth group of five (0.75 of
    the category's spread) with the third tuning: decay 900 + 900 × 0.75 = 1575 ms (default 500),
    tune −2 st (default 0), and eight other values off their defaults. */
constexpr int chosenProgram = 42;

enum class HostThread { testThread, secondThread };

void PrintTo (HostThread thread, std::ostream* os) { *os << (thread == HostThread::testThread ? "the test's thread" : "a second thread"); }

class Vst3ProgramChoiceTest : public Vst3KorvaneTest, public ::testing::WithParamInterface<HostThread>
{
protected:
    void SetUp() override
    {
        Vst3KorvaneTest::SetUp();
        instance = makeKorvane();
        ASSERT_TRUE (instance->isLoaded()) << instance->error();
        ASSERT_NE (instance->programParameter(), nullptr);
        ASSERT_EQ (instance->programCount(), numFactoryPresets);
        expected = ranges.programValuesByTitle (chosenProgram);
    }

    /** Sets the program parameter as a host does, on the thread of this case; the thread's id
        and the handler's first record after the call began. */
    void choose (int program)
    {
        const auto id = instance->programParameter()->id;
        const auto value = instance->programValue (program);
        firstCallOfChoice = instance->handler->nextOrder();

        if (GetParam() == HostThread::testThread)
        {
            choosingThread = std::this_thread::get_id();
            instance->setValue (id, value);
        }
        else
        {
            std::thread host ([&] { choosingThread = std::this_thread::get_id(); instance->setValue (id, value); });
            host.join();
        }

        firstCallAfterChoice = instance->handler->nextOrder();
    }

    double tuneAt (double semitones) const { return ranges.normalised ("tune", semitones); }

    KorvaneParameterRanges ranges;
    std::unique_ptr<Vst3TestHost> instance;
    std::map<std::string, double> expected;
    std::thread::id choosingThread;
    std::uint64_t firstCallOfChoice = 0, firstCallAfterChoice = 0;
};

TEST_P (Vst3ProgramChoiceTest, EveryValueHoldsTheProgramWhenTheCallReturns)
{
    EXPECT_EQ (instance->programName (chosenProgram), getFactoryPresetName (chosenProgram).toStdString());
    choose (chosenProgram);
    EXPECT_EQ (joined (parametersDiffering (*instance, expected)), "");
}

TEST_P (Vst3ProgramChoiceTest, AStateSavedAtOnceHoldsTheProgram)
{
    choose (chosenProgram);
    const auto state = instance->saveState();
    EXPECT_EQ (presetIndexIn (state), chosenProgram);
    EXPECT_EQ (plainValueIn (state, "decay"), 1575.0);
    EXPECT_EQ (joined (stateValuesDiffering (ranges, state, expected)), "");
}

TEST_P (Vst3ProgramChoiceTest, TheHostIsToldEveryChangedValueFromWithinTheCall)
{
    // Either at once, with restartComponent (kParamValuesChanged), after which a host reads every
    // value, or value by value with performEdit; from the choosing thread while its call runs.
    std::map<Steinberg::Vst::ParamID, double> changed;
    for (const auto& [title, value] : expected)
        if (const auto* parameter = instance->parameterTitled (title); parameter != nullptr && instance->value (parameter->id) != value)
            changed[parameter->id] = value;

    ASSERT_EQ (changed.size(), 10u); // the program's ten values off their defaults
    choose (chosenProgram);

    bool restarted = false;
    std::map<Steinberg::Vst::ParamID, double> told;
    for (const auto& call : instance->handler->calls())
    {
        if (call.thread != choosingThread || call.order < firstCallOfChoice || call.order >= firstCallAfterChoice)
            continue;

        if (call.kind == HostCall::Kind::restartComponent)
            restarted |= (call.flags & Steinberg::Vst::kParamValuesChanged) != 0;
        else if (call.kind == HostCall::Kind::performEdit)
            told[call.id] = call.value;
    }

    if (restarted)
        return;

    for (const auto& [id, value] : changed)
        EXPECT_EQ (told.count (id) != 0 ? told[id] : -1.0, value) << "parameter " << id << " not told from within the call";
}

TEST_P (Vst3ProgramChoiceTest, AnEditRightAfterTheChoiceSurvives)
{
    const auto tune = instance->parameterTitled ("Tune")->id;
    choose (chosenProgram);
    instance->setValue (tune, tuneAt (12.0));

    EXPECT_TRUE (holdsThroughout (300ms, [&] {
        const auto state = instance->saveState();
        return instance->value (tune) == tuneAt (12.0) && plainValueIn (state, "tune") == 12.0
               && presetIndexIn (state) == chosenProgram && plainValueIn (state, "decay") == 1575.0;
    })) << "tune " << instance->value (tune) << ", in the state " << plainValueIn (instance->saveState(), "tune");
}

TEST_P (Vst3ProgramChoiceTest, ARestoreRightAfterTheChoiceWins)
{
    // A session's state: the default program with the tune at +5 st, saved by another instance.
    const auto saver = makeKorvane();
    saver->setValue (saver->parameterTitled ("Tune")->id, tuneAt (5.0));
    const auto session = saver->saveState();
    ASSERT_EQ (plainValueIn (session, "tune"), 5.0);
    const auto sessionValues = ranges.stateValuesByTitle (session);

    choose (chosenProgram);
    instance->restoreState (session);

    EXPECT_TRUE (holdsThroughout (300ms, [&] {
        const auto state = instance->saveState();
        return parametersDiffering (*instance, sessionValues).empty() && stateValuesDiffering (ranges, state, sessionValues).empty()
               && presetIndexIn (state) == presetIndexIn (session);
    })) << "differing now: " << joined (parametersDiffering (*instance, sessionValues));
}

TEST_P (Vst3ProgramChoiceTest, ABlockRenderedAtOnceSoundsAsTheProgram)
{
    choose (chosenProgram);
    const auto atOnce = instance->renderNote (36, 1.0f, 8192, testBlockSize);

    // The same from an instance that was given time: the program is in force there before the note.
    const auto settled = makeKorvane();
    settled->setValue (settled->programParameter()->id, settled->programValue (chosenProgram));
    ASSERT_TRUE (waitUntil ([&] { return parametersDiffering (*settled, expected).empty()
                                         && presetIndexIn (settled->saveState()) == chosenProgram; }));
    const auto reference = settled->renderNote (36, 1.0f, 8192, testBlockSize);

    ASSERT_EQ (atOnce.size(), reference.size());
    EXPECT_GT (peakOf (reference), 0.1f);
    EXPECT_TRUE (atOnce == reference) << "peaks " << peakOf (atOnce) << " and " << peakOf (reference);
}

// Every program, each in two fresh instances: chosen and played at once, and chosen and played
// once it holds. A program applied late shows in some programs' first block and not in others.
using Vst3EveryProgramTest = Vst3KorvaneTest;

TEST_F (Vst3EveryProgramTest, SoundsAtOnceAsItDoesWhenSettled)
{
    const KorvaneParameterRanges ranges;
    std::vector<int> differing;

    for (int program = 0; program < numFactoryPresets; ++program)
    {
        const auto atOnce = makeKorvane();
        atOnce->setValue (atOnce->programParameter()->id, atOnce->programValue (program));
        const auto played = atOnce->renderNote (36, 1.0f, 4096, testBlockSize);

        const auto expected = ranges.programValuesByTitle (program);
        const auto settled = makeKorvane();
        settled->setValue (settled->programParameter()->id, settled->programValue (program));
        ASSERT_TRUE (waitUntil ([&] { return parametersDiffering (*settled, expected).empty()
                                             && presetIndexIn (settled->saveState()) == program; })) << program;

        if (played != settled->renderNote (36, 1.0f, 4096, testBlockSize))
            differing.push_back (program);
    }

    EXPECT_TRUE (differing.empty()) << differing.size() << " programs sounded otherwise at once, the first " << differing.front();
}

// Hosts choose programs while their audio thread plays: each choice holds at once, and the
// sound stays finite (under ThreadSanitizer this also shows what the two threads share unguarded).
TEST_F (Vst3EveryProgramTest, ChoicesWhileTheAudioThreadPlaysHoldAtOnce)
{
    const KorvaneParameterRanges ranges;
    const auto instance = makeKorvane();
    std::atomic<bool> playing { true }, finite { true };

    std::thread audio ([&] {
        for (int block = 0; playing; ++block)
        {
            EventList events;

            if (block % 32 == 0)
                events.addNoteOn (0, 36, 1.0f);

            instance->process (testBlockSize, &events);
            finite = finite && allFinite (instance->output()[0]);
        }
    });

    for (const auto program : { 3, 42, 77, 150, 249, 42 })
    {
        instance->setValue (instance->programParameter()->id, instance->programValue (program));
        EXPECT_EQ (joined (parametersDiffering (*instance, ranges.programValuesByTitle (program))), "") << "program " << program;
        EXPECT_EQ (presetIndexIn (instance->saveState()), program);
    }

    playing = false;
    audio.join();
    EXPECT_TRUE (finite);
}

INSTANTIATE_TEST_SUITE_P (FromHostThreads, Vst3ProgramChoiceTest,
                          ::testing::Values (HostThread::testThread, HostThread::secondThread),
                          [] (const auto& info) { return info.param == HostThread::testThread ? "TestThread" : "SecondThread"; });
} // namespace
} // namespace korvane::vst3test
