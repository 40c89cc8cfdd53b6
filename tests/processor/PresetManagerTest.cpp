// User preset files: naming, the accepted roots, what a load sets and what a failed write keeps.
#include <gtest/gtest.h>

#include "FramedState.h"
#include "HostileXml.h"
#include "MachineRequirement.h"
#include "PLKorvaneAudioProcessor.h"
#include "PresetManager.h"
#include "Windows1252.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
/** Stops the file from being replaced, as a user's system can, while it lives. Windows does not
    replace a file that another program holds open for writing; elsewhere a read-only folder stops
    it (for root, whom permissions do not stop, an immutable folder). */
class WriteBlocker
{
public:
    explicit WriteBlocker (const juce::File& f) : file (f) { block (true); }
    ~WriteBlocker() { block (false); }

private:
   #if JUCE_WINDOWS
    void block (bool on)
    {
        if (on)
            holder = std::make_unique<juce::FileOutputStream> (file); // appends: the content stays
        else
            holder.reset();
    }

    std::unique_ptr<juce::FileOutputStream> holder;
   #else
    void block (bool on)
    {
        const auto folder = file.getParentDirectory();

        if (geteuid() != 0)
        {
            folder.setReadOnly (on, false);
            return;
        }

        juce::ChildProcess p;
        if (p.start (juce::StringArray { "chattr", on ? "+i" : "-i", folder.getFullPathName() }))
            p.waitForProcessToFinish (5000);
    }
   #endif

    juce::File file;
};

struct PresetManagerTest : public ::testing::Test
{
    PLKorvaneAudioProcessor processor;
    PresetManager presets { processor };
    juce::TemporaryFile folderHolder { "", juce::TemporaryFile::useHiddenFile };
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    float value (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    juce::var stateProperty (const char* name) { return processor.apvts.state.getProperty (name); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }

    std::vector<float> allValues()
    {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        return v;
    }
};
} // namespace

TEST_F (PresetManagerTest, ChosenNameGetsThePresetExtension)
{
    struct Case { const char* chosen; const char* written; };
    const Case cases[] = { { "test", "test.korvane" }, { "my.sound", "my.korvane" }, { "kick.KORVANE", "kick.KORVANE" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        presets.savePresetFile (folder.getChildFile (c.chosen));
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile());
        EXPECT_EQ (stateProperty ("presetName").toString(), folder.getChildFile (c.written).getFileNameWithoutExtension());
        EXPECT_EQ ((int) stateProperty ("presetIndex"), -1);
        EXPECT_EQ (presets.getPresetFolder(), folder);
    }
    EXPECT_FALSE (folder.getChildFile ("test").exists());
}

TEST_F (PresetManagerTest, SavedFileRoundTripsAndCarriesNoMappings)
{
    set ("tune", -7.0f);
    set ("decay", 812.0f);
    set ("mod10_on", 1.0f);
    // Every list goes, a stale second one (which a restored state may carry) too.
    processor.apvts.state.appendChild (juce::ValueTree ("MIDI_MAPPINGS"), nullptr);
    processor.apvts.state.appendChild (juce::ValueTree ("MIDI_MAPPINGS"), nullptr);

    const auto file = folder.getChildFile ("a.korvane");
    presets.savePresetFile (file);

    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getChildByName ("MIDI_MAPPINGS"), nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 132);

    set ("tune", 3.0f);
    set ("decay", 100.0f);
    set ("mod10_on", 0.0f);
    presets.loadPresetFile (file);

    EXPECT_EQ (value ("tune"), -7.0f);
    EXPECT_EQ (value ("decay"), 812.0f);
    EXPECT_EQ (value ("mod10_on"), 1.0f);
}

