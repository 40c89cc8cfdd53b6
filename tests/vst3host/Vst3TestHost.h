// One plug-in instance hosted directly on the VST3 interfaces: component and controller created,
// initialised and connected as hosts do, and driven call by call from the test's own threads.
#pragma once

#include "EventList.h"
#include "ParameterChanges.h"
#include "RecordingComponentHandler.h"
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <string>
#include <vector>

namespace korvane::vst3host
{
/** A parameter as the controller lists it. */
struct ParameterInfo
{
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    Steinberg::int32 flags = 0;
    Steinberg::int32 stepCount = 0;
    double defaultValue = 0.0;
};

/** The instance lives as long as this object. Creating it runs what a host does before it can
    use a plug-in: create the component, initialise it with the host context, create the
    controller it names and initialise it, connect the two both ways and give the controller the
    recording handler. Destroying it runs the host's release at once: stop processing, deactivate,
    disconnect, terminate the controller and the component, release both. Nothing here waits for
    the plug-in. */
class Vst3TestHost
{
public:
    explicit Vst3TestHost (Vst3Module& module);
    ~Vst3TestHost();
    Vst3TestHost (const Vst3TestHost&) = delete;
    Vst3TestHost& operator= (const Vst3TestHost&) = delete;

    bool isLoaded() const { return component != nullptr && controller != nullptr && audioProcessor != nullptr; }
    const std::string& error() const { return loadError; }

    // Processing ------------------------------------------------------------------------------
    /** setupProcessing in real-time mode with 32-bit samples; the plug-in's answer. */
    Steinberg::tresult setupProcessing (double sampleRate, Steinberg::int32 maxSamplesPerBlock);
    /** Activates the output and note buses, then setActive (true) and setProcessing (true). */
    Steinberg::tresult activate();
    /** One process call of numSamples into fresh output buffers of exactly that size; the
        plug-in's answer. The output is in output(). Without outputs (and 0 samples) it is the
        call hosts make to hand over parameter changes alone. */
    Steinberg::tresult process (Steinberg::int32 numSamples, EventList* events = nullptr, ParameterChanges* changes = nullptr,
                                bool withOutputs = true);
    /** The last block's output channels. */
    const std::vector<std::vector<float>>& output() const { return outputChannels; }
    /** One note started at the first sample and held, rendered in blocks: the first channel. */
    std::vector<float> renderNote (Steinberg::int16 pitch, float velocity, int numSamples, int blockSize);

    // Parameters ------------------------------------------------------------------------------
    const std::vector<ParameterInfo>& parameters() const { return allParameters; }
    /** The plug-in's own parameters: all but the program, the bypass and the "MIDI CC" proxies
        that JUCE's client adds. */
    std::vector<ParameterInfo> ownParameters() const;
    /** The parameter with this title, or nullptr. */
    const ParameterInfo* parameterTitled (const std::string& title) const;
    /** The parameter flagged kIsProgramChange, or nullptr. */
    const ParameterInfo* programParameter() const;
    /** The number of programs in the first program list (IUnitInfo), 0 without one. */
    Steinberg::int32 programCount() const;
    std::string programName (Steinberg::int32 index) const;
    /** The program parameter's normalised value for a program index. */
    double programValue (Steinberg::int32 index) const;

    double value (Steinberg::Vst::ParamID id) const { return controller->getParamNormalized (id); }
    Steinberg::tresult setValue (Steinberg::Vst::ParamID id, double normalised) { return controller->setParamNormalized (id, normalised); }

    // State -----------------------------------------------------------------------------------
    /** The component's state (IComponent::getState); empty when it refuses. */
    std::vector<char> saveState() const;
    /** Restores a state as a host restoring a session does: the component's setState, then the
        controller's setComponentState with the same bytes. The component's answer. */
    Steinberg::tresult restoreState (const std::vector<char>& state);

    // The instance's interfaces, for calls the helpers above do not make.
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* audioProcessor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
    Steinberg::Vst::IMidiMapping* midiMapping = nullptr;
    HostOwned<RecordingComponentHandler> handler;

    /** How the release goes: Steinberg's own hosting disconnects the two halves before it
        terminates them; a host that does not leaves it to terminate (the SDK's base classes
        disconnect a peer that is still connected). */
    enum class Release { disconnectThenTerminate, terminateOnly };
    Release release = Release::disconnectThenTerminate;

private:
    void listParameters();

    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    bool componentInitialised = false, controllerInitialised = false, connected = false;
    bool active = false, processing = false;
    std::vector<ParameterInfo> allParameters;
    Steinberg::Vst::ProcessContext context {};
    std::vector<std::vector<float>> outputChannels;
    std::string loadError;
};
} // namespace korvane::vst3host
