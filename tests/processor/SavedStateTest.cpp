// The saved state block: its bytes, the round trip, and every block that must change nothing.
#include <gtest/gtest.h>

#include "FramedState.h"
#include "HostileXml.h"
#include "PLKorvaneAudioProcessor.h"
#include "ParameterWriter.h"
#include "PresetManager.h"

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using korvane::test::framedState;
using korvane::test::stateMagic;

juce::MemoryBlock frame (const juce::String& xmlText, int count)
{
    return framedState (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8(), count);
}

juce::MemoryBlock frame (const juce::String& xmlText) { return frame (xmlText, (int) xmlText.getNumBytesAsUTF8()); }

juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

/** A random block that the reader must accept: known and unknown IDs on "PARAM" and other
    elements, values in and out of range, between steps, unreadable or not finite, mapping lists
    with odd numbers, references, comments, text and nesting. */
std::string randomValidStateText (std::mt19937& rng)
{
    static const std::vector<std::string> ids { "tune", "decay", "release", "tone", "level", "mod3_on", "mod19_on",
                                                "mod8_a", "attack", "glide", "nosuch", "" };
    static const std::vector<std::string> values { "0", "1", "-5", "387.5", "30.000002", "0.7", "1e39", "nan", "-inf", "inf",
                                                   "12abc", " 7", "1e-50", "100000", "-100000", "abc", "" };
    static const std::vector<std::string> texts { "My Kick", "&amp;&lt;&gt;&quot;&apos;", "&#233;&#x20AC;&#1;",
                                                  "\xc3\xa9\xe2\x82\xac", "a&#10;b\tc", "", "a&#55296;b", "&#xDC00;&#xD800;",
                                                  "\xed\xa0\x80", "\xff\xc0\xaf", "&#0;", "&#x110000;", "\xf0\x9f\xa5\x81" };
    static const std::vector<std::string> tags { "PARAM", "PARAM", "PARAM", "X", "MIDI_MAPPINGS", "extra" };

    auto pick = [&rng] (const std::vector<std::string>& list) { return list[rng() % list.size()]; };
    auto chance = [&rng] (int percent) { return (int) (rng() % 100) < percent; };
    auto number = [&rng] (int from, int to) { return std::to_string (from + (int) (rng() % (unsigned) (to - from + 1))); };

    std::string s = chance (50) ? R"(<?xml version="1.0" encoding="UTF-8"?> )" : "";
    s += "<PARAMETERS";

    if (chance (60))
        s += " presetIndex=\"" + number (-20, 280) + "\"";

    if (chance (40))
        s += " presetName=\"" + pick (texts) + "\"";

    s += ">";

    for (int i = 0, n = (int) (rng() % 12); i < n; ++i)
    {
        const auto tag = pick (tags);
        s += "<" + tag;

        for (const auto* name : { "id", "value", "cc", "other" })
            if (chance (name[0] == 'i' || name[0] == 'v' ? 90 : 15))
                s += std::string (" ") + name + "=\"" + (name[0] == 'i' ? pick (ids) : name[0] == 'o' ? pick (texts) : pick (values)) + "\"";

        if (chance (60))
        {
            s += "/>";
            continue;
        }

        s += ">";
        s += chance (30) ? "<!-- note -->" : "";
        s += chance (30) ? "text &amp; more" : "";

        for (int k = 0, m = (int) (rng() % 3); k < m; ++k)
            s += "<MAP cc=\"" + number (-5, 140) + "\" ch=\"" + number (-2, 20) + "\" param=\"" + pick (ids) + "\"><deeper/></MAP>";

        s += "</" + tag + ">";
    }

    return s + "</PARAMETERS>";
}

/** Damages a text as a fuzzer would: a splice of markup the reader must cope with, a cut, or a
    changed byte. */