TEST_F (PresetManagerTest, LoadAcceptsOnlyPresetRootsAndExtension)
{
    const auto body = juce::String (R"(<PARAM id="tune" value="5"/>)");
    struct Case { const char* file; juce::String text; bool loads; };
    const Case cases[] = {
        { "a.KORVANE", "<PARAMETERS>" + body + "</PARAMETERS>", true },
        { "b.korvane", "<PARAMS>" + body + "</PARAMS>", true },
        { "c.korvane", "<Parameters>" + body + "</Parameters>", false },
        { "d.xml", "<PARAMETERS>" + body + "</PARAMETERS>", false },
        { "e.korvane", "<PARAMETERS><PARAM id=\"tune\" val", false },        // truncated
        { "h.korvane", "<PARAMETERS tune=\"5\"", false },                    // cut inside the root's tag
        { "f.korvane", "\x01\x02 not xml at all \xff", false },
        { "g.korvane", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        set ("tune", 0.0f);
        processor.apvts.state.setProperty ("presetName", "before", nullptr);
        const auto folderBefore = presets.getPresetFolder();

        presets.loadPresetFile (write (c.file, c.text));

        EXPECT_EQ (value ("tune"), c.loads ? 5.0f : 0.0f);
        EXPECT_EQ (stateProperty ("presetName").toString(), c.loads ? juce::File (c.file).getFileNameWithoutExtension() : "before");
        EXPECT_EQ (presets.getPresetFolder(), c.loads ? folder : folderBefore);
    }
}

TEST_F (PresetManagerTest, LoadSetsOnlyNamedParametersAndSnapsToTheirGrid)
{
    set ("decay", 900.0f);
    const auto before = allValues();

    presets.loadPresetFile (write ("only-tune.korvane", R"(<PARAMETERS tune="-3" presetIndex="17" presetName="x" bogus="1"/>)"));

    auto after = allValues();
    EXPECT_EQ (value ("tune"), -3.0f);
    after[0] = before[0];
    EXPECT_EQ (after, before);
    EXPECT_EQ (stateProperty ("presetName").toString(), "only-tune");

    // A child wins over a root attribute; a missing value reads as 0 and is limited to the range;
    // a value between steps snaps to the grid.
    presets.loadPresetFile (write ("edges.korvane",
        R"(<PARAMETERS tune="4"><PARAM id="tune" value="-2"/><PARAM id="decay"/><PARAM id="release" value="387.5"/>)"
        R"(<PARAM id="nosuch" value="3"/><MIDI_MAPPINGS><MAP cc="1" ch="1" param="tune"/></MIDI_MAPPINGS></PARAMETERS>)"));

    EXPECT_EQ (value ("tune"), -2.0f);
    EXPECT_EQ (value ("decay"), 20.0f);
    EXPECT_EQ (value ("release"), 388.0f);
}

// A parameter named twice takes its first entry, in a file as in a restored state; a child still
// wins over a root attribute. Other elements, whatever their names, change nothing.
TEST_F (PresetManagerTest, AParameterNamedTwiceTakesItsFirstEntry)
{
    struct Case
    {
        const char* text;
        float tune;
        bool alsoAState; // a state takes an entry of any type, a file only "PARAM"
    };

    const Case cases[] = {
        { R"(<PARAMETERS><PARAM id="tune" value="-2"/><PARAM id="tune" value="5"/></PARAMETERS>)", -2.0f, true },
        { R"(<PARAMETERS tune="4"><PARAM id="tune" value="-2"/><PARAM id="tune" value="5"/></PARAMETERS>)", -2.0f, false },
        { R"(<PARAMETERS><PARAM id="nosuch" value="1"/><PARAM id="tune"/><PARAM id="tune" value="5"/></PARAMETERS>)", 0.0f, true },
        { R"(<PARAMETERS><X id="tune" value="7"/><PARAM id="tune" value="-2"/><PARAM id="tune" value="5"/></PARAMETERS>)", -2.0f, false },
        { R"(<PARAMS><tune value="7"/><PARAM id="tune" value="3"><PARAM id="tune" value="8"/></PARAM></PARAMS>)", 3.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        set ("tune", 11.0f);
        presets.loadPresetFile (write ("twice.korvane", c.text));
        EXPECT_EQ (value ("tune"), c.tune);

        // The same entries restored as a state give the same value.
        if (c.alsoAState)
        {
            const std::string text (c.text);
            PLKorvaneAudioProcessor restored;
            restored.setStateInformation (korvane::test::framedState (text).getData(), (int) korvane::test::framedState (text).getSize());
            EXPECT_EQ (restored.apvts.getRawParameterValue ("tune")->load(), c.tune);
        }
    }

    // A file of 100,000 elements of distinct names (about 1 MB) loads its one parameter.
    std::string text = R"(<PARAMETERS><PARAM id="tune" value="-5"/>)";
    for (int i = 0; i < 100000; ++i)
        text += "<n" + std::to_string (i) + "/>";
    const auto file = folder.getChildFile ("names.korvane");
    set ("tune", 11.0f);
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    presets.loadPresetFile (file);
    EXPECT_EQ (value ("tune"), 11.0f); // no closing tag yet: refused
    text += "</PARAMETERS>";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    presets.loadPresetFile (file);
    EXPECT_EQ (value ("tune"), -5.0f);
}

TEST_F (PresetManagerTest, FileNamingNoParameterStillCountsAsLoaded)
{
    const auto before = allValues();
    presets.loadPresetFile (write ("empty.korvane", "<PARAMS/>"));
    EXPECT_EQ (allValues(), before);
    EXPECT_EQ (stateProperty ("presetName").toString(), "empty");
    EXPECT_EQ ((int) stateProperty ("presetIndex"), -1);
}

TEST_F (PresetManagerTest, SaveAfterLoadCarriesTheLoadedNameAndIndexMinusOne)
{
    presets.loadPresetFile (write ("first.korvane", "<PARAMETERS/>"));
    const auto second = folder.getChildFile ("second.korvane");
    presets.savePresetFile (second);

    auto xml = juce::XmlDocument::parse (second);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "first");
    EXPECT_EQ (xml->getIntAttribute ("presetIndex"), -1);
    EXPECT_EQ (stateProperty ("presetName").toString(), "second");
}

TEST_F (PresetManagerTest, FailedWriteChangesNothingAndKeepsTheOldFile)
{
    // A path whose parent is a regular file cannot be written, whoever runs the test.
    const auto blocker = write ("blocker", "x");
    processor.apvts.state.setProperty ("presetName", "kept", nullptr);
    const auto folderBefore = presets.getPresetFolder();

    presets.savePresetFile (blocker.getChildFile ("p.korvane"));
    EXPECT_EQ (stateProperty ("presetName").toString(), "kept");
    EXPECT_EQ (presets.getPresetFolder(), folderBefore);

    // An older preset that cannot be replaced: it must survive the failed write.
    const auto locked = folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory().wasOk());
    const auto old = locked.getChildFile ("old.korvane");
    ASSERT_TRUE (old.replaceWithText ("<PARAMETERS/>"));

    {
        const WriteBlocker writeBlocker (old);

        juce::TemporaryFile probe (old);
        const bool blocked = ! (probe.getFile().replaceWithText ("<PARAMETERS/>") && probe.overwriteTargetFileWithTemporary());
        KORVANE_REQUIRE_OR_SKIP (blocked, "a way to stop writes to a file");

        presets.savePresetFile (old);
    }

    EXPECT_EQ (old.loadFileAsString(), "<PARAMETERS/>");
    EXPECT_EQ (stateProperty ("presetName").toString(), "kept");
    EXPECT_EQ (presets.getPresetFolder(), folderBefore);
}

