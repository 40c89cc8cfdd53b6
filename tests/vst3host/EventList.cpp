// The events (notes) a host hands to process() for one block.
#include "EventList.h"

namespace korvane::vst3host
{
Steinberg::tresult PLUGIN_API EventList::getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e)
{
    // Negative or past-the-end indices return kResultFalse and leave e untouched.
    if (index < 0 || index >= (Steinberg::int32) events.size())
        return Steinberg::kResultFalse;

    // Copies the stored event into the caller's struct, so the plug-in's later changes to e do not
    // reach the list.
    e = events[(size_t) index];
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API EventList::addEvent (Steinberg::Vst::Event& e)
{
    // Appends as given. Events come back in the order added and are not sorted by sampleOffset.
    events.push_back (e);
    return Steinberg::kResultTrue;
}

void EventList::addNoteOn (Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity)
{
    // Zero-initialised so that fields not set below, such as busIndex and ppqPosition, read as 0.
    Steinberg::Vst::Event e {};
    e.sampleOffset = sampleOffset;
    e.flags = Steinberg::Vst::Event::kIsLive;
    e.type = Steinberg::Vst::Event::kNoteOnEvent;
    e.noteOn.channel = 0;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    // A noteId of -1 means no ID, so a later note off is matched to this note by channel and
    // pitch.
    e.noteOn.noteId = -1;
    events.push_back (e);
}

void EventList::addNoteOff (Steinberg::int32 sampleOffset, Steinberg::int16 pitch)
{
    Steinberg::Vst::Event e {};
    e.sampleOffset = sampleOffset;
    e.flags = Steinberg::Vst::Event::kIsLive;
    e.type = Steinberg::Vst::Event::kNoteOffEvent;
    e.noteOff.channel = 0;
    e.noteOff.pitch = pitch;
    // Every note off made here has release velocity 0.
    e.noteOff.velocity = 0.0f;
    e.noteOff.noteId = -1;
    events.push_back (e);
}
} // namespace korvane::vst3host
