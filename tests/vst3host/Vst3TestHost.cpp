// One plug-in instance hosted directly on the VST3 interfaces: component and controller created,
// initialised and connected as hosts do, and driven call by call from the test's own threads.
#include "Vst3TestHost.h"

#include "MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace korvane::vst3host
{
namespace
{
using namespace Steinberg;

/** UTF-8 of a VST3 UTF-16 string (titles, program names). */
std::string toUtf8 (const Vst::TChar* text)
{
    // Each UTF-16 unit, or surrogate pair, becomes one code point, which is then written as one to
    // four UTF-8 bytes. A null pointer or an empty string gives an empty result.
    std::string result;

    for (; text != nullptr && *text != 0; ++text)
    {
        // Going through char16_t keeps the unit's 16-bit value as it is, so no sign can spread
        // into the upper bits of the char32_t.
        auto c = (char32_t) (char16_t) *text;

        // A high surrogate followed by a low one joins into one code point, and *++text consumes
        // the low half so the loop's own step moves past it. For D83D DE00 that is 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600. Reading text[1] stays inside the string, because a nonzero
        // unit is at worst followed by the terminator, which fails the test. A surrogate without
        // its partner falls through and is written as a three-byte sequence.
        if (c >= 0xd800 && c < 0xdc00 && text[1] >= 0xdc00 && text[1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + ((char32_t) (char16_t) *++text - 0xdc00);

        // The code point's range picks the length: below 0x80 one byte, below 0x800 two, below
        // 0x10000 three, otherwise four. For example, 0x1F600 comes out as F0 9F 98 80.
        if (c < 0x80)
        {
            result += (char) c;
        }
        else if (c < 0x800)
        {
            result += (char) (0xc0 | (c >> 6));
            result += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            result += (char) (0xe0 | (c >> 12));
            result += (char) (0x80 | ((c >> 6) & 0x3f));
            result += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            result += (char) (0xf0 | (c >> 18));
            result += (char) (0x80 | ((c >> 12) & 0x3f));
            result += (char) (0x80 | ((c >> 6) & 0x3f));
            result += (char) (0x80 | (c & 0x3f));
        }
    }

    return result;
}

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    // Returns nullptr both for a null object and for a refusal. A pointer it does return carries
    // the reference queryInterface added, which the destructor gives back through releaseAndClear.
    void* result = nullptr;

    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;

    return static_cast<Interface*> (result);
}

template <typename Interface>
void releaseAndClear (Interface*& object)
{
    // Clearing the pointer makes a second call on the same member do nothing.
    if (object != nullptr)
        object->release();

    object = nullptr;
}
} // namespace

// Each step needs the one before it, so the first failure sets loadError and returns with the
// later pointers still null. The destructor copes with such a half-built host because it releases
// and terminates only what was obtained or initialised.
Vst3TestHost::Vst3TestHost (Vst3Module& module)
{
    auto& factory = module.factory();
    auto* host = static_cast<Vst::IHostApplication*> (&module.hostContext());
    TUID componentClass;
    std::memcpy (componentClass, module.componentClass(), sizeof (TUID));

    void* created = nullptr;

    if (factory.createInstance (componentClass, Vst::IComponent::iid, &created) != kResultOk || created == nullptr)
    {
        loadError = "the factory did not create the component";
        return;
    }

    component = static_cast<Vst::IComponent*> (created);
    // The result is kept so that the destructor calls terminate only on a component whose
    // initialize succeeded.
    componentInitialised = component->initialize (host) == kResultOk;

    TUID controllerClass {};

    if (! componentInitialised || component->getControllerClassId (controllerClass) != kResultOk)
    {
        loadError = "the component did not initialise or names no controller";
        return;
    }

    // Reset so that a failed createInstance cannot leave the component's pointer here, to be cast
    // to a controller.
    created = nullptr;

    if (factory.createInstance (controllerClass, Vst::IEditController::iid, &created) != kResultOk || created == nullptr)
    {
        loadError = "the factory did not create the controller";
        return;
    }

    controller = static_cast<Vst::IEditController*> (created);
    controllerInitialised = controller->initialize (host) == kResultOk;
    // Each query adds a reference that the destructor releases; a missing interface leaves its
    // pointer null.
    audioProcessor = queryFrom<Vst::IAudioProcessor> (component);
    componentPoint = queryFrom<Vst::IConnectionPoint> (component);
    controllerPoint = queryFrom<Vst::IConnectionPoint> (controller);

    // Both directions, as hosts connect the two halves.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        // connected guards the disconnect in the destructor; it stays false unless both halves
        // offered a connection point.
        connected = true;
    }

    controller->setComponentHandler (handler.get());
    unitInfo = queryFrom<Vst::IUnitInfo> (controller);
    midiMapping = queryFrom<Vst::IMidiMapping> (controller);
    // The list is read once, here. The pointers that parameterTitled and programParameter hand out
    // point into it and stay valid while this host lives.
    listParameters();

    // These failures do not stop construction and leave the pointers set, so isLoaded can still be
    // true; error() reports them.
    if (! controllerInitialised || audioProcessor == nullptr || ! connected)
        loadError = "the controller did not initialise, or the component is no audio processor, or they cannot connect";
}

Vst3TestHost::~Vst3TestHost()
{
    // Release runs in the reverse order of setup: stop processing, deactivate, disconnect, drop
    // the handler, release the queried interfaces, terminate the controller and then the
    // component, and release the objects last.
    if (processing)
        audioProcessor->setProcessing (false);

    if (active)
        component->setActive (false);

    // With Release::terminateOnly the two halves are still connected when terminate runs.
    if (connected && release == Release::disconnectThenTerminate)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }

    // handler is a member destroyed after this body, so the controller is told to forget it first.
    if (controller != nullptr)
        controller->setComponentHandler (nullptr);

    releaseAndClear (midiMapping);
    releaseAndClear (unitInfo);
    releaseAndClear (audioProcessor);

    if (controllerInitialised)
        controller->terminate();

    if (componentInitialised)
        component->terminate();

    releaseAndClear (componentPoint);
    releaseAndClear (controllerPoint);

    releaseAndClear (controller);
    releaseAndClear (component);
}

