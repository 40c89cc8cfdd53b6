// The host's side of IComponentHandler: records what the plug-in tells the host, and on which thread.
#include "RecordingComponentHandler.h"

namespace korvane::vst3host
{
Steinberg::tresult PLUGIN_API RecordingComponentHandler::beginEdit (Steinberg::Vst::ParamID id)
{
    record (HostCall::Kind::beginEdit, id);
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API RecordingComponentHandler::performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized)
{
    record (HostCall::Kind::performEdit, id, valueNormalized);
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API RecordingComponentHandler::endEdit (Steinberg::Vst::ParamID id)
{
    record (HostCall::Kind::endEdit, id);
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API RecordingComponentHandler::restartComponent (Steinberg::int32 flags)
{
    // A restart has no parameter, so the record holds ID 0 and value 0.0 beside the flags.
    record (HostCall::Kind::restartComponent, 0, 0.0, flags);
    return Steinberg::kResultTrue;
}

std::uint64_t RecordingComponentHandler::nextOrder() const
{
    const std::lock_guard<std::mutex> held (lock);
    // Another thread may record right after the lock is released, so later calls get this order or
    // a higher one.
    return recorded.size() + 1;
}

std::vector<HostCall> RecordingComponentHandler::calls() const
{
    const std::lock_guard<std::mutex> held (lock);
    // Returns a copy, so the caller can inspect the calls without holding the lock.
    return recorded;
}

void RecordingComponentHandler::record (HostCall::Kind kind, Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value, Steinberg::int32 flags)
{
    HostCall call;
    call.kind = kind;
    call.id = id;
    call.value = value;
    call.flags = flags;
    // The calling thread is taken before the lock: the plug-in's thread, whichever it is.
    call.thread = std::this_thread::get_id();
    const std::lock_guard<std::mutex> held (lock);
    // The order is assigned under the same lock as the push_back, so orders run 1, 2, 3 and so on,
    // with no gaps or duplicates.
    call.order = recorded.size() + 1;
    recorded.push_back (call);
}
} // namespace korvane::vst3host
