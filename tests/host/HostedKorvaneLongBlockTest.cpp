// A host that sends more samples than the maximum block size it announced: the VST3 component,
// driven directly through the SDK interfaces, renders such a block as it renders the same notes
// in blocks of the announced size.
#include "HostedKorvane.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
namespace Vst = Steinberg::Vst;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

/** The note events of one block, as a host hands them to the component. */
struct EventList final : Vst::IEventList
{
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Vst::IEventList::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // Lives on the test's stack; the component never keeps it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }

    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Vst::Event& e) override
    {
        if (index < 0 || (size_t) index >= events.size())
            return Steinberg::kInvalidArgument;

        e = events[(size_t) index];
        return kResultOk;
    }

    Steinberg::tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    std::vector<Vst::Event> events;
};

/** A note on (velocity > 0) or off (velocity 0) at a sample of the whole render. */
struct Note
{
    int sample;
    int pitch;
    float velocity;
};

Vst::Event makeEvent (const Note& note, int offset)
{
    Vst::Event e {};
    e.sampleOffset = offset;

    if (note.velocity > 0.0f)
    {
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn = { 0, (Steinberg::int16) note.pitch, 0.0f, note.velocity, 0, -1 };
    }
    else
    {
        e.type = Vst::Event::kNoteOffEvent;
        e.noteOff = { 0, (Steinberg::int16) note.pitch, 0.0f, -1, 0.0f };
    }

    return e;
}

/** The bundle's shared library, loaded and entered once for the whole test process and never left:
    JUCE's own hosting in the other tests keeps the same module entered, and leaving it would shut
    down the plug-in's message thread under them. */
Steinberg::IPluginFactory* pluginFactory()
{
    static Steinberg::IPluginFactory* factory = []() -> Steinberg::IPluginFactory*
    {
        static juce::DynamicLibrary library;

        if (! library.open (korvane::vst3ModuleBinary (korvane::test::builtBundle()).getFullPathName()))
            return nullptr;

        using ModuleEntry = bool (*) (void*);
        using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*) ();

        // Linux modules want ModuleEntry before anything else; Windows DLLs set up as they load.
        auto* entry = (ModuleEntry) library.getFunction ("ModuleEntry");

        if (entry != nullptr && ! entry (library.getNativeHandle()))
            return nullptr;

        auto* getFactory = (GetFactory) library.getFunction ("GetPluginFactory");
        return getFactory != nullptr ? getFactory() : nullptr;
    }();

    return factory;
}

/** The bundle's component class, created and set up as a host does: stereo output, 48 kHz, 32-bit
    samples and the given maximum block size. */
struct DirectComponent
{
    explicit DirectComponent (int maxBlock)
    {
        auto* factory = pluginFactory();

        if (factory == nullptr)
            return;

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0
                && factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component) == kResultOk)
                break;
        }

        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return;

        component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);

        if (processor == nullptr)
            return;

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, 48000.0 };
        ready = component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk
             && component->activateBus (Vst::kEvent, Vst::kInput, 0, true) == kResultOk
             && processor->setupProcessing (setup) == kResultOk
             && component->setActive (true) == kResultOk;

        if (ready)
            processor->setProcessing (true);
    }

    ~DirectComponent()
    {
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            processor->release();
        }

        if (component != nullptr)
        {
            component->setActive (false);
            component->terminate();
            component->release();
        }
    }

    /** Renders numSamples in blocks of the given lengths (their sum), with the notes at their
        sample positions; returns the two output channels side by side. */
    std::vector<float> render (const std::vector<Note>& notes, const std::vector<int>& blockLengths)
    {
        int total = 0;

        for (auto length : blockLengths)
            total += length;

        std::vector<float> left ((size_t) total), right ((size_t) total);
        int start = 0;

        for (auto length : blockLengths)
        {
            EventList events;

            for (const auto& note : notes)
                if (note.sample >= start && note.sample < start + length)
                    events.events.push_back (makeEvent (note, note.sample - start));

            float* channels[] = { left.data() + start, right.data() + start };
            Vst::AudioBusBuffers output {};
            output.numChannels = 2;
            output.channelBuffers32 = channels;

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = length;
            data.numOutputs = 1;
            data.outputs = &output;
            data.inputEvents = &events;

            EXPECT_EQ (processor->process (data), kResultOk);
            start += length;
        }

        left.insert (left.end(), right.begin(), right.end());
        return left;
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    bool ready = false;
};

double rms (const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;

    for (auto i = from; i < to; ++i)
        sum += (double) samples[i] * samples[i];

    return std::sqrt (sum / (double) (to - from));
}
} // namespace

// 512 announced; the host then sends one sample more, and sixteen times as many. The announced
// blocks are the pieces the over-long one must be cut into, so the output is the same to the bit.
TEST (HostedKorvaneLongBlock, BlockLongerThanAnnouncedRendersAsAnnouncedBlocksDo)
{
    struct Case
    {
        const char* name;
        std::vector<Note> notes;
        std::vector<int> hostBlocks, announcedBlocks;
    };

    const Case cases[] = {
        // A note in the first piece and one on the single sample of the second.
        { "513 samples", { { 0, 45, 0.8f }, { 512, 52, 0.6f } }, { 513 }, { 512, 1 } },
        // Note on, off and on again, in the 1st, 10th and 12th pieces.
        { "8192 samples", { { 100, 45, 0.8f }, { 5000, 45, 0.0f }, { 6000, 40, 1.0f } }, { 8192 },
          std::vector<int> (16, 512) },
        // Blocks of the announced size on either side of an over-long one.
        { "512, 1500, 512 samples", { { 10, 45, 0.8f }, { 1200, 47, 0.7f } }, { 512, 1500, 512 },
          { 512, 512, 512, 476, 512 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DirectComponent longBlocks (512), announcedBlocks (512);
        ASSERT_TRUE (longBlocks.ready);
        ASSERT_TRUE (announcedBlocks.ready);

        const auto rendered = longBlocks.render (c.notes, c.hostBlocks);
        const auto expected = announcedBlocks.render (c.notes, c.announcedBlocks);
        ASSERT_EQ (rendered.size(), expected.size());

        // The notes sound, after the first piece too (the left channel is the first half).
        const auto half = rendered.size() / 2;
        EXPECT_GT (rms (rendered, 0, 512), 0.01);

        if (half >= 1024)
        {
            EXPECT_GT (rms (rendered, 512, half), 0.01);
        }

        size_t differing = 0;

        for (size_t i = 0; i < rendered.size(); ++i)
            if (std::memcmp (&rendered[i], &expected[i], sizeof (float)) != 0)
                ++differing;

        EXPECT_EQ (differing, 0u);
    }
}
