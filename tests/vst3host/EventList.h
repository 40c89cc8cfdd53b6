// The events (notes) a host hands to process() for one block.
#pragma once

#include "RefCounted.h"

#include <pluginterfaces/vst/ivstevents.h>

#include <vector>

namespace korvane::vst3host
{
/** Events in the order added. Lives on the test's stack; a plug-in only borrows it for the call. */
class EventList : public RefCounted<Steinberg::Vst::IEventList>
{
public:
    EventList() = default;
    ~EventList() override = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answerQuery (iid, obj); }

    Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override;

    /** A note on (velocity 0 to 1) or off on MIDI channel 1 of the first event bus. */
    void addNoteOn (Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity);
    void addNoteOff (Steinberg::int32 sampleOffset, Steinberg::int16 pitch);

private:
    std::vector<Steinberg::Vst::Event> events;
};
} // namespace korvane::vst3host