Steinberg::tresult Vst3TestHost::setupProcessing (double sampleRate, Steinberg::int32 maxSamplesPerBlock)
{
    // The fields follow ProcessSetup's order: mode, sample size, largest block, rate. The rate is
    // also kept in the context that each process call hands over.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxSamplesPerBlock, sampleRate };
    context.sampleRate = sampleRate;
    return audioProcessor->setupProcessing (setup);
}

Steinberg::tresult Vst3TestHost::activate()
{
    // These activate bus 0 of each kind, the first audio output and the first event input; their
    // answers are not checked.
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    component->activateBus (Vst::kEvent, Vst::kInput, 0, true);

    const auto result = component->setActive (true);
    active = result == kResultOk;
    // setProcessing is called even when setActive fails. active and processing record each answer,
    // so the destructor undoes only what took effect.
    processing = audioProcessor->setProcessing (true) == kResultOk;
    return result;
}

Steinberg::tresult Vst3TestHost::process (Steinberg::int32 numSamples, EventList* events, ParameterChanges* changes, bool withOutputs)
{
    // Without outputs busCount is 0, so channels is 0 and the call carries no output bus. With a
    // stereo first output bus and 256 samples, outputChannels becomes two zeroed vectors of 256
    // floats.
    const auto busCount = withOutputs ? component->getBusCount (Vst::kAudio, Vst::kOutput) : 0;
    Vst::BusInfo bus {};
    const auto channels = busCount > 0 && component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, bus) == kResultOk ? bus.channelCount : 0;

    // A negative sample count gives zero-length buffers rather than a negative size.
    outputChannels.assign ((size_t) channels, std::vector<float> ((size_t) std::max (numSamples, 0), 0.0f));
    std::vector<float*> channelPointers;

    for (auto& channel : outputChannels)
        channelPointers.push_back (channel.data());

    Vst::AudioBusBuffers outputBus;
    outputBus.numChannels = channels;
    outputBus.channelBuffers32 = channelPointers.data();

    // Missing changes or events are replaced by empty lists, so the plug-in never sees null there.
    // The output changes are gathered and dropped when the call returns.
    ParameterChanges noChanges, outputChanges;
    EventList noEvents;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numOutputs = channels > 0 ? 1 : 0;
    data.outputs = channels > 0 ? &outputBus : nullptr;
    data.inputParameterChanges = changes != nullptr ? changes : &noChanges;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = events != nullptr ? events : &noEvents;
    data.processContext = &context;

    const auto result = audioProcessor->process (data);
    // Project time advances by the requested count whether or not process succeeded, so the next
    // block starts where this one would end.
    context.projectTimeSamples += std::max (numSamples, 0);
    return result;
}