TEST_F (PresetManagerTest, WrittenFileIsIndentedXmlWithCrLfLines)
{
    set ("decay", 812.0f);
    set ("tune", -5.0f);
    processor.apvts.state.setProperty ("presetName", "earlier", nullptr);
    processor.apvts.state.setProperty ("presetIndex", 7, nullptr);

    const auto file = folder.getChildFile ("layout.korvane");
    presets.savePresetFile (file);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS "));
    EXPECT_TRUE (text.endsWith ("</PARAMETERS>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.contains ("presetIndex=\"7\""));
    EXPECT_TRUE (text.contains ("presetName=\"earlier\""));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id=\"decay\" value=\"812.0\"/>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id=\"tune\" value=\"-5.0\"/>\r\n"));

    // One element per parameter, in the order the live tree keeps them.
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    int index = 0;
    for (const auto& child : processor.apvts.state)
    {
        if (! child.hasType ("PARAM"))
            continue;
        auto* element = xml->getChildElement (index++);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("id"), child.getProperty ("id").toString());
    }
    EXPECT_EQ (index, xml->getNumChildElements());
}

TEST_F (PresetManagerTest, HostilyNestedFileIsRefusedWithoutCrashing)
{
    // Nesting this deep would exhaust the stack of a recursive parser; no preset nests more than
    // two levels below its root.
    const int depth = 300000;
    juce::MemoryOutputStream text;
    text << "<PARAMETERS tune=\"5\">";
    for (int i = 0; i < depth; ++i)
        text << "<a>";
    for (int i = 0; i < depth; ++i)
        text << "</a>";
    text << "</PARAMETERS>";

    set ("tune", 0.0f);
    processor.apvts.state.setProperty ("presetName", "before", nullptr);
    presets.loadPresetFile (write ("deep.korvane", text.toString()));

    EXPECT_EQ (value ("tune"), 0.0f);
    EXPECT_EQ (stateProperty ("presetName").toString(), "before");
}

