// The state a host stores for the plug-in: its layout, restoring it in a new instance, and bad states.
#include "HostedKorvane.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <utility>

using korvane::test::HostedKorvane;

namespace
{
/** Distorted 13 (program 137: V = 0.5, T = −2) with six parameters then changed through the host. */
void setUpSession (HostedKorvane& host)
{
    host.chooseProgram (137);
    host.setPlainValue ("tune", 7.0f);
    host.setPlainValue ("decay", 777.0f);
    host.setPlainValue ("glide", 250.0f);
    host.setPlainValue ("level", -6.5f);
    host.setPlainValue ("mod20_on", 1.0f);
    host.setPlainValue ("mod20_a", 33.3f);
}

/** What setUpSession leaves: the program's values with the six changes on top; the rest default. */
std::map<juce::String, double> sessionValues()
{
    return { { "tune", 7 },       { "decay", 777 },    { "glide", 250 },    { "level", -6.5 },
             { "mod20_on", 1 },   { "mod20_a", 33.3 }, { "sustain", 10 },   { "tone", 7300 },
             { "mod8_on", 1 },    { "mod8_a", 57.5 },  { "mod8_b", 100 },
             { "mod11_on", 1 },   { "mod11_a", 45 },   { "mod11_b", 80 },
             { "mod18_on", 1 },   { "mod18_a", 35 },   { "mod18_b", 100 } };
}

/** The parameter values of the plug-in's own block, read from its VST3 component directly: the
    host's state call would first hand the plug-in the values the host still holds back. */
std::map<juce::String, double> componentValues (const HostedKorvane& host)
{
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr());
        }

        Steinberg::Vst::IComponent* component = nullptr;
    } finder;

    host.plugin->getExtensions (finder);
    auto* component = finder.component;
    std::map<juce::String, double> values;
    Steinberg::MemoryStream stream;

    if (component == nullptr || component->getState (&stream) != Steinberg::kResultOk)
        return values;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (stream.getData(), (int) stream.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");

    return values;
}

/** The plug-in's own block inside a component state: the header, the text and its zero byte. */
juce::MemoryBlock ownBlockOf (const juce::MemoryBlock& component)
{
    if (component.getSize() < 8)
        return {};

    const auto n = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
    return juce::MemoryBlock (component.getData(), juce::jmin (component.getSize(), 9 + n));
}

/** Every parameter of the plug-in at its default and the first program current, through the host. */
void expectDefaults (const HostedKorvane& host)
{
    EXPECT_EQ (host.plugin->getCurrentProgram(), 0);

    korvane::test::expectValuesOverDefaults (host, {});

    // And in the plug-in itself: what it would store now.
    const auto block = HostedKorvane::componentStateOf (host.hostState());
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("presetIndex", -1), 0);
    ASSERT_NE (xml->getChildByAttribute ("id", "decay"), nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "decay")->getDoubleAttribute ("value"), 500.0);
}
} // namespace

TEST (HostedKorvaneState, FreshInstanceRestoresParametersAndProgram)
{
    juce::MemoryBlock saved;
    juce::MemoryBlock savedComponent;

    {
        HostedKorvane source;
        ASSERT_TRUE (source.isLoaded());
        setUpSession (source);
        saved = source.hostState();
        savedComponent = HostedKorvane::componentStateOf (saved);
    }

    HostedKorvane restored;
    ASSERT_TRUE (restored.isLoaded());
    restored.plugin->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (restored.plugin->getCurrentProgram(), 137);
    const auto expected = sessionValues();

    korvane::test::expectValuesOverDefaults (restored, expected);

    // Saved again, the instance writes the very block it was given.
    const auto again = HostedKorvane::componentStateOf (restored.hostState());
    EXPECT_EQ (ownBlockOf (again), ownBlockOf (savedComponent));
}