// The note-on sits at offset 0 of the first block only, and no note-off follows, so the note is
// held. For example, 1000 samples in blocks of 256 make four calls of 256, 256, 256 and 232
// samples. Any failed block, or a block with no output channel, gives an empty result. blockSize
// must be positive, or start never advances.
std::vector<float> Vst3TestHost::renderNote (Steinberg::int16 pitch, float velocity, int numSamples, int blockSize)
{
    std::vector<float> rendered;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        EventList events;

        if (start == 0)
            events.addNoteOn (0, pitch, velocity);

        const auto length = std::min (blockSize, numSamples - start);

        if (process (length, &events) != kResultOk || outputChannels.empty())
            return {};

        // Only the first channel of each block is kept.
        rendered.insert (rendered.end(), outputChannels[0].begin(), outputChannels[0].end());
    }

    return rendered;
}

void Vst3TestHost::listParameters()
{
    allParameters.clear();

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        // Indexes the controller refuses are skipped, so list positions need not match parameter
        // indexes.
        if (controller->getParameterInfo (i, info) == kResultOk)
            allParameters.push_back ({ info.id, toUtf8 (info.title), info.flags, info.stepCount, info.defaultNormalizedValue });
    }
}

std::vector<ParameterInfo> Vst3TestHost::ownParameters() const
{
    std::vector<ParameterInfo> own;

    // rfind with position 0 tests only for a prefix, so a title that merely contains "MIDI CC "
    // later on is kept.
    for (const auto& p : allParameters)
        if ((p.flags & (Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsBypass)) == 0
            && p.title.rfind ("MIDI CC ", 0) != 0)
            own.push_back (p);

    return own;
}

const ParameterInfo* Vst3TestHost::parameterTitled (const std::string& title) const
{
    // When titles repeat, the first match in list order wins.
    for (const auto& p : allParameters)
        if (p.title == title)
            return &p;

    return nullptr;
}

const ParameterInfo* Vst3TestHost::programParameter() const
{
    for (const auto& p : allParameters)
        if ((p.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            return &p;

    return nullptr;
}

Steinberg::int32 Vst3TestHost::programCount() const
{
    Vst::ProgramListInfo list {};

    // Only the first program list counts, and a failed info call counts as no list.
    if (unitInfo == nullptr || unitInfo->getProgramListCount() < 1 || unitInfo->getProgramListInfo (0, list) != kResultOk)
        return 0;

    return list.programCount;
}

std::string Vst3TestHost::programName (Steinberg::int32 index) const
{
    Vst::ProgramListInfo list {};
    Vst::String128 name {};

    // Any refusal gives an empty name.
    if (unitInfo == nullptr || unitInfo->getProgramListInfo (0, list) != kResultOk
        || unitInfo->getProgramName (list.id, index, name) != kResultOk)
        return {};

    return toUtf8 (name);
}

double Vst3TestHost::programValue (Steinberg::int32 index) const
{
    // A program list of n programs is a parameter of n - 1 steps.
    const auto count = programCount();
    // For example, five programs give index 2 the value 2 / 4 = 0.5; with one program or none,
    // every index maps to 0.0.
    return count > 1 ? (double) index / (double) (count - 1) : 0.0;
}

std::vector<char> Vst3TestHost::saveState() const
{
    HostOwned<MemoryStream> stream;

    if (component->getState (stream.get()) != kResultOk)
        return {};

    return stream->data();
}

Steinberg::tresult Vst3TestHost::restoreState (const std::vector<char>& state)
{
    // Each half reads its own stream over the same bytes, so the controller starts at offset 0
    // however far the component read. The controller's answer is ignored; only the component's is
    // returned.
    HostOwned<MemoryStream> componentStream (new MemoryStream (state));
    const auto result = component->setState (componentStream.get());

    HostOwned<MemoryStream> controllerStream (new MemoryStream (state));
    controller->setComponentState (controllerStream.get());
    return result;
}
} // namespace korvane::vst3host