std::string mutated (std::string s, std::mt19937& rng)
{
    static const std::vector<std::string> splices {
        "\xc3\xa9", "\xff", "\xf0\x9f", "<?a?>", "<?xml version=\"1.0\"?>", "<!--", "-->", "<a>", "</a>",
        korvane::test::repeated ("<a>", 70), " value=\"1\"", " id=\"tune\"", "&#0;", "&#xD800;", "&", "\"", "<", ">", "/>",
        "</PARAMETERS>", "<![CDATA[x]]>", "<!DOCTYPE r>", "\r\n\t", "\v", " x\xc3\xa9=\"<a><a>\""
    };

    const auto at = rng() % (s.size() + 1);

    switch (rng() % 3)
    {
        case 0:  s.insert (at, splices[rng() % splices.size()]); break;
        case 1:  s.erase (at, rng() % 16); break;
        default: if (at < s.size()) s[at] = (char) rng(); break;
    }

    return s;
}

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

    /** What a fuzzer checks after every input, restored or refused: every parameter finite, inside
        its range and at its canonical normalised value, and the state saving back as loaded
        (save, restore, save: the same bytes). Returns a description of the first fault, if any. */
    std::string soundnessFault()
    {
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto plain = processor.apvts.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();

            if (! std::isfinite (plain) || plain < range.start || plain > range.end)
                return (ranged->paramID + " holds " + juce::String (plain)).toStdString();

            if (ranged->getValue() != canonicalValue (*ranged))
                return (ranged->paramID + " reads " + juce::String (ranged->getValue()) + " to the host").toStdString();
        }

        const auto first = save();
        restore (first);

        if (save() != first)
            return "saving back changed the block: " + textOf (first).toStdString();

        return {};
    }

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

    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), stateMagic);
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
    // A value that is not a decimal integer in range is out of range: the framework read "1e10"
    // and "4294967297" as 1.
    const Case cases[] = { { "", 0 }, { R"(presetIndex="249")", 249 }, { R"(presetIndex="-1")", 7 }, { R"(presetIndex="250")", 7 },
                           { R"(presetIndex="042")", 42 }, { R"(presetIndex="1e10")", 7 }, { R"(presetIndex="4294967297")", 7 },
                           { R"(presetIndex="")", 7 }, { R"(presetIndex="abc")", 7 }, { R"(presetIndex=" 5")", 7 },
                           { R"(presetIndex="5.0")", 7 }, { R"(presetIndex="+5")", 7 }, { R"(presetIndex="-4294967295")", 7 } };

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

// Only what the plug-in reads is kept: anything else would be written again by every save, and a
// block with tens of thousands of such entries made each save take seconds.
TEST_F (SavedStateTest, OnlyWhatThePluginReadsIsKeptAndHostileNestingIsRefused)
{
    restore (frame (R"(<PARAMETERS other="x" presetName="Kept" presetIndex="4" base64:more="QUJD">)"
                    R"(<PARAM id="tune" value="4" note="n"/><extra a="1"><deeper b="2"/></extra><PARAM id="tune" value="9"/>)"
                    R"(<MIDI_MAPPINGS id="decay" value="30"><MAP cc="7" ch="1" param="level" x="y"><deeper/></MAP>text</MIDI_MAPPINGS>)"
                    R"(<MIDI_MAPPINGS><MAP cc="8" ch="1" param="tone"/></MIDI_MAPPINGS></PARAMETERS>)"));
    EXPECT_EQ (value ("tune"), 4.0f);   // the first child naming a parameter, as the parameter tree reads it
    EXPECT_EQ (value ("decay"), 500.0f); // a mapping list is never a parameter's entry
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    ASSERT_EQ (processor.midiLearn.getMappings().size(), 1u); // the first list only
    EXPECT_EQ (processor.midiLearn.getMappings()[0].paramId, "level");

    const auto text = textOf (save());
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS presetName="Kept" presetIndex="4">)")) << text;
    EXPECT_TRUE (text.endsWith (R"(<MIDI_MAPPINGS><MAP cc="7" ch="1" param="level"/></MIDI_MAPPINGS></PARAMETERS>)")) << text;

    for (const auto* gone : { "other", "base64", "more", "note", "extra", "deeper", "\"9\"", "\"30\"", "\"x\"", "param=\"tone\"" })
        EXPECT_FALSE (text.contains (gone)) << gone;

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
            const auto m = stateMagic;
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

// Each text once crashed, hung or half-loaded the framework's parser; each is either refused
// whole or read cleaned, on a thread with the stack a host thread may have.
TEST_F (SavedStateTest, HostileBlocksAreRefusedOrReadCleanOnAHostThread)
{
    for (const auto& hostile : korvane::test::hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.what);
        set ("tune", 6.0f);
        learn (20, 2, "glide");
        const auto before = snapshot();

        const auto block = framedState (hostile.bytes);
        korvane::test::runOnHostThread ([&] { restore (block); });

        if (hostile.read)
            EXPECT_EQ (value ("tune"), -8.0f);
        else
            EXPECT_EQ (snapshot(), before);

        EXPECT_EQ (soundnessFault(), "");
    }
}

