// The host context a plug-in receives in initialize: the host's name, and messages on request.
#pragma once

#include "RefCounted.h"

#include <pluginterfaces/vst/ivsthostapplication.h>

namespace korvane::vst3host
{
/** Names the host "Korvane VST3 test host" and creates messages and attribute lists, which a
    plug-in's component and controller use to find each other when connected through a host. */
class HostApplication : public RefCounted<Steinberg::Vst::IHostApplication>
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answerQuery (iid, obj); }
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
};
} // namespace korvane::vst3host
