// States through the built bundle that the plug-in once lost or kept too much of: a preset name
// that is not made of characters, tens of thousands of attributes it does not know.
#include "FramedState.h"
#include "HostedKorvane.h"

#include <gtest/gtest.h>

#include <string>

using korvane::test::HostedKorvane;

namespace
{
using korvane::test::framedState;

/** The text of the plug-in's own block inside a host state's component state. */
std::string ownTextOf (const juce::MemoryBlock& hostState)
{
    const auto component = HostedKorvane::componentStateOf (hostState);

    if (component.getSize() < 9)
        return {};

    const auto n = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
    return std::string (static_cast<const char*> (component.getData()) + 8, juce::jmin (n, component.getSize() - 8));
}
} // namespace

TEST (HostedKorvaneKeptState, SessionWithANameThatIsNotCharactersRestoresWithItsMappings)
{
    // U+FFFD as the framework's XML writer writes every character beyond ASCII.
    const std::string r = "&#65533;";

    struct Case
    {
        const char* what;
        std::string name;
        std::string expected;
    };

    // What the plug-in wrote for a preset file named with a lone surrogate, and the raw bytes of one.
    const Case cases[] = {
        { "reference to a lone surrogate", "a&#55296;b", "a" + r + "b" },
        { "bytes of a lone surrogate", "a\xed\xa0\x80" "b", "a" + r + r + r + "b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostedKorvane host;
        ASSERT_TRUE (host.isLoaded());

        host.restoreComponentState (framedState (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS presetIndex="12" presetName=")"
                                            + c.name + R"("><PARAM id="decay" value="777.0"/>)"
                                            + R"(<MIDI_MAPPINGS><MAP cc="74" ch="3" param="tone"/></MIDI_MAPPINGS></PARAMETERS>)"));

        EXPECT_EQ (host.plugin->getCurrentProgram(), 12);
        EXPECT_NEAR (host.plainValue ("decay"), 777.0, 1.0e-6);

        const auto saved = host.hostState();
        const auto text = ownTextOf (saved);
        EXPECT_NE (text.find ("presetName=\"" + c.expected + "\""), std::string::npos) << text;
        EXPECT_NE (text.find (R"(<MIDI_MAPPINGS><MAP cc="74" ch="3" param="tone"/></MIDI_MAPPINGS>)"), std::string::npos) << text;

        // And that session restores in turn, with every value, the name and the mappings. The
        // text itself may differ: once the restored values have been announced, the block names
        // the value of every parameter that the hand-made one left out.
        HostedKorvane again;
        ASSERT_TRUE (again.isLoaded());
        again.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (again.plugin->getCurrentProgram(), 12);

        for (const auto& id : korvane::test::ownParameterIds())
            EXPECT_EQ (again.plainValue (id), host.plainValue (id)) << id;

        const auto againText = ownTextOf (again.hostState());
        EXPECT_NE (againText.find ("presetName=\"" + c.expected + "\""), std::string::npos) << againText;
        EXPECT_NE (againText.find (R"(<MIDI_MAPPINGS><MAP cc="74" ch="3" param="tone"/></MIDI_MAPPINGS>)"), std::string::npos) << againText;
    }
}

TEST (HostedKorvaneKeptState, ThousandsOfUnknownAttributesAreLeftBehind)
{
    HostedKorvane source;
    ASSERT_TRUE (source.isLoaded());
    ASSERT_TRUE (source.setPlainValue ("decay", 777.0f));
    const auto own = ownTextOf (source.hostState());
    ASSERT_FALSE (own.empty());

    std::string extra;
    for (int i = 0; i < 40000; ++i)
        extra += " unknownAttribute" + std::to_string (i) + "=\"some value\"";

    auto text = own;
    text.insert (text.find ("<PARAMETERS") + 11, extra);

    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    host.restoreComponentState (framedState (text));

    EXPECT_NEAR (host.plainValue ("decay"), 777.0, 1.0e-6);
    EXPECT_EQ (ownTextOf (host.hostState()), own);
}