// The parameter tree takes a value from any child carrying a parameter's ID. Not-a-number counts
// as missing, so the parameter takes its default; an infinite value (or one too large for a float)
// is limited to the end of the range it points to, as a preset file's is. Neither is saved back.
TEST_F (SavedStateTest, NoRestoredValueIsNotANumberOrInfiniteWhateverElementCarriesIt)
{
    struct Case
    {
        const char* child;
        const char* id;
        float expected;
        float before;
    };

    // Ranges: tone 200 to 18000 (default 12000), level -24 to 6 (default 0), decay 20 to 2000.
    const Case cases[] = {
        { R"(<X id="tone" value="nan"/>)", "tone", 12000.0f, 18000.0f },
        { R"(<PARAM id="tone" value="inf"/>)", "tone", 18000.0f, 12000.0f },
        { R"(<PARAM id="tone" value="inf"/>)", "tone", 18000.0f, 18000.0f }, // no change: still no "inf" saved back
        { R"(<extra id="level" value="-inf"><deeper/></extra>)", "level", -24.0f, 0.0f },
        { R"(<PARAM id="decay" value="1e39"/>)", "decay", 2000.0f, 500.0f },
        { R"(<PARAM id="decay" value="-1e400"/>)", "decay", 20.0f, 500.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.child);
        set (c.id, c.before);

        restore (frame (juce::String ("<PARAMETERS>") + c.child + R"(<PARAM id="tune" value="5"/></PARAMETERS>)"));

        EXPECT_EQ (value ("tune"), 5.0f); // the rest of the block is restored
        EXPECT_EQ (value (c.id), c.expected);
        const auto text = textOf (save());
        EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text;
        EXPECT_EQ (soundnessFault(), "");
    }
}

// The parameter tree skips a restored value equal to the current plain value, which left a switch
// that a host had set to 0.22 (off) reading 0.22. After a restore every parameter reads the
// normalised value of its plain value: a switch exactly 0 or 1, a knob exactly on its step.
TEST_F (SavedStateTest, EveryParameterReadsItsCanonicalValueAfterARestore)
{
    set ("mod5_on", 1.0f);
    const auto saved = save(); // mod3_on off, mod5_on on, tune 0

    auto* off = processor.apvts.getParameter ("mod3_on");
    auto* on = processor.apvts.getParameter ("mod5_on");
    auto* tune = processor.apvts.getParameter ("tune");
    off->setValueNotifyingHost (0.22f); // still off
    on->setValueNotifyingHost (0.7f);   // still on
    tune->setValueNotifyingHost (0.505f); // 0.24 semitones: still 0 on the 1-semitone grid

    restore (saved);

    EXPECT_EQ (off->getValue(), 0.0f);
    EXPECT_EQ (on->getValue(), 1.0f);
    EXPECT_EQ (tune->getValue(), 0.5f); // 0 in -24 .. 24
    EXPECT_EQ (save(), saved);
}

TEST_F (SavedStateTest, RandomValidBlocksAreAcceptedAndSaveBackAsLoaded)
{
    std::mt19937 rng (20261214);

    for (int i = 0; i < 400; ++i)
    {
        const auto text = randomValidStateText (rng);
        SCOPED_TRACE (text);
        processor.apvts.state.setProperty ("marker", true, nullptr); // gone once a block is taken
        restore (framedState (text));
        ASSERT_FALSE (processor.apvts.state.hasProperty ("marker"));
        ASSERT_EQ (soundnessFault(), "");
    }
}

// What the fuzz target checks, over damaged valid blocks, read on a host-sized stack: no crash
// or hang, parameters finite, in range and canonical, and an accepted block saving back as loaded.
TEST_F (SavedStateTest, DamagedBlocksKeepTheStateSound)
{
    std::mt19937 rng (77);
    std::string firstFault, faultyText;

    korvane::test::runOnHostThread ([&]
    {
        for (int i = 0; i < 3000 && firstFault.empty(); ++i)
        {
            auto text = randomValidStateText (rng);

            for (int k = 0, n = 1 + (int) (rng() % 4); k < n; ++k)
                text = mutated (text, rng);

            restore (framedState (text));
            firstFault = soundnessFault();
            faultyText = text;
        }
    },
    // 3000 restores take about 15 s under AddressSanitizer and twice that on a loaded machine;
    // the limit is there to catch a hang, not to time the parser.
    1 << 20, 600000);

    EXPECT_EQ (firstFault, "") << faultyText;
}