TEST_F (PresetManagerTest, NotANumberLeavesTheParameterAsItWas)
{
    // "nan" reads as not-a-number, which no range limits: it would reach the voice and make every
    // block NaN. Such a value is skipped as if the file had not named the parameter; an infinite
    // one is limited to the range like any other.
    set ("tune", 3.0f);
    set ("decay", 900.0f);
    set ("release", 300.0f);

    presets.loadPresetFile (write ("nan.korvane",
        R"(<PARAMETERS decay="NaN"><PARAM id="tune" value="nan"/><PARAM id="release" value="inf"/></PARAMETERS>)"));

    EXPECT_EQ (value ("tune"), 3.0f);
    EXPECT_EQ (value ("decay"), 900.0f);
    EXPECT_EQ (value ("release"), processor.apvts.getParameter ("release")->getNormalisableRange().end);
    EXPECT_EQ (stateProperty ("presetName").toString(), "nan");
}

// The texts that crashed, hung or half-loaded the framework's parser as a saved state do the same
// as a preset file; each is refused whole or read cleaned, on a thread with a host-sized stack.
TEST_F (PresetManagerTest, HostileFilesAreRefusedOrReadCleanOnAHostThread)
{
    for (const auto& hostile : korvane::test::hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.what);
        set ("tune", 6.0f);
        processor.apvts.state.removeProperty ("presetName", nullptr);
        const auto before = allValues();

        const auto file = folder.getChildFile ("hostile.korvane");
        ASSERT_TRUE (file.replaceWithData (hostile.bytes.data(), hostile.bytes.size()));
        korvane::test::runOnHostThread ([&] { presets.loadPresetFile (file); });

        if (hostile.read)
        {
            EXPECT_EQ (value ("tune"), -8.0f);
            EXPECT_EQ (stateProperty ("presetName").toString(), "hostile");
        }
        else
        {
            EXPECT_EQ (allValues(), before);
            EXPECT_FALSE (processor.apvts.state.hasProperty ("presetName"));
        }
    }
}

// Byte order marks are read as the framework reads them: UTF-8's is skipped, UTF-16 is decoded.
TEST_F (PresetManagerTest, FilesWithAByteOrderMarkLoad)
{
    const juce::String text (R"(<PARAMETERS><PARAM id="tune" value="-4"/></PARAMETERS>)");

    juce::MemoryOutputStream utf8;
    utf8 << "\xef\xbb\xbf" << text;
    juce::MemoryOutputStream utf16;
    utf16.writeText (text, true, true, nullptr);

    for (auto* stream : { &utf8, &utf16 })
    {
        set ("tune", 0.0f);
        const auto file = folder.getChildFile ("marked.korvane");
        ASSERT_TRUE (file.replaceWithData (stream->getData(), stream->getDataSize()));
        presets.loadPresetFile (file);
        EXPECT_EQ (value ("tune"), -4.0f);
    }
}

// A switch that a host left at 0.22 is off; after a preset is applied it reads exactly 0, whether
// the file names it with the value it already has or not at all, and knobs sit on their steps.
TEST_F (PresetManagerTest, EveryParameterReadsItsCanonicalValueAfterALoad)
{
    auto* named = processor.apvts.getParameter ("mod3_on");
    auto* unnamed = processor.apvts.getParameter ("mod4_on");
    auto* tune = processor.apvts.getParameter ("tune");
    named->setValueNotifyingHost (0.22f);
    unnamed->setValueNotifyingHost (0.9f);
    tune->setValueNotifyingHost (0.505f); // 0.24 semitones: 0 on the 1-semitone grid

    presets.loadPresetFile (write ("switch.korvane", R"(<PARAMETERS><PARAM id="mod3_on" value="0"/></PARAMETERS>)"));

    EXPECT_EQ (named->getValue(), 0.0f);
    EXPECT_EQ (unnamed->getValue(), 1.0f);
    EXPECT_EQ (tune->getValue(), 0.5f);
}

