// Loads the built Korvane VST3 bundle as a host does, and renders MIDI through it, for the hosted tests.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <VST3BundleFile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>

namespace korvane::test
{
/** The built bundle folder, with the "../.." that the build system leaves in the path resolved:
    the VST3 format recognises a bundle only by its ".vst3" extension. */
inline juce::File builtBundle()
{
    auto path = std::filesystem::path (KORVANE_VST3_BUNDLE).lexically_normal().string();

    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();

    return juce::File (juce::String (path));
}

/** The bundle's plug-in description, as a host's scan finds it (empty name when nothing loads). */
inline juce::PluginDescription describeBundle (const juce::File& bundle = builtBundle())
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, korvane::vst3FileToLoad (bundle).getFullPathName());
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

/** The plug-in's own parameter IDs in the order a host lists them. */
inline juce::StringArray ownParameterIds()
{
    juce::StringArray ids { "tune", "fine", "glide", "pitch_amt", "pitch_time", "attack", "decay", "sustain", "release" };

    for (int slot = 0; slot < 40; ++slot)
        for (auto* suffix : { "_on", "_a", "_b" })
            ids.add ("mod" + juce::String (slot) + suffix);

    ids.addArray ({ "tone", "click", "level" });
    return ids;
}

/** Runs the message loop until done() holds or a generous deadline passes (the plug-in reports
    some things asynchronously: latency, parameter info, values); returns whether it holds. */
template <typename Condition>
bool pumpMessagesUntil (Condition done, int maxMilliseconds = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

/** Delivers every message posted to this thread's loop so far, and for each further round what
    the previous one posted in turn: a marker posted behind them arrives after them. */
inline bool deliverPostedMessages (int rounds = 1)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });

        if (! pumpMessagesUntil ([delivered] { return delivered->load(); }))
            return false;
    }

    return true;
}

/** A hosted instance of the built bundle, prepared for one rate and block size. */
struct HostedKorvane
{
    HostedKorvane (double rate = 48000.0, int block = 512) : sampleRate (rate), blockSize (block)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        const auto description = describeBundle();
        plugin = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