// A host saves on a thread of its own while the message thread moves knobs, learns mappings and
// the parameter tree's timer flushes the values into the live tree. A save builds its block from
// a copy and leaves the live tree to the message thread (this test runs under ThreadSanitizer).
TEST_F (SavedStateTest, ThreadedSavesWhileTheMessageThreadFlushesParameters)
{
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, badBlocks { 0 };

    std::thread host ([&]
    {
        while (! stop)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);

            if (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()) == nullptr)
                ++badBlocks;

            ++saves;
        }
    });

    std::mt19937 rng (5);
    const auto& parameters = processor.getParameters();
    const auto end = juce::Time::getMillisecondCounter() + 1500;

    for (int i = 0; juce::Time::getMillisecondCounter() < end || saves < 20; ++i)
    {
        parameters[(int) (rng() % (unsigned) parameters.size())]->setValueNotifyingHost ((float) (rng() % 1000) / 999.0f);

        if (i % 50 == 0)
            learn (i % 128, 1 + i % 16, "decay");

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // the tree's flush timer runs here
    }

    stop = true;
    host.join();
    EXPECT_EQ (badBlocks.load(), 0);
}

// What an earlier version wrote for a preset name holding a lone surrogate (a reference to it)
// or a text with such bytes: the block is taken, the name cleaned, the session kept.
TEST_F (SavedStateTest, BlocksWithNamesThatAreNotCharactersRestoreWithTheirMappings)
{
    const std::string r = "\xef\xbf\xbd"; // U+FFFD

    struct Case
    {
        const char* what;
        std::string name;
        std::string expected;
    };

    const Case cases[] = {
        { "reference to a lone surrogate", "a&#55296;b", "a" + r + "b" },
        { "references to a reversed pair", "&#xDC00;&#xD800;", r + r },
        { "reference to character zero", "a&#0;", "a" + r },
        { "reference beyond U+10FFFF", "&#1114112;", r },
        { "the surrogate's bytes", "a\xed\xa0\x80" "b", "a" + r + r + r + "b" },
        { "overlong form", "\xc0\xaf", r + r },
        { "valid astral character", "&#129345;\xf0\x9f\xa5\x81", "\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.setCurrentProgram (3);
        learn (10, 1, "glide");

        restore (framedState (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS presetIndex="42" presetName=")" + c.name
                             + R"("><PARAM id="tune" value="5.0"/><PARAM id="decay" value="1234.0"/>)"
                             + R"(<MIDI_MAPPINGS><MAP cc="74" ch="3" param="tone"/></MIDI_MAPPINGS></PARAMETERS>)"));

        EXPECT_EQ (processor.apvts.state.getProperty ("presetName").toString().toStdString(), c.expected);
        EXPECT_EQ (processor.getCurrentProgram(), 42);
        EXPECT_EQ (value ("tune"), 5.0f);
        EXPECT_EQ (value ("decay"), 1234.0f);
        ASSERT_EQ (processor.midiLearn.getMappings().size(), 1u);
        EXPECT_EQ (processor.midiLearn.getMappings()[0].cc, 74);
        EXPECT_EQ (soundnessFault(), "");
    }
}

// A block carrying 40,000 root attributes the plug-in does not know (582 KB) is taken, its
// values restored, and what the plug-in saves afterwards is its own block again.
TEST_F (SavedStateTest, ThousandsOfUnknownAttributesAreLeftBehind)
{
    set ("tune", 9.0f);
    learn (74, 3, "tone");
    const auto own = save();
    auto text = textOf (own).toStdString();

    std::string extra;
    for (int i = 0; i < 40000; ++i)
        extra += " unknownAttribute" + std::to_string (i) + "=\"some value\"";

    text.insert (text.find ("<PARAMETERS") + 11, extra);
    ASSERT_GT (text.size(), 580000u);

    set ("tune", 0.0f);
    processor.midiLearn.clearAllMappings();
    restore (framedState (text));

    EXPECT_EQ (value ("tune"), 9.0f);
    EXPECT_EQ (processor.midiLearn.getMappings().size(), 1u);
    EXPECT_EQ (save(), own);
}

