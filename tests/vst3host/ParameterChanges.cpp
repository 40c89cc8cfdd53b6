// The parameter changes a host hands to process(): one queue of points per parameter.
#include "ParameterChanges.h"

namespace korvane::vst3host
{
Steinberg::tresult PLUGIN_API ParamValueQueue::getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value)
{
    // An index out of range leaves sampleOffset and value untouched.
    if (index < 0 || index >= (Steinberg::int32) points.size())
        return Steinberg::kResultFalse;

    sampleOffset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API ParamValueQueue::addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index)
{
    // Points are appended in call order with no sorting by sampleOffset, so callers must add them
    // in sample order. The index returned is the new point's position.
    index = (Steinberg::int32) points.size();
    points.emplace_back (sampleOffset, value);
    return Steinberg::kResultTrue;
}

ParameterChanges::~ParameterChanges()
{
    // Each queue was made with new in addParameterData, holding one reference; this list gives
    // that reference up.
    for (auto* queue : queues)
        queue->release();
}

Steinberg::Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (Steinberg::int32 index)
{
    return index >= 0 && index < (Steinberg::int32) queues.size() ? queues[(size_t) index] : nullptr;
}

Steinberg::Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index)
{
    // A linear search keeps a single queue per parameter ID, so a repeated ID gets its existing
    // queue and index back.
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i]->getParameterId() == id)
        {
            index = (Steinberg::int32) i;
            return queues[i];
        }
    }

    index = (Steinberg::int32) queues.size();
    queues.push_back (new ParamValueQueue (id));
    return queues.back();
}

void ParameterChanges::add (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value)
{
    Steinberg::int32 index = 0;
    // The same index variable serves as the out parameter of both calls, and its final value is
    // not used.
    addParameterData (id, index)->addPoint (sampleOffset, value, index);
}
} // namespace korvane::vst3host
