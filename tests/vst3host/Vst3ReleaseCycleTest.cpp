// A host may release an instance right after any call: one that restores a state or chooses a
// program and then releases at once, many times over, must never find the plug-in still at work
// for it (the fault crashed within 50 to 550 cycles).
#include "Vst3KorvaneSupport.h"

namespace korvane::vst3test
{
namespace
{
/** Whole instance lives per case: thousands in an optimised build, fewer where the sanitizers
    or a debug build make each one many times slower. KORVANE_RELEASE_CYCLES overrides. */
int releaseCycleCount()
{
    if (const auto* text = std::getenv ("KORVANE_RELEASE_CYCLES"))
        return std::max (1, std::atoi (text));

#if KORVANE_SANITIZED || ! defined(NDEBUG)
    return 300;
#else
    return 2000;
#endif
}

/** A state far from the defaults (program 42, let settle in another instance), so restoring it
    changes many values. */
std::vector<char> programStateToRestore()
{
    const auto saver = makeKorvane();
    saver->setValue (saver->programParameter()->id, saver->programValue (42));
    waitUntil ([&] { return presetIndexIn (saver->saveState()) == 42; });
    return saver->saveState();
}

struct ReleaseCycleCase
{
    const char* name;
    /** Prepared and processing (setupProcessing, setActive, setProcessing) before the call. */
    bool activated;
    Vst3TestHost::Release release;
    /** The host's last call before the release. */
    void (*lastCall) (Vst3TestHost& instance, const std::vector<char>& state, int cycle);
};

void restoreTheState (Vst3TestHost& instance, const std::vector<char>& state, int) { instance.restoreState (state); }

void chooseAProgram (Vst3TestHost& instance, const std::vector<char>&, int cycle)
{
    // A different program each time, never the one the instance starts with.
    instance.setValue (instance.programParameter()->id, instance.programValue (1 + cycle % (numFactoryPresets - 1)));
}

using Release = Vst3TestHost::Release;

const ReleaseCycleCase releaseCycleCases[] {
    { "RestoreThenRelease", true, Release::disconnectThenTerminate, restoreTheState },
    { "ProgramThenRelease", true, Release::disconnectThenTerminate, chooseAProgram },
    { "RestoreThenReleaseUnprepared", false, Release::disconnectThenTerminate, restoreTheState },
    { "ProgramThenReleaseUnprepared", false, Release::disconnectThenTerminate, chooseAProgram },
    { "RestoreThenTerminateConnected", true, Release::terminateOnly, restoreTheState },
    { "ProgramThenTerminateConnected", true, Release::terminateOnly, chooseAProgram },
};

void PrintTo (const ReleaseCycleCase& releaseCase, std::ostream* os) { *os << releaseCase.name; }

class Vst3ReleaseCycleTest : public Vst3KorvaneTest, public ::testing::WithParamInterface<ReleaseCycleCase>
{
};

TEST_P (Vst3ReleaseCycleTest, ReleasedAtOnceManyTimesWithoutACrash)
{
    expectCleanRunInChildProcess ([] {
        const auto& releaseCase = GetParam();
        const auto state = programStateToRestore();
        // Another instance stays open through the cycles, as in a session with other tracks: the
        // plug-in's message thread then lives on between instances instead of ending with each.
        const auto neighbour = makeKorvane();
        std::string problems;
        noteUnless (presetIndexIn (state) == 42, problems, "the state to restore did not get program 42");

        for (int cycle = 0; cycle < releaseCycleCount() && problems.empty(); ++cycle)
        {
            const auto instance = makeKorvane (releaseCase.activated);
            instance->release = releaseCase.release;
            noteUnless (instance->isLoaded(), problems, "cycle " + std::to_string (cycle) + ": " + instance->error());

            if (instance->isLoaded())
                releaseCase.lastCall (*instance, state, cycle);

            // Shown only when the child fails: how far it came.
            if (cycle % 100 == 0)
                std::fprintf (stderr, "cycle %d\n", cycle);
        }

        return problems;
    });
}

INSTANTIATE_TEST_SUITE_P (HostCalls, Vst3ReleaseCycleTest, ::testing::ValuesIn (releaseCycleCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace korvane::vst3test