// After a restore of a block that lacks some entries (or names no value, or not-a-number), the
// parameter tree held those parameters at their default without a value in its tree, and the
// next save wrote `<PARAM id=".."/>` for each: every save must write every value, for a preset
// file as for a state.
TEST_F (SavedStateTest, EverySaveAfterARestoreWritesEveryValue)
{
    const char* blocks[] = {
        "<PARAMETERS/>",
        R"(<PARAMETERS><PARAM id="tune" value="3"/></PARAMETERS>)",
        R"(<PARAMETERS><PARAM id="decay"/><PARAM id="level" value="nan"/><X id="tone" value=""/></PARAMETERS>)",
        R"(<parameters presetIndex="5"><MIDI_MAPPINGS/><PARAM id="tune" value="1e9"/></parameters>)",
    };

    juce::TemporaryFile presetFile (".korvane");
    PresetManager presets (processor);

    for (const auto* block : blocks)
    {
        SCOPED_TRACE (block);
        PLKorvaneAudioProcessor fresh; // every parameter at its default before the restore
        const auto framed = frame (block);
        fresh.setStateInformation (framed.getData(), (int) framed.getSize());
        juce::MemoryBlock saved;
        fresh.getStateInformation (saved);
        restore (saved);
        presets.savePresetFile (presetFile.getFile());

        for (const auto& [what, xml] : { std::pair { "state", juce::parseXML (textOf (saved)) },
                                         std::pair { "preset file", juce::parseXML (presetFile.getFile()) } })
        {
            SCOPED_TRACE (what);
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getTagName(), "PARAMETERS");
            int entries = 0;

            for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            {
                ++entries;
                const auto id = child->getStringAttribute ("id");
                SCOPED_TRACE (id);
                ASSERT_TRUE (child->hasAttribute ("value"));
                ASSERT_NE (fresh.apvts.getParameter (id), nullptr);
                EXPECT_EQ ((float) child->getDoubleAttribute ("value"), fresh.apvts.getRawParameterValue (id)->load());
            }

            EXPECT_EQ (entries, 132);
        }
    }
}

// A mapping's number that is not a decimal integer restored as controller 0 (the framework reads
// "abc" and "" as 0, "4294967296" wraps to 0): such a mapping is refused. A missing number reads
// as -1 and an out-of-range one is kept as it came: both stay inert and are saved back.
TEST_F (SavedStateTest, MappingNumbersThatAreNotIntegersRefuseTheMapping)
{
    struct Case
    {
        const char* attributes;
        bool kept;
        int cc, channel;
    };

    const Case cases[] = {
        { R"(cc="abc" ch="1")", false, 0, 0 },
        { R"(cc="" ch="1")", false, 0, 0 },
        { R"(cc="0" ch="")", false, 0, 0 },
        { R"(cc="0" ch="one")", false, 0, 0 },
        { R"(cc="0e1" ch="1")", false, 0, 0 },
        { R"(cc="4294967296" ch="1")", false, 0, 0 },
        { R"(cc=" 0" ch="1")", false, 0, 0 },
        { R"(cc="0.0" ch="1")", false, 0, 0 },
        { R"(cc="0" ch="1x")", false, 0, 0 },
        { R"(ch="1")", true, -1, 1 },
        { R"(cc="-3" ch="1")", true, -3, 1 },
        { R"(cc="0" ch="17")", true, 0, 17 },
        { R"(cc="00" ch="01")", true, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        set ("tone", 1000.0f);
        restore (frame (juce::String (R"(<PARAMETERS><PARAM id="tone" value="1000"/><MIDI_MAPPINGS><MAP )") + c.attributes
                        + R"( param="tone"/><MAP cc="9" ch="2" param="level"/></MIDI_MAPPINGS></PARAMETERS>)"));

        // The other mapping of the list is restored either way.
        const auto& mappings = processor.midiLearn.getMappings();
        ASSERT_EQ (mappings.size(), c.kept ? 2u : 1u);
        EXPECT_EQ (mappings.back().paramId, "level");

        if (c.kept)
        {
            EXPECT_EQ (mappings[0].cc, c.cc);
            EXPECT_EQ (mappings[0].channel, c.channel);
        }

        // Controller 0 on channel 1 moves tone only when a mapping of exactly that pair is kept.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 127), 0);
        processor.midiLearn.processMidi (midi);
        processor.midiLearn.timerCallback();
        EXPECT_EQ (value ("tone"), c.kept && c.cc == 0 && c.channel == 1 ? 18000.0f : 1000.0f);

        EXPECT_EQ (soundnessFault(), "");
    }
}

// Every block the plug-in writes restores in full into a fresh instance, whatever the values,
// program, preset name (markup characters, quotes, non-ASCII) and mappings, and saves back byte
// for byte.
TEST_F (SavedStateTest, EveryBlockThePluginWritesRestoresInFull)
{
    const char* names[] = { "Kick <1> & \"2\" 'x'", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81", "a\tb\nc\rd",
                            "&amp;&#0;]]>", "   ", "" };
    std::mt19937 rng (31);
    const auto& parameters = processor.getParameters();

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        processor.setCurrentProgram ((int) (rng() % 250));

        for (auto* p : parameters)
            if (rng() % 3 == 0)
                p->setValueNotifyingHost ((float) (rng() % 1001) / 1000.0f);

        canonicaliseParameters (processor); // a switch at 0.264 is off, and restores as exactly 0

        processor.apvts.state.setProperty ("presetName", juce::String::fromUTF8 (name), nullptr);
        processor.midiLearn.clearAllMappings();
        learn ((int) (rng() % 128), 1 + (int) (rng() % 16), "tone");
        learn ((int) (rng() % 128), 1 + (int) (rng() % 16), "mod7_a");

        const auto saved = save();
        PLKorvaneAudioProcessor other;
        other.setStateInformation (saved.getData(), (int) saved.getSize());

        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (other.getParameters()[i]->getValue(), parameters[i]->getValue()) << i;

        EXPECT_EQ (other.getCurrentProgram(), processor.getCurrentProgram());
        EXPECT_EQ (other.apvts.state.getProperty ("presetName").toString(), juce::String::fromUTF8 (name));
        ASSERT_EQ (other.midiLearn.getMappings().size(), processor.midiLearn.getMappings().size());

        for (size_t i = 0; i < processor.midiLearn.getMappings().size(); ++i)
        {
            EXPECT_EQ (other.midiLearn.getMappings()[i].cc, processor.midiLearn.getMappings()[i].cc);
            EXPECT_EQ (other.midiLearn.getMappings()[i].channel, processor.midiLearn.getMappings()[i].channel);
            EXPECT_EQ (other.midiLearn.getMappings()[i].paramId, processor.midiLearn.getMappings()[i].paramId);
        }

        juce::MemoryBlock again;
        other.getStateInformation (again);
        EXPECT_EQ (again, saved) << textOf (saved);
    }
}