// The host's state is the framework's "VC2!" framing around XML whose "IComponent" element holds
// our own block in base64, followed by the framework's private data.
TEST (HostedKorvaneState, HostStateCarriesOurBlockInsideTheFrameworkEnvelope)
{
    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    host.chooseProgram (25); // "Trap 01": decay 900 ms
    host.setPlainValue ("level", -3.0f);

    const auto state = host.hostState();
    ASSERT_GT (state.getSize(), 8u);
    EXPECT_EQ (std::memcmp (state.getData(), "VC2!", 4), 0);
    const auto envelope = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (envelope, nullptr);
    EXPECT_EQ (envelope->getTagName(), "VST3PluginState");
    ASSERT_NE (envelope->getChildByName ("IComponent"), nullptr);

    const auto component = HostedKorvane::componentStateOf (state);
    ASSERT_GT (component.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (component.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);

    // Magic, count n, n bytes of single-line text, a zero byte; then the framework's trailer.
    const auto n = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    ASSERT_GT (component.getSize(), 9 + n);
    EXPECT_EQ (bytes[8 + n], 0);
    const auto text = juce::String::fromUTF8 (bytes + 8, (int) n);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS "));
    EXPECT_FALSE (text.containsChar ('\n'));
    const juce::String trailerEnd ("JUCEPrivateData");
    ASSERT_GT (component.getSize() - 9 - n, (size_t) trailerEnd.length());
    EXPECT_EQ (std::memcmp (bytes + component.getSize() - (size_t) trailerEnd.length(), trailerEnd.toRawUTF8(), (size_t) trailerEnd.length()), 0);

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getIntAttribute ("presetIndex", -1), 25);
    EXPECT_EQ (xml->getNumChildElements(), 133);
    ASSERT_NE (xml->getChildElement (132), nullptr);
    EXPECT_EQ (xml->getChildElement (132)->getTagName(), "MIDI_MAPPINGS");
    EXPECT_EQ (xml->getChildElement (132)->getNumChildElements(), 0);

    for (const auto& [id, value] : std::map<juce::String, double> { { "decay", 900 }, { "level", -3 }, { "sustain", 0 } })
    {
        SCOPED_TRACE (id);
        auto* param = xml->getChildByAttribute ("id", id);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_DOUBLE_EQ (param->getDoubleAttribute ("value"), value);
    }
}

// States damaged on the way are ignored: the instance stays as it was, here at its defaults, and
// a good state afterwards is still taken.
TEST (HostedKorvaneState, BadHostStateLeavesAFreshInstanceAtItsDefaults)
{
    juce::MemoryBlock saved;

    {
        HostedKorvane source;
        ASSERT_TRUE (source.isLoaded());
        setUpSession (source);
        saved = source.hostState();
    }

    const auto component = HostedKorvane::componentStateOf (saved);
    const auto own = ownBlockOf (component);
    ASSERT_GT (own.getSize(), 100u);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (own.getData()) + 8, (int) own.getSize() - 9);

    auto cut = [] (const juce::MemoryBlock& block, size_t size) { return juce::MemoryBlock (block.getData(), juce::jmin (size, block.getSize())); };
    auto withByte = [] (juce::MemoryBlock block, size_t at, char value) { block[at] = value; return block; };
    auto renamedRoot = [&own]
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
        xml->setTagName ("PARAMS");
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    };
    auto garbage = []
    {
        juce::MemoryBlock block (2000);
        juce::Random random (20261214);
        random.fillBitsRandomly (block.getData(), block.getSize());
        return block;
    };

    // Cut points inside the text: within the root's opening tag, just after it, and in the middle.
    const auto insideRootTag = (size_t) (8 + text.indexOf ("presetIndex") + 5);
    const auto afterRootTag = (size_t) (8 + text.indexOf ("<PARAM ") );

    struct Case { const char* what; bool wholeHostState; juce::MemoryBlock data; };
    const Case cases[] = {
        { "empty host state", true, {} },
        { "host state cut to 8 bytes", true, cut (saved, 8) },
        { "host state cut in half", true, cut (saved, saved.getSize() / 2) },
        { "host state with its magic altered", true, withByte (saved, 3, '?') },
        { "random bytes as host state", true, garbage() },
        { "our block cut to 4 bytes", false, cut (own, 4) },
        { "our block with its magic altered", false, withByte (own, 3, '?') },
        { "our block with a count of 0", false, withByte (withByte (withByte (withByte (own, 4, 0), 5, 0), 6, 0), 7, 0) },
        { "our block with a negative count", false, withByte (own, 7, (char) 0x80) },
        { "our block cut inside the root tag", false, cut (own, insideRootTag) },
        { "our block cut after the root tag", false, cut (own, afterRootTag) },
        { "our block cut in the middle", false, cut (own, own.getSize() / 2) },
        { "our block with another root", false, renamedRoot() },
        { "random bytes as our block", false, garbage() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostedKorvane fresh;
        ASSERT_TRUE (fresh.isLoaded());

        if (c.wholeHostState)
            fresh.plugin->setStateInformation (c.data.getData(), (int) c.data.getSize());
        else
            fresh.restoreComponentState (c.data);

        expectDefaults (fresh);

        fresh.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (fresh.plugin->getCurrentProgram(), 137);
        EXPECT_NEAR (fresh.plainValue ("decay"), 777.0, 1.0e-6);
    }
}

// The parameter tree skips a restored value equal to the current plain value. A switch that the
// host had set to 0.22 (off) must still read exactly 0 after restoring a state that says off.
TEST (HostedKorvaneState, SwitchReadsExactlyOffOrOnAfterARestore)
{
    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    ASSERT_TRUE (host.setPlainValue ("mod5_on", 1.0f));
    const auto saved = host.hostState(); // mod3_on off, mod5_on on

    host.parameter ("mod3_on")->setValueNotifyingHost (0.22f);
    host.parameter ("mod5_on")->setValueNotifyingHost (0.7f);
    host.render ({}, host.blockSize);
    host.plugin->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (host.parameter ("mod3_on")->getValue(), 0.0f);
    EXPECT_EQ (host.parameter ("mod5_on")->getValue(), 1.0f);
}

