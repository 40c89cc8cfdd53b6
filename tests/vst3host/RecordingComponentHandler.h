// The host's side of IComponentHandler: records what the plug-in tells the host, and on which thread.
#pragma once

#include "RefCounted.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::vst3host
{
/** One call the plug-in made to the host. */
struct HostCall
{
    enum class Kind { beginEdit, performEdit, endEdit, restartComponent };

    Kind kind = Kind::beginEdit;
    Steinberg::Vst::ParamID id = 0;
    Steinberg::Vst::ParamValue value = 0.0;
    Steinberg::int32 flags = 0;
    std::thread::id thread;
    /** Position in the handler's record, counted from 1: calls are ordered by it. */
    std::uint64_t order = 0;
};

/** Keeps every call with its thread, from any thread. A host learns of a plug-in's values only
    through these calls, so the tests judge what a host would know by them. */
class RecordingComponentHandler : public RefCounted<Steinberg::Vst::IComponentHandler>
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answerQuery (iid, obj); }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    /** The order the next call will get: calls at or after it came after this moment. */
    std::uint64_t nextOrder() const;
    std::vector<HostCall> calls() const;

private:
    void record (HostCall::Kind kind, Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value = 0.0, Steinberg::int32 flags = 0);

    mutable std::mutex lock;
    std::vector<HostCall> recorded;
};
} // namespace korvane::vst3host