// Files that a text editor on another system may write: Windows-1252 (a Windows editor's default
// code page) where the bytes are not UTF-8 and no other encoding is named, and a stylesheet
// instruction after the declaration. Both loaded before the reader was made strict.
TEST_F (PresetManagerTest, FilesFromOtherEditorsLoad)
{
    const std::string preset = "<PARAMETERS><PARAM id=\"tune\" value=\"-4\"/></PARAMETERS>\r\n";

    struct Case
    {
        const char* what;
        std::string bytes;
    };

    const Case cases[] = {
        { "Windows-1252 comment, UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- f\xfcr Live, Caf\xe9 -->\r\n" + preset },
        { "Windows-1252 comment, nothing declared", "<!-- f\xfcr Live, Caf\xe9 \x80 -->" + preset },
        { "Windows-1252 value, ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PARAMETERS presetName=\"Caf\xe9\"><PARAM id=\"tune\" value=\"-4\"/></PARAMETERS>" },
        { "bytes that are not UTF-8 under another declared encoding", "<?xml version='1.0' encoding='Shift_JIS'?><!-- \x83\x4c\x83\x62\x83\x4e -->" + preset },
        { "stylesheet instruction after the declaration",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?xml-stylesheet type=\"text/xsl\" href=\"korvane.xsl\"?>\r\n" + preset },
        { "instruction inside the root", "<PARAMETERS><?editor cursor=\"12\"?><PARAM id=\"tune\" value=\"-4\"/></PARAMETERS>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set ("tune", 0.0f);
        const auto file = folder.getChildFile ("edited.korvane");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        presets.loadPresetFile (file);
        EXPECT_EQ (value ("tune"), -4.0f);
    }
}

// The expected characters are those of the Windows-1252 code page chart.
TEST (Windows1252, MapsTheCodePageToUtf8)
{
    EXPECT_EQ (windows1252ToUtf8 ("f\xfcr Caf\xe9", 8), "f\xc3\xbcr Caf\xc3\xa9");
    EXPECT_EQ (windows1252ToUtf8 ("\x80\x8a\x8c\x99\x9f", 5), "\xe2\x82\xac\xc5\xa0\xc5\x92\xe2\x84\xa2\xc5\xb8"); // euro, S caron, OE, trade mark, Y diaeresis
    EXPECT_EQ (windows1252ToUtf8 ("\xa0\xff", 2), "\xc2\xa0\xc3\xbf");  // no-break space, y diaeresis
    EXPECT_EQ (windows1252ToUtf8 ("\x81\x9d", 2), "\xc2\x81\xc2\x9d");  // undefined: the control characters
    EXPECT_EQ (windows1252ToUtf8 ("<a b=\"1\"/>", 10), "<a b=\"1\"/>");
}

// Only a regular file (links followed) of at most PresetManager::maxFileBytes is read. Each load
// runs on a thread with a deadline: a pipe used to block it for ever, a link to /dev/zero read
// until memory ran out.
TEST_F (PresetManagerTest, OnlyRegularFilesOfAPresetsSizeAreRead)
{
    const std::string preset = "<PARAMETERS><PARAM id=\"tune\" value=\"-4\"/></PARAMETERS>";
    const auto regular = write ("regular.korvane", preset);

    auto padded = [&] (const char* name, juce::int64 totalBytes)
    {
        // The preset, then a comment filling the file to the given size.
        auto text = preset + "<!--";
        text.append ((size_t) totalBytes - text.size() - 3, '-');
        text += "-->";
        EXPECT_EQ ((juce::int64) text.size(), totalBytes);
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
        return file;
    };

    struct Case
    {
        const char* what;
        juce::File file;
        bool loads;
    };

    std::vector<Case> cases {
        { "regular file", regular, true },
        { "file of the largest size read", padded ("largest.korvane", PresetManager::maxFileBytes), true },
        { "one byte larger", padded ("larger.korvane", PresetManager::maxFileBytes + 1), false },
        { "folder", folder.getChildFile ("folder.korvane"), false },
    };
    ASSERT_TRUE (cases.back().file.createDirectory().wasOk());

   #if ! JUCE_WINDOWS
    auto link = [&] (const char* name, const juce::String& target)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_EQ (symlink (target.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        return file;
    };

    const auto pipe = folder.getChildFile ("pipe.korvane");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    cases.push_back ({ "named pipe", pipe, false });
    cases.push_back ({ "link to /dev/zero", link ("zero.korvane", "/dev/zero"), false });
    cases.push_back ({ "link loop", link ("loop-a.korvane", folder.getChildFile ("loop-b.korvane").getFullPathName()), false });
    link ("loop-b.korvane", folder.getChildFile ("loop-a.korvane").getFullPathName());
    cases.push_back ({ "link to a regular file", link ("linked.korvane", regular.getFullPathName()), true });
   #endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set ("tune", 0.0f);
        processor.apvts.state.removeProperty ("presetName", nullptr);

        korvane::test::runOnHostThread ([&] { presets.loadPresetFile (c.file); });

        EXPECT_EQ (value ("tune"), c.loads ? -4.0f : 0.0f);
        EXPECT_EQ (processor.apvts.state.hasProperty ("presetName"), c.loads);
    }
}

// A preset saved or loaded under a name holding what is not a character (a lone surrogate from a
// Windows name, its bytes in a Linux one) gave a state that the plug-in refused whole, losing
// the session. The name is cleaned when it is set, and the state restores with it.
TEST_F (PresetManagerTest, OddFileNamesGiveAStateThatRestores)
{
    const std::string r = "\xef\xbf\xbd"; // U+FFFD: one for each byte of a surrogate's or an out-of-range value's form

    struct Case
    {
        const char* what;
        std::vector<juce::juce_wchar> name;
        std::string expected;
    };

    const Case cases[] = {
        { "lone high surrogate", { 'a', 0xd800, 'b' }, "a" + r + r + r + "b" },
        { "lone low surrogate", { 0xdc00 }, r + r + r },
        { "reversed surrogate pair", { 'K', 0xdc00, 0xd800 }, "K" + r + r + r + r + r + r },
        { "valid astral character", { 'K', 0x1f941 }, "K\xf0\x9f\xa5\x81" },
        { "beyond U+10FFFF", { 0x110000, 'x' }, r + r + r + r + "x" },
        { "control character and markup", { 1, '"', '&', '<', '>', '\'' }, "\x01\"&<>'" },
        { "accented letters", { 'C', 'a', 'f', 0xe9 }, "Caf\xc3\xa9" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto codePoints = c.name;
        codePoints.push_back (0);
        const juce::String name (juce::CharPointer_UTF32 (codePoints.data()));

        for (const bool saving : { true, false })
        {
            SCOPED_TRACE (saving ? "saved" : "loaded");
            PLKorvaneAudioProcessor source;
            PresetManager sourcePresets (source);
            source.apvts.getParameter ("decay")->setValueNotifyingHost (0.25f);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (3, 74, 64), 0);
            source.midiLearn.startLearn();
            source.midiLearn.processMidi (midi);
            source.midiLearn.timerCallback();
            source.midiLearn.assignPendingTo ("tone");

            const auto file = folder.getChildFile (name + ".korvane");

            // Some systems cannot hold every such name (Windows refuses control characters and
            // quotes, Wine cannot map a lone surrogate to the host's file names): there the
            // write fails, and a failed write changes nothing.
            const auto fits = saving || file.replaceWithText (R"(<PARAMETERS><PARAM id="tune" value="-4"/></PARAMETERS>)");

            if (saving)
                sourcePresets.savePresetFile (file);
            else if (fits)
                sourcePresets.loadPresetFile (file);

            if (! file.existsAsFile())
            {
                EXPECT_FALSE (source.apvts.state.hasProperty ("presetName"));
                continue;
            }

            ASSERT_EQ (source.apvts.state.getProperty ("presetName").toString().toStdString(), c.expected);

            juce::MemoryBlock first, second;
            source.getStateInformation (first);
            PLKorvaneAudioProcessor restored;
            restored.setStateInformation (first.getData(), (int) first.getSize());
            restored.getStateInformation (second);

            EXPECT_EQ (second, first);
            EXPECT_EQ (restored.apvts.state.getProperty ("presetName").toString().toStdString(), c.expected);
            ASSERT_EQ (restored.midiLearn.getMappings().size(), 1u);
            EXPECT_EQ (restored.midiLearn.getMappings()[0].paramId, "tone");
            EXPECT_EQ (restored.apvts.getParameter ("decay")->getValue(), source.apvts.getParameter ("decay")->getValue());
            EXPECT_EQ (restored.getCurrentProgram(), source.getCurrentProgram());
            file.deleteFile();
        }
    }
}
