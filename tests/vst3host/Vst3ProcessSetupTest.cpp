// What hosts announce and call around processing, including what misbehaving hosts do: a
// maximum block size of 0 or less, blocks of 0 samples, process before the instance is active.
// Each is refused or processed safely; never a write past a buffer.
#include "Vst3KorvaneSupport.h"

#include <limits>

namespace korvane::vst3test
{
namespace
{
struct MaxBlockCase
{
    const char* name;
    Steinberg::int32 maxSamplesPerBlock;
};

const MaxBlockCase maxBlockCases[] {
    { "Zero", 0 },
    { "MinusOne", -1 },
    { "MinusBlock", -testBlockSize },
    { "Lowest", std::numeric_limits<Steinberg::int32>::min() },
};

void PrintTo (const MaxBlockCase& maxBlockCase, std::ostream* os) { *os << maxBlockCase.maxSamplesPerBlock; }

class Vst3MaxBlockSizeTest : public Vst3KorvaneTest, public ::testing::WithParamInterface<MaxBlockCase>
{
};

TEST_P (Vst3MaxBlockSizeTest, IsRefusedOrBlocksProcessSafely)
{
    expectCleanRunInChildProcess ([] {
        const auto instance = makeKorvane (false);
        std::string problems;

        if (instance->setupProcessing (testSampleRate, GetParam().maxSamplesPerBlock) != Steinberg::kResultOk)
            return problems; // refused: a host does not go on to process

        instance->activate();
        const auto note = instance->renderNote (36, 1.0f, 4 * testBlockSize, testBlockSize);
        noteUnless (note.size() == 4 * testBlockSize, problems, "a block was refused after the setup was taken");
        noteUnless (allFinite (note), problems, "the output is not finite");
        return problems;
    });
}

INSTANTIATE_TEST_SUITE_P (HostAnnounces, Vst3MaxBlockSizeTest, ::testing::ValuesIn (maxBlockCases),
                          [] (const auto& info) { return std::string (info.param.name); });

struct ProcessCallCase
{
    const char* name;
    bool setUp, activated;
    /** The call; then the test plays a note in 512-sample blocks, which must sound. */
    void (*call) (Vst3TestHost& instance);
};

const ProcessCallCase processCallCases[] {
    { "ZeroSamples", true, true, [] (Vst3TestHost& instance) { instance.process (0); } },
    { "ZeroSamplesWithNote", true, true, [] (Vst3TestHost& instance) {
          EventList events;
          events.addNoteOn (0, 40, 1.0f);
          instance.process (0, &events);
      } },
    { "ParameterFlushWithoutBuffers", true, true, [] (Vst3TestHost& instance) {
          ParameterChanges changes;
          changes.add (instance.parameterTitled ("Level")->id, 0, 0.5);
          instance.process (0, nullptr, &changes, false);
      } },
    // JUCE's client hands a program change in the queue to no one; whatever the plug-in does
    // with it must be safe on the audio thread.
    { "ProgramChangeInTheQueue", true, true, [] (Vst3TestHost& instance) {
          ParameterChanges changes;
          changes.add (instance.programParameter()->id, 0, instance.programValue (42));
          instance.process (testBlockSize, nullptr, &changes);
      } },
    { "BlockBeforeSetActive", true, false, [] (Vst3TestHost& instance) { instance.process (testBlockSize); } },
    { "BlockBeforeSetupProcessing", false, false, [] (Vst3TestHost& instance) { instance.process (testBlockSize); } },
};

void PrintTo (const ProcessCallCase& callCase, std::ostream* os) { *os << callCase.name; }

class Vst3ProcessCallTest : public Vst3KorvaneTest, public ::testing::WithParamInterface<ProcessCallCase>
{
};

TEST_P (Vst3ProcessCallTest, IsSafeAndANoteAfterItSounds)
{
    expectCleanRunInChildProcess ([] {
        const auto& callCase = GetParam();
        const auto instance = makeKorvane (false);

        if (callCase.setUp)
            instance->setupProcessing (testSampleRate, testBlockSize);

        if (callCase.activated)
            instance->activate();

        callCase.call (*instance);

        std::string problems;
        noteUnless (instance->output().empty() || allFinite (instance->output()[0]), problems, "the call's output is not finite");

        if (! callCase.activated)
        {
            instance->setupProcessing (testSampleRate, testBlockSize);
            instance->activate();
        }

        const auto note = instance->renderNote (36, 1.0f, 8 * testBlockSize, testBlockSize);
        noteUnless (allFinite (note), problems, "the note is not finite");
        noteUnless (peakOf (note) > 0.1f, problems, "the note is silent: peak " + std::to_string (peakOf (note)));
        return problems;
    });
}

INSTANTIATE_TEST_SUITE_P (HostCalls, Vst3ProcessCallTest, ::testing::ValuesIn (processCallCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace korvane::vst3test
