// The saved state block: its bytes, the round trip, and every block that must change nothing.
#include <gtest/gtest.h>

#include "PLKorvaneAudioProcessor.h"
#include "PresetManager.h"

#include <cmath>
#include <random>
#include <thread>

namespace
{
constexpr std::uint32_t magic = 0x21324356; // "VC2!"

juce::MemoryBlock frame (const juce::String& xmlText, int count)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (count);
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock frame (const juce::String& xmlText) { return frame (xmlText, (int) xmlText.getNumBytesAsUTF8()); }

struct SavedStateTest : public ::testing::Test
{
    PLKorvaneAudioProcessor processor;

    float value (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& b) { processor.setStateInformation (b.getData(), (int) b.getSize()); }

    void learn (int cc, int channel, const char* paramId)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 64), 0);
        processor.midiLearn.startLearn();
        processor.midiLearn.processMidi (midi);
        processor.midiLearn.timerCallback();
        processor.midiLearn.assignPendingTo (paramId);
    }

    struct Snapshot
    {
        std::vector<float> values;
        int program;
        int mappings;
        bool operator== (const Snapshot& o) const { return values == o.values && program == o.program && mappings == o.mappings; }
    };

    Snapshot snapshot()
    {
        Snapshot s { {}, processor.getCurrentProgram(), (int) processor.midiLearn.getMappings().size() };
        for (auto* p : processor.getParameters())
            s.values.push_back (p->getValue());
        return s;
    }
};
} // namespace

TEST_F (SavedStateTest, BlockIsMagicCountSingleLineXmlAndZero)
{
    const auto block = save();
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), magic);
    const auto n = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (block.getSize(), 9 + n);
    EXPECT_EQ (bytes[8 + n], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), n);
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS)"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("presetIndex", -99), 0);
    EXPECT_EQ (xml->getNumChildElements(), 133);
    auto* last = xml->getChildElement (132);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getTagName(), "MIDI_MAPPINGS");
    EXPECT_EQ (last->getNumChildElements(), 0);

    EXPECT_EQ (save(), block); // saving twice with nothing changed gives the same bytes
}

TEST_F (SavedStateTest, RoundTripRestoresValuesProgramNameAndMappings)
{
    processor.setCurrentProgram (42); // first: choosing a program resets the parameters
    set ("tune", 5.0f);
    set ("decay", 1234.0f);
    set ("mod33_on", 1.0f);
    processor.apvts.state.setProperty ("presetName", "My Kick", nullptr);
    learn (74, 3, "tone");
    learn (72, 1, "nosuch"); // names no parameter: kept and saved, drives nothing

    const auto saved = save();
    const auto before = snapshot();

    PLKorvaneAudioProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (other.getCurrentProgram(), 42);
    EXPECT_EQ (other.apvts.getRawParameterValue ("decay")->load(), 1234.0f);
    EXPECT_EQ (other.apvts.state.getProperty ("presetName").toString(), "My Kick");
    ASSERT_EQ (other.midiLearn.getMappings().size(), 2u);

    juce::MemoryBlock again;
    other.getStateInformation (again);
    EXPECT_EQ (again, saved);

    // Restoring removes what was learned since the save.
    learn (10, 1, "glide");
    restore (saved);
    EXPECT_EQ (snapshot(), before);
}

TEST_F (SavedStateTest, PresetIndexRules)
{
    struct Case { const char* attribute; int expected; };
    const Case cases[] = { { "", 0 }, { R"(presetIndex="249")", 249 }, { R"(presetIndex="-1")", 7 }, { R"(presetIndex="250")", 7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute);
        processor.setCurrentProgram (7);
        set ("decay", 900.0f);
        set ("tune", 0.0f);
        restore (frame (juce::String ("<PARAMETERS ") + c.attribute + R"(><PARAM id="tune" value="3"/></PARAMETERS>)"));
        EXPECT_EQ (processor.getCurrentProgram(), c.expected);
        EXPECT_EQ (value ("tune"), 3.0f);     // the rest is restored either way
        EXPECT_EQ (value ("decay"), 500.0f);  // no PARAM child: back to the default
    }
}

TEST_F (SavedStateTest, RootIsComparedWithoutCaseButMustBeParameters)
{
    set ("tune", 0.0f);
    restore (frame (R"(<parameters><PARAM id="tune" value="2"/></parameters>)"));
    EXPECT_EQ (value ("tune"), 2.0f);

    restore (frame (R"(<PARAMS><PARAM id="tune" value="9"/></PARAMS>)"));
    EXPECT_EQ (value ("tune"), 2.0f);
}

TEST_F (SavedStateTest, CountLongerThanTheDataUsesWhatIsThere)
{
    const juce::String text (R"(<PARAMETERS><PARAM id="tune" value="-4"/></PARAMETERS>)");
    restore (frame (text, 100000));
    EXPECT_EQ (value ("tune"), -4.0f);

    // A count shorter than the text cuts it: the remaining text is not well-formed XML.
    set ("tune", 1.0f);
    restore (frame (text, 20));
    EXPECT_EQ (value ("tune"), 1.0f);
}

