// A VST3 plug-in module loaded as a host loads it: the library, its entry and its factory.
#pragma once

#include "HostApplication.h"
#include "SharedLibrary.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <string>

namespace korvane::vst3host
{
/** Opens the module's binary, calls its entry, takes its factory (giving it the host context, as
    IPluginFactory3 asks) and finds the first audio module class ("Audio Module Class"). */
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& binaryPath);
    ~Vst3Module();
    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    /** True when the factory and an audio module class were found. */
    bool isLoaded() const { return pluginFactory != nullptr && hasComponentClass; }
    const std::string& error() const { return loadError; }

    Steinberg::IPluginFactory& factory() const { return *pluginFactory; }
    const Steinberg::TUID& componentClass() const { return componentClassId; }
    HostApplication& hostContext() const { return *host; }

private:
    SharedLibrary library;
    HostOwned<HostApplication> host;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    Steinberg::TUID componentClassId {};
    bool hasComponentClass = false;
    std::string loadError;
};
} // namespace korvane::vst3host