// A block of many elements of distinct names restores in time linear in its size (measured in
// the state benchmark); what it keeps is the plug-in's own entries, nothing of the others.
TEST_F (SavedStateTest, ElementsOfUnknownNamesAreLeftBehind)
{
    set ("tune", 9.0f);
    learn (74, 3, "tone");
    const auto own = save();
    auto text = textOf (own).toStdString();

    std::string extra;
    for (int i = 0; i < 20000; ++i)
        extra += "<unknown" + std::to_string (i) + " id=\"x\"><deeper" + std::to_string (i) + "/>text</unknown" + std::to_string (i) + ">";

    text.insert (text.find ("<PARAM "), extra);
    text.insert (text.find ("<MAP "), "<elsewhere/>");

    set ("tune", 0.0f);
    processor.midiLearn.clearAllMappings();
    restore (framedState (text));

    EXPECT_EQ (value ("tune"), 9.0f);
    ASSERT_EQ (processor.midiLearn.getMappings().size(), 2u); // the unknown element counts as a mapping without numbers
    EXPECT_EQ (processor.midiLearn.getMappings()[0].cc, -1);
    EXPECT_EQ (processor.apvts.state.getNumChildren(), 133);
    EXPECT_FALSE (textOf (save()).contains ("unknown"));
}

// A text value is cut to its first 1024 characters, however many bytes each takes.
TEST_F (SavedStateTest, LongPresetNamesAreCutToTheirFirst1024Characters)
{
    for (const auto* character : { "a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\xa5\x81" })
    {
        SCOPED_TRACE (character);
        std::string name;
        for (int i = 0; i < 1500; ++i)
            name += character;

        restore (framedState (R"(<PARAMETERS presetName=")" + name + R"("><PARAM id="tune" value="2"/></PARAMETERS>)"));

        EXPECT_EQ (value ("tune"), 2.0f);
        EXPECT_EQ (processor.apvts.state.getProperty ("presetName").toString(),
                   juce::String::repeatedString (juce::String::fromUTF8 (character), 1024));
    }
}
