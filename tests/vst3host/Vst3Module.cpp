// A VST3 plug-in module loaded as a host loads it: the library, its entry and its factory.
#include "Vst3Module.h"

#include <cstring>

namespace korvane::vst3host
{
// Each step that fails leaves its reason in loadError and returns, so isLoaded stays false because
// pluginFactory or hasComponentClass is never set.
Vst3Module::Vst3Module (const std::string& binaryPath) : library (binaryPath)
{
    if (! library.isOpen())
    {
        loadError = "cannot open " + binaryPath + ": " + library.error();
        return;
    }

    if (! library.enterVst3Module())
    {
        loadError = "the module's entry refused";
        return;
    }

    using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*) ();
    const auto getFactory = reinterpret_cast<GetFactory> (library.symbol ("GetPluginFactory"));

    // The assignment runs only when the symbol was found; a null factory leaves pluginFactory
    // null, so the destructor has nothing to release.
    if (getFactory == nullptr || (pluginFactory = getFactory()) == nullptr)
    {
        loadError = "no GetPluginFactory, or it returned nothing";
        return;
    }

    Steinberg::IPluginFactory3* factory3 = nullptr;

    // A successful queryInterface adds a reference, which the release after setHostContext
    // balances; pluginFactory keeps its own.
    if (pluginFactory->queryInterface (Steinberg::IPluginFactory3::iid, reinterpret_cast<void**> (&factory3)) == Steinberg::kResultOk)
    {
        factory3->setHostContext (host.get());
        factory3->release();
    }

    for (Steinberg::int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};

        // Only the first class in this category is taken. Its cid is copied with memcpy because
        // TUID is an array and cannot be assigned.
        if (pluginFactory->getClassInfo (i, &info) == Steinberg::kResultOk
            && std::strcmp (info.category, "Audio Module Class") == 0)
        {
            std::memcpy (componentClassId, info.cid, sizeof (Steinberg::TUID));
            hasComponentClass = true;
            return;
        }
    }

    loadError = "the factory lists no \"Audio Module Class\"";
}

// The factory is released here, before the library member is destroyed.
Vst3Module::~Vst3Module()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();
}
} // namespace korvane::vst3host