TEST_F (SavedStateTest, RefusedBlocksChangeNothing)
{
    set ("tune", 6.0f);
    processor.setCurrentProgram (12);
    learn (20, 2, "glide");
    const auto good = save();
    const auto before = snapshot();

    const juce::String xml (R"(<PARAMETERS presetIndex="3"><PARAM id="tune" value="-9"/></PARAMETERS>)");
    std::vector<std::pair<const char*, juce::MemoryBlock>> blocks;
    blocks.push_back ({ "eight bytes", juce::MemoryBlock (good.getData(), 8) });
    blocks.push_back ({ "empty", juce::MemoryBlock() });
    auto wrongMagic = frame (xml);
    static_cast<char*> (wrongMagic.getData())[3] = 'X';
    blocks.push_back ({ "wrong magic", wrongMagic });
    blocks.push_back ({ "count zero", frame (xml, 0) });
    blocks.push_back ({ "count negative", frame (xml, -5) });
    blocks.push_back ({ "not xml", frame ("this is not xml <<<") });
    blocks.push_back ({ "wrong root", frame (R"(<SOMETHING presetIndex="3"><PARAM id="tune" value="-9"/></SOMETHING>)") });

    for (const auto& [name, block] : blocks)
    {
        SCOPED_TRACE (name);
        restore (block);
        EXPECT_EQ (snapshot(), before);
    }
}

TEST_F (SavedStateTest, NotANumberValueRestoresTheDefaultAndKeepsTheOutputFinite)
{
    set ("level", -6.0f);
    set ("mod3_on", 1.0f);
    restore (frame (R"(<PARAMETERS><PARAM id="level" value="nan"/><PARAM id="mod3_on" value="-NaN"/>)"
                    R"(<PARAM id="tune" value="7"/></PARAMETERS>)"));

    EXPECT_EQ (value ("level"), 0.0f);   // as if the block had no "level": its default
    EXPECT_EQ (value ("mod3_on"), 0.0f);
    EXPECT_EQ (value ("tune"), 7.0f);    // the rest of the block is restored

    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << "sample " << i;
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f);
}

TEST_F (SavedStateTest, ExtraChildrenAreKeptButHostileNestingIsRefused)
{
    restore (frame (R"(<PARAMETERS><PARAM id="tune" value="4"/><extra a="1"><deeper b="2"/></extra></PARAMETERS>)"));
    EXPECT_EQ (value ("tune"), 4.0f);
    const auto saved = save();
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    EXPECT_TRUE (text.contains (R"(<extra a="1"><deeper b="2"/></extra>)")) << text;

    // Nested deep enough to overflow the stack of the framework's recursive parser.
    const auto before = snapshot();
    juce::MemoryOutputStream deep;
    deep << R"(<PARAMETERS><PARAM id="tune" value="-8"/>)";
    for (int i = 0; i < 200000; ++i)
        deep << "<a>";
    for (int i = 0; i < 200000; ++i)
        deep << "</a>";
    deep << "</PARAMETERS>";
    restore (frame (deep.toString()));
    EXPECT_EQ (snapshot(), before);
}

TEST_F (SavedStateTest, RandomBytesAndEveryTruncationNeverCrashOrHalfApply)
{
    set ("tune", 6.0f);
    learn (20, 2, "glide");
    const auto good = save();

    // Every proper prefix of a valid block either changes nothing or, once the whole XML text is
    // there, restores the same state.
    const auto before = snapshot();
    for (size_t size = 0; size < good.getSize(); ++size)
    {
        restore (juce::MemoryBlock (good.getData(), size));
        ASSERT_EQ (snapshot(), before) << "prefix of " << size << " bytes";
    }

    std::mt19937 rng (1234);
    for (int i = 0; i < 300; ++i)
    {
        juce::MemoryBlock junk ((size_t) (rng() % 512));
        for (size_t k = 0; k < junk.getSize(); ++k)
            junk[k] = (char) rng();
        if (i % 3 == 0 && junk.getSize() >= 8) // valid header, random body
        {
            auto* b = static_cast<unsigned char*> (junk.getData());
            const auto m = magic;
            std::memcpy (b, &m, 4);
        }
        restore (junk);
        ASSERT_EQ (snapshot(), before) << "random block " << i;
    }
}

TEST_F (SavedStateTest, HostThreadStateCallsRaceMessageThreadWriters)
{
    // A host may save or restore from its own thread while the message thread loads presets and
    // learns mappings; every block saved meanwhile must still be a complete, valid state.
    juce::TemporaryFile presetFile (".korvane");
    PresetManager presets (processor);
    presets.savePresetFile (presetFile.getFile());
    const auto seed = save();

    std::atomic<bool> stop { false };
    std::atomic<int> badBlocks { 0 };
    std::thread host ([&]
    {
        for (int i = 0; ! stop; ++i)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            if (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()) == nullptr)
                ++badBlocks;
            if (i % 4 == 0)
                processor.setStateInformation (seed.getData(), (int) seed.getSize());
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        presets.loadPresetFile (presetFile.getFile());
        learn (i % 128, 1 + i % 16, "tune");
        if (i % 10 == 0)
            processor.midiLearn.clearAllMappings();
    }

    stop = true;
    host.join();
    EXPECT_EQ (badBlocks.load(), 0);
}