// What strict validators do: every parameter to a random normalised value, save, other random
// values, restore; each parameter must come back within 0.1 of the canonical value of what was
// saved (the normalised value of the saved plain value, which the plug-in's own text conversion
// gives).
TEST (HostedKorvaneState, RandomValuesComeBackAfterARestoreAsValidatorsCheck)
{
    for (const unsigned seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE ("seed " + juce::String (seed));
        HostedKorvane host;
        ASSERT_TRUE (host.isLoaded());
        std::mt19937 rng (seed);
        auto randomise = [&]
        {
            for (const auto& id : korvane::test::ownParameterIds())
                host.parameter (id)->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));

            host.render ({}, host.blockSize);
        };

        randomise();
        const auto saved = host.hostState();
        std::map<juce::String, float> expected;

        for (const auto& id : korvane::test::ownParameterIds())
            expected[id] = host.parameter (id)->getValueForText (juce::String (host.storedValue (id), 9));

        randomise();
        host.plugin->setStateInformation (saved.getData(), (int) saved.getSize());

        for (const auto& id : korvane::test::ownParameterIds())
        {
            SCOPED_TRACE (id);
            EXPECT_NEAR (host.parameter (id)->getValue(), expected[id], 0.1);
        }
    }
}

// A host reopening a session may choose the session's last program through its program parameter
// first, on its own thread, and restore the state saved with the session right after. The restored
// state must win: the edits made after the program come back, to the plug-in and to the host, once
// blocks have run and both message threads have delivered what they held.
TEST (HostedKorvaneState, StateRestoredRightAfterAProgramChoiceWins)
{
    // Trap 03 (program 27: v = 2, so V = 0 and T = -2), then 19 edits through the host.
    constexpr int program = 27;
    const std::pair<const char*, double> edits[] = {
        { "tune", 7 },      { "fine", -13 },   { "glide", 45.5 },  { "pitch_amt", 30.5 }, { "pitch_time", 75 },
        { "attack", 4.5 },  { "decay", 1234 }, { "sustain", 35 },  { "release", 321 },    { "tone", 4321 },
        { "click", 55.5 },  { "level", -6 },   { "mod3_on", 1 },   { "mod3_a", 22.2 },    { "mod7_on", 1 },
        { "mod7_a", 12.5 }, { "mod8_a", 61 },  { "mod10_b", 42 },  { "mod39_b", 77.7 },
    };

    // What the session holds: the edits over the program's values that they leave alone (Tube in
    // slot 8 with knob b 100, Soft Clip in slot 10 with knob a 20); every other parameter default.
    std::map<juce::String, double> expected { { "mod8_on", 1 }, { "mod8_b", 100 }, { "mod10_on", 1 }, { "mod10_a", 20 } };

    for (const auto& [id, value] : edits)
        expected[id] = value;

    juce::MemoryBlock session;

    {
        HostedKorvane first;
        ASSERT_TRUE (first.isLoaded());
        first.chooseProgram (program);

        for (const auto& [id, value] : edits)
            ASSERT_TRUE (first.setPlainValue (id, (float) value));

        korvane::test::expectValuesOverDefaults (first, expected);
        session = first.hostState();
    }

    HostedKorvane reopened;
    ASSERT_TRUE (reopened.isLoaded());

    juce::AudioProcessorParameter* programParameter = nullptr;

    for (auto* p : reopened.plugin->getParameters())
        if (p->getName (128) == "Program")
            programParameter = p;

    ASSERT_NE (programParameter, nullptr);

    programParameter->setValueNotifyingHost ((float) program / 249.0f);
    reopened.plugin->setStateInformation (session.getData(), (int) session.getSize());

    // A host keeps processing: the first block follows the restore at once.
    reopened.render ({}, reopened.blockSize);

    // Values the plug-in held back from before the restore would have reached the host with that
    // block and come straight back into the plug-in: read its own values directly.
    {
        const auto values = componentValues (reopened);

        for (const auto& [id, value] : edits)
        {
            SCOPED_TRACE (juce::String ("after the first block: ") + id);
            ASSERT_EQ (values.count (id), 1u);
            EXPECT_NEAR (values.at (id), value, 1.0e-4);
        }
    }

    // More blocks, and both message loops deliver whatever they hold: nothing of the program
    // reaches the host late and undoes the restore.
    for (int block = 0; block < 20; ++block)
    {
        reopened.render ({}, reopened.blockSize);
        ASSERT_TRUE (korvane::test::deliverPostedMessages());
    }

    EXPECT_EQ (reopened.storedProgram(), program);
    EXPECT_TRUE (reopened.hostSeesStoredValues());
    korvane::test::expectValuesOverDefaults (reopened, expected);

    for (const auto& [id, value] : edits)
    {
        SCOPED_TRACE (id);
        EXPECT_NEAR (reopened.storedValue (id), value, 1.0e-4);
    }
}
