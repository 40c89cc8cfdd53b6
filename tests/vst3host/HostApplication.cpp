// The host context a plug-in receives in initialize: the host's name, and messages on request.
#include "HostApplication.h"

#include "HostMessage.h"

namespace korvane::vst3host
{
Steinberg::tresult PLUGIN_API HostApplication::getName (Steinberg::Vst::String128 name)
{
    const char16_t hostName[] = u"Korvane VST3 test host";

    for (size_t i = 0; i < sizeof (hostName) / sizeof (hostName[0]); ++i)
        name[i] = (Steinberg::Vst::TChar) hostName[i];

    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API HostApplication::createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj)
{
    using Steinberg::FUnknownPrivate::iidEqual;
    *obj = nullptr;

    // The class asked for and the interface wanted are the same for these two.
    if (iidEqual (cid, Steinberg::Vst::IMessage::iid) && iidEqual (iid, Steinberg::Vst::IMessage::iid))
        *obj = static_cast<Steinberg::Vst::IMessage*> (new HostMessage());
    else if (iidEqual (cid, Steinberg::Vst::IAttributeList::iid) && iidEqual (iid, Steinberg::Vst::IAttributeList::iid))
        *obj = static_cast<Steinberg::Vst::IAttributeList*> (new HostAttributeList());

    return *obj != nullptr ? Steinberg::kResultTrue : Steinberg::kResultFalse;
}
} // namespace korvane::vst3host
