// IMidiMapping answers for any bus, channel and controller number a host asks about: false, or
// a parameter the controller lists. Validators ask with numbers out of range.
#include "Vst3KorvaneSupport.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <set>

namespace korvane::vst3test
{
namespace
{
struct MidiQueryCase
{
    const char* name;
    Steinberg::int32 bus;
    Steinberg::int16 channel;
    Steinberg::Vst::CtrlNumber controller;
};

// VST3 numbers controllers 0 to 129 (128 and 129 are aftertouch and pitch bend), channels 0 to 15.
const MidiQueryCase midiQueryCases[] {
    { "Controller130OnChannel15", 0, 15, 130 },
    { "Controller130OnChannel0", 0, 0, 130 },
    { "ControllerMinusOne", 0, 0, -1 },
    { "Channel16", 0, 16, 7 },
    { "ChannelMinusOne", 0, -1, 7 },
    { "Bus1", 1, 0, 7 },
    { "BusMinusOne", -1, 0, 7 },
    { "PitchBendOnChannel15", 0, 15, Steinberg::Vst::kPitchBend },
};

void PrintTo (const MidiQueryCase& queryCase, std::ostream* os) { *os << queryCase.name; }

class Vst3MidiMappingTest : public Vst3KorvaneTest, public ::testing::WithParamInterface<MidiQueryCase>
{
};

TEST_P (Vst3MidiMappingTest, AnswersFalseOrAListedParameter)
{
    expectCleanRunInChildProcess ([] {
        const auto& query = GetParam();
        const auto instance = makeKorvane (false);
        std::string problems;

        if (instance->midiMapping == nullptr)
            return problems;

        std::set<Steinberg::Vst::ParamID> listed;

        for (const auto& p : instance->parameters())
            listed.insert (p.id);

        Steinberg::Vst::ParamID id = 0xdeadbeef;
        const auto result = instance->midiMapping->getMidiControllerAssignment (query.bus, query.channel, query.controller, id);
        noteUnless (result != Steinberg::kResultTrue || listed.count (id) == 1, problems,
                    "answered true with parameter " + std::to_string (id) + ", which the controller does not list");
        return problems;
    });
}

INSTANTIATE_TEST_SUITE_P (HostAsks, Vst3MidiMappingTest, ::testing::ValuesIn (midiQueryCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace korvane::vst3test