        if (plugin != nullptr)
        {
            plugin->enableAllBuses();
            plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
            plugin->prepareToPlay (sampleRate, blockSize);
            // The latency the plug-in sets while preparing reaches a host through the message loop.
            pumpMessagesUntil ([this] { return plugin->getLatencySamples() != 0; });
        }
    }

    ~HostedKorvane()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool isLoaded() const { return plugin != nullptr; }

    /** True for the parameters that the VST3 wrapper adds around the plug-in's own: its bypass,
        its program parameter and the proxies that carry MIDI controllers into the plug-in. */
    static bool isWrapperParameter (const juce::AudioProcessorParameter& p)
    {
        const auto name = p.getName (128);
        return name == "Bypass" || name == "Program" || name.startsWith ("MIDI CC ");
    }

    /** The plug-in's own parameters in the order the host sees them. */
    juce::Array<juce::AudioProcessorParameter*> ownParameters() const
    {
        juce::Array<juce::AudioProcessorParameter*> own;

        for (auto* p : plugin->getParameters())
            if (! isWrapperParameter (*p))
                own.add (p);

        return own;
    }

    /** The VST3 parameter ID that the JUCE wrapper derives from a parameter ID string (its hash with
        the top bit cleared), written as the hosted parameter reports it. */
    static juce::String hostIdFor (const juce::String& parameterId)
    {
        return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
    }

    /** The hosted parameter of one of the plug-in's parameter IDs, or nullptr. */
    juce::AudioProcessorParameter* parameter (const juce::String& parameterId) const
    {
        const auto hostId = hostIdFor (parameterId);

        for (auto* p : plugin->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == hostId)
                    return p;

        return nullptr;
    }

    /** Sets a parameter to a value in its own units (the plug-in converts the text), as a host's
        generic editor does when a value is typed in. Returns false when there is no such parameter. */
    bool setPlainValue (const juce::String& parameterId, float plainValue)
    {
        auto* p = parameter (parameterId);

        if (p == nullptr)
            return false;

        p->setValueNotifyingHost (p->getValueForText (juce::String (plainValue)));
        return true;
    }

    /** A parameter's current value in its own units, read back through the text the plug-in gives
        the host (a switch shows "On" or "Off" and reads as 1 or 0); NaN when there is no such parameter. */
    double plainValue (const juce::String& parameterId) const
    {
        auto* p = parameter (parameterId);

        if (p == nullptr)
            return std::numeric_limits<double>::quiet_NaN();

        const auto text = p->getText (p->getValue(), 128);
        return text == "On" ? 1.0 : (text == "Off" ? 0.0 : text.getDoubleValue());
    }

    /** A parameter's value as the plug-in itself holds it: the "value" of its "PARAM" element in the
        state the host stores; NaN when the state holds no such element. */
    double storedValue (const juce::String& parameterId) const
    {
        const auto component = componentStateOf (hostState());

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
            if (auto* param = xml->getChildByAttribute ("id", parameterId))
                return param->getDoubleAttribute ("value");

        return std::numeric_limits<double>::quiet_NaN();
    }

    /** Chooses a program as a host does, through its program parameter, and nothing more: the
        plug-in has applied it, and told the host, when the call returns. */
    void chooseProgram (int index) { plugin->setCurrentProgram (index); }

    /** The program index the plug-in itself holds ("presetIndex" of its block); -1 when none. */
    int storedProgram() const
    {
        const auto component = componentStateOf (hostState());

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
            return xml->getIntAttribute ("presetIndex", -1);

        return -1;
    }

    /** True when every parameter reads to the host as the plug-in itself holds it. */
    bool hostSeesStoredValues() const
    {
        const auto component = componentStateOf (hostState());
        const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());

        if (xml == nullptr)
            return false;

        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            auto* p = parameter (param->getStringAttribute ("id"));

            if (p != nullptr && std::abs (p->getValue() - p->getValueForText (param->getStringAttribute ("value"))) > 1.0e-4f)
                return false;
        }

        return true;
    }

    /** Renders numSamples through the plug-in in blocks of blockSize; events carry absolute sample
        positions and reach the block that contains them. */
    juce::AudioBuffer<float> render (const juce::MidiBuffer& events, int numSamples)
    {
        const auto channels = juce::jmax (1, plugin->getTotalNumOutputChannels(), plugin->getTotalNumInputChannels());
        juce::AudioBuffer<float> output (channels, numSamples);
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer blockEvents;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto length = juce::jmin (blockSize, numSamples - start);
            block.setSize (channels, length, false, false, true);
            block.clear();
            blockEvents.clear();
            blockEvents.addEvents (events, start, length, -start);
            plugin->processBlock (block, blockEvents);

            for (int ch = 0; ch < channels; ++ch)
                output.copyFrom (ch, start, block, ch, 0, length);
        }

        return output;
    }

    /** The state a host stores for the instance: the framework's XML "VST3PluginState" holding the
        component's and the controller's state in base64. */
    juce::MemoryBlock hostState() const
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return state;
    }

    /** The component state inside a host state: the plug-in's own block followed by the VST3
        wrapper's private data. Empty when the host state holds none. */
    static juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* child = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (child->getAllSubText());

        return component;
    }

    /** Hands a component state to the plug-in as a host restoring a session does. */
    void restoreComponentState (const juce::MemoryBlock& component)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
        plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }

    /** One note on MIDI channel 1, held from onSample to offSample (no note off when offSample < 0). */
    juce::AudioBuffer<float> renderNote (int note, int velocity, int onSample, int offSample, int numSamples)
    {
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), onSample);

        if (offSample >= 0)
            events.addEvent (juce::MidiMessage::noteOff (1, note), offSample);

        return render (events, numSamples);
    }

    double sampleRate;
    int blockSize;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

/** Checks, through the host, that the parameters named in `expected` hold those plain values and
    every other parameter of the plug-in its default. */
inline void expectValuesOverDefaults (const HostedKorvane& host, const std::map<juce::String, double>& expected)
{
    for (const auto& id : ownParameterIds())
    {
        SCOPED_TRACE (id);
        auto* p = host.parameter (id);
        ASSERT_NE (p, nullptr);

        if (const auto found = expected.find (id); found != expected.end())
            EXPECT_NEAR (host.plainValue (id), found->second, 1.0e-6);
        else
            EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-6);
    }
}

/** True when windows can be put on a desktop (an X display, real or virtual, is there). */
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** The plug-in's editor as a host shows it: created through the host API and placed in a window on
    the desktop, which follows the editor's size. Showing it hands the plug-in the host's run loop, so
    from then on the plug-in reports its own parameter changes to the host as they happen. */
struct ShownEditor
{
    explicit ShownEditor (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessagesUntil ([this] { return window.getPeer() != nullptr && editor->isShowing(); });
        deliverPostedMessages();
    }

    ~ShownEditor()
    {
        // JUCE's host window posts messages that point at itself when the plug-in's window moves
        // or resizes; they must arrive before it goes. Window-system events still on their way
        // and what they post are delivered over a few rounds.
        deliverPostedMessages (3);

        if (editor != nullptr)
            window.removeChildComponent (editor.get());

        editor.reset();
        window.removeFromDesktop();
    }

    /** Lets the window system and the plug-in's own messages catch up until the condition holds. */
    template <typename Condition>
    static bool settleUntil (Condition done)
    {
        const auto held = pumpMessagesUntil (done);
        deliverPostedMessages (2);
        return held && done();
    }

    struct Window : juce::Component
    {
        void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }
    };

    Window window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace korvane::test
