// Tests of MIDI learn: the learning sequence, the controller table, the change queue and the saved mappings.
#include "AllocationCounter.h"
#include "LayoutTestProcessor.h"
#include "MidiLearnManager.h"
#include "MidiMappingPrinting.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using korvane::test::HostChangeRecorder;
using korvane::test::LayoutTestProcessor;
using Pair = std::pair<int, int>; // { channel, cc }

// One controller message to send: MIDI channel (1 to 16), controller number and its 0 to 127
// value.
struct Controller
{
    int channel;
    int cc;
    int value;
};

// Places each controller at its own sample position, 0, 1, 2 and so on, so the buffer keeps them
// in the order given.
juce::MidiBuffer controllerBuffer (std::initializer_list<Controller> controllers)
{
    juce::MidiBuffer buffer;
    int sample = 0;
    for (const auto& c : controllers)
        buffer.addEvent (juce::MidiMessage::controllerEvent (c.channel, c.cc, c.value), sample++);
    return buffer;
}

// A void argument leaves that property out, so a test can load a mapping with missing properties;
// the type can be changed to show that children of any type are read.
juce::ValueTree mapTree (const juce::var& cc, const juce::var& channel, const juce::var& param,
                         const char* type = "MAP")
{
    juce::ValueTree map (type);
    if (! cc.isVoid())
        map.setProperty ("cc", cc, nullptr);
    if (! channel.isVoid())
        map.setProperty ("ch", channel, nullptr);
    if (! param.isVoid())
        map.setProperty ("param", param, nullptr);
    return map;
}

// The members are built in declaration order, so the processor exists before the recorder listens
// to it and before the manager takes its parameter tree.
class MidiLearnManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counts each notification, so tests can check exactly which steps report a change of
        // learn state.
        manager.onStateChange = [this] { ++stateChanges; };
    }

    // processMidi only queues or captures; tick calls the timer callback directly, so captures and
    // queued changes are handed over at once and in step with the test.
    void send (std::initializer_list<Controller> controllers) { manager.processMidi (controllerBuffer (controllers)); }
    void tick() { manager.timerCallback(); }

    // The whole learn sequence for one pair. The value 0 is only captured, never applied, because
    // the controller arrives while the manager waits for one.
    void learn (int channel, int cc, const juce::String& paramId)
    {
        manager.startLearn();
        send ({ { channel, cc, 0 } });
        tick();
        manager.assignPendingTo (paramId);
    }

    // Drops the existing list before appending the new one, so the manager reads only the given
    // mappings.
    void loadMappings (std::initializer_list<juce::ValueTree> maps)
    {
        juce::ValueTree list ("MIDI_MAPPINGS");
        for (const auto& map : maps)
            list.appendChild (map, nullptr);

        auto& state = processor.apvts.state;
        state.removeChild (state.getChildWithName ("MIDI_MAPPINGS"), nullptr);
        state.appendChild (list, nullptr);
        manager.loadFromState();
    }

    /** Moves every controller of every channel once and returns which parameter each one drove. */
    std::map<Pair, juce::String> drivenControllers()
    {
        std::map<Pair, juce::String> driven;
        for (int channel = 1; channel <= 16; ++channel)
        {
            for (int cc = 0; cc < 128; ++cc)
            {
                recorder.changes.clear();
                send ({ { channel, cc, 99 } });
                tick();
                for (const auto& change : recorder.changes)
                    driven[{ channel, cc }] += processor.idOf (change.parameterIndex);
            }
        }
        recorder.changes.clear();
        return driven;
    }

    // Invalid when the state holds no mapping list.
    juce::ValueTree savedMappings() const { return processor.apvts.state.getChildWithName ("MIDI_MAPPINGS"); }

    LayoutTestProcessor processor;
    HostChangeRecorder recorder { processor };
    MidiLearnManager manager { processor.apvts };
    int stateChanges = 0;
};

// The note-on is skipped, and only the first controller, channel 2 cc 74, is captured; the one on
// channel 1 after it is ignored.
TEST_F (MidiLearnManagerTest, LearnSequenceCapturesFirstControllerAndMapsItOnClick)
{
    manager.startLearn();
    EXPECT_EQ (manager.learnState.load(), MidiLearnManager::waitingForCc);
    EXPECT_EQ (stateChanges, 1);

    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f), 0);
    buffer.addEvent (juce::MidiMessage::controllerEvent (2, 74, 100), 1);
    buffer.addEvent (juce::MidiMessage::controllerEvent (1, 21, 5), 2);
    manager.processMidi (buffer);

    // The capture is handed over by the timer, not at once.
    EXPECT_EQ (manager.learnState.load(), MidiLearnManager::waitingForCc);
    EXPECT_EQ (stateChanges, 1);

    // The count goes 1 on start, 2 on handover, 3 on assign and 4 on cancel; nothing else in the
    // sequence notifies.
    tick();
    EXPECT_EQ (manager.learnState.load(), MidiLearnManager::waitingForControl);
    EXPECT_EQ (manager.pendingCc, 74);
    EXPECT_EQ (manager.pendingChannel, 2);
    EXPECT_EQ (stateChanges, 2);

    // Once handed over, later controllers are neither captured nor change the pending one.
    send ({ { 3, 10, 1 } });
    tick();
    EXPECT_EQ (manager.pendingCc, 74);
    EXPECT_EQ (stateChanges, 2);

    manager.assignPendingTo ("tone");
    EXPECT_EQ (manager.learnState.load(), MidiLearnManager::mapped);
    EXPECT_EQ (manager.lastMappedParamId, "tone");
    EXPECT_EQ (stateChanges, 3);
    EXPECT_EQ (manager.getMappings(), (std::vector<MidiMapping> { { 74, 2, "tone" } }));

    send ({ { 2, 74, 127 } });
    tick();
    // 127 normalises to 1, the top of the tone range; 0 below gives its bottom, 200.
    EXPECT_FLOAT_EQ (processor.plainValue ("tone"), 18000.0f);

    // Cancelling returns to idle but keeps the pending pair, the last id and the mapping, which
    // still drives tone afterwards.
    manager.cancelLearn();
    EXPECT_EQ (manager.learnState.load(), MidiLearnManager::idle);
    EXPECT_EQ (stateChanges, 4);
    EXPECT_EQ (manager.pendingCc, 74);
    EXPECT_EQ (manager.pendingChannel, 2);
    EXPECT_EQ (manager.lastMappedParamId, "tone");

    send ({ { 2, 74, 0 } });
    tick();
    EXPECT_FLOAT_EQ (processor.plainValue ("tone"), 200.0f);
}

// With the callback gone the capture still reaches waitingForControl; a new start then clears the
// pending pair to -1.
TEST_F (MidiLearnManagerTest, LearnGoesOnWithoutStateCallbackAndRestartsAfresh)
{
    manager.startLearn();
    manager.onStateChange = nullptr; // the editor closed
    send ({ { 5, 30, 64 } });
    tick();
    EXPECT_EQ (manager.learnState.load(), MidiLearnManager::waitingForControl);
    EXPECT_EQ (manager.pendingCc, 30);

    manager.startLearn();
    EXPECT_EQ (manager.learnState.load(), MidiLearnManager::waitingForCc);
    EXPECT_EQ (manager.pendingCc, -1);
    EXPECT_EQ (manager.pendingChannel, -1);
}

// With no pending controller, assigning neither maps, creates a saved list nor notifies. With an
// empty id the manager stays waiting for a control, and the count of 2 is only start and handover.
TEST_F (MidiLearnManagerTest, AssignWithoutPendingControllerOrWithEmptyIdDoesNothing)
{
    manager.assignPendingTo ("tone");
    EXPECT_TRUE (manager.getMappings().empty());
    EXPECT_FALSE (savedMappings().isValid());
    EXPECT_EQ (stateChanges, 0);

    manager.startLearn();
    send ({ { 1, 7, 0 } });
    tick();
    manager.assignPendingTo ({});
    EXPECT_TRUE (manager.getMappings().empty());
    EXPECT_EQ (manager.learnState.load(), MidiLearnManager::waitingForControl);
    EXPECT_EQ (stateChanges, 2);
}

TEST_F (MidiLearnManagerTest, MappedControllersAreWithheldOnlyWhileWaitingForController)
{
    learn (1, 20, "level");

    manager.startLearn();
    send ({ { 1, 20, 127 } });
    tick();
    EXPECT_FLOAT_EQ (processor.plainValue ("level"), 0.0f);
    EXPECT_TRUE (recorder.changes.empty());

    // Waiting for a control to be clicked, mapped controllers act again.
    ASSERT_EQ (manager.learnState.load(), MidiLearnManager::waitingForControl);
    send ({ { 1, 20, 127 } });
    tick();
    EXPECT_FLOAT_EQ (processor.plainValue ("level"), 6.0f);
}

// Each case learns a new cc, and learning replaces the parameter's earlier mapping, so a repeated
// parameter is driven only by the current case's controller.
TEST_F (MidiLearnManagerTest, ControllerValueSweepsTheNormalisedRange)
{
    // Plain values worked out from value / 127 through each range's skew, then snapped.
    struct Case
    {
        const char* paramId;
        int value;
        float expectedPlain;
    };

    // For mod0_on, 63/127 = 0.496 gives 0 and 64/127 = 0.504 gives 1. For decay, 32/127 = 0.252
    // raised to 1/0.4199 is 0.0375, so 20 + 1980 × 0.0375 = 94.3, snapped to 94; 64 gives 407.1,
    // snapped to 407.
    const Case cases[] = {
        { "sustain", 0, 0.0f },   { "sustain", 64, 50.4f }, { "sustain", 127, 100.0f }, // 100 * 64/127 = 50.39
        { "level", 0, -24.0f },   { "level", 64, -8.9f },   { "level", 127, 6.0f },     // -24 + 30 * 64/127 = -8.88
        { "tone", 64, 2047.0f },  // 200 + 17800 * (64/127)^(1/0.3025) = 2047.3
        { "decay", 32, 94.0f },   { "decay", 64, 407.0f },  // 20 + 1980 * (v/127)^(1/0.4199)
        { "mod0_on", 63, 0.0f },  { "mod0_on", 64, 1.0f },  { "mod0_on", 0, 0.0f },     { "mod0_on", 127, 1.0f },
    };

    int cc = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.paramId) + " value " + juce::String (c.value));
        learn (1, cc, c.paramId);
        send ({ { 1, cc, c.value } });
        tick();
        EXPECT_NEAR (processor.plainValue (c.paramId), c.expectedPlain, 1.0e-3);
        ++cc;
    }
}

// 600 changes are queued before one tick, of which only the first 511 arrive, in order.
TEST_F (MidiLearnManagerTest, FullQueueDropsChangesBeyondFiveHundredEleven)
{
    learn (1, 7, "sustain");
    recorder.changes.clear();

    // Two rounds, so the second one's reads wrap around the end of the storage.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        for (int block = 0; block < 3; ++block)
        {
            juce::MidiBuffer buffer;
            for (int i = 0; i < 200; ++i)
                buffer.addEvent (juce::MidiMessage::controllerEvent (1, 7, (block * 200 + i) % 128), i);
            manager.processMidi (buffer);
        }

        tick();
        ASSERT_EQ (recorder.changes.size(), 511u);
        for (int i = 0; i < 511; ++i)
            ASSERT_EQ (recorder.changes[(size_t) i].value01, (float) (i % 128) / 127.0f) << "change " << i;

        recorder.changes.clear();
        // A second tick finds nothing left, so dropped changes are discarded, not delivered later.
        tick();
        EXPECT_TRUE (recorder.changes.empty());
    }

    // After two overflows the queue still passes a single change through.
    send ({ { 1, 7, 127 } });
    tick();
    EXPECT_EQ (recorder.changes.size(), 1u);
    EXPECT_FLOAT_EQ (processor.plainValue ("sustain"), 100.0f);
}

TEST_F (MidiLearnManagerTest, LearningReplacesMappingsOfThePairAndOfTheParameter)
{
    // Learning channel 2 cc 74 for tone removes level's mapping of that pair and tone's mapping of
    // channel 1 cc 21; the new mapping goes last and the others keep their order.
    loadMappings ({ mapTree (74, 2, "level"), mapTree (21, 1, "tone"), mapTree (5, 3, "sustain"), mapTree (9, 4, "decay") });

    learn (2, 74, "tone");

    EXPECT_EQ (manager.getMappings(),
               (std::vector<MidiMapping> { { 5, 3, "sustain" }, { 9, 4, "decay" }, { 74, 2, "tone" } }));
    EXPECT_EQ (drivenControllers(),
               (std::map<Pair, juce::String> { { { 2, 74 }, "tone" }, { { 3, 5 }, "sustain" }, { { 4, 9 }, "decay" } }));
}

// Both entries for the same pair are kept; in the controller table the later one, sustain, wins.
TEST_F (MidiLearnManagerTest, LoadedDuplicatePairKeepsBothEntriesAndLaterOneDrives)
{
    loadMappings ({ mapTree (10, 1, "level"), mapTree (10, 1, "sustain") });

    EXPECT_EQ (manager.getMappings().size(), 2u);
    EXPECT_EQ (drivenControllers(), (std::map<Pair, juce::String> { { { 1, 10 }, "sustain" } }));
}

TEST_F (MidiLearnManagerTest, OutOfRangeMappingsAreKeptAndSavedButDriveNothing)
{
    // Only the entries with cc 0 to 127, channel 1 to 16 and a known parameter drive anything; the
    // rest are still listed and saved back unchanged.
    loadMappings ({
        mapTree (-1, 1, "level"),
        mapTree (128, 1, "level"),
        mapTree (5, 0, "level"),
        mapTree (5, 17, "level"),
        mapTree (5, 1, "nosuch"),
        mapTree ({}, {}, {}),                   // no properties: -1, -1, ""
        mapTree (127, 16, "tone"),              // the table's last entry
        mapTree ("12", "3", "decay"),           // text, as attributes of a loaded XML state
        mapTree (13, 3, "click", "SOMETHING"),  // children count whatever their type
    });

    const std::vector<MidiMapping> expected { { -1, 1, "level" }, { 128, 1, "level" }, { 5, 0, "level" },
                                              { 5, 17, "level" }, { 5, 1, "nosuch" },  { -1, -1, "" },
                                              { 127, 16, "tone" }, { 12, 3, "decay" }, { 13, 3, "click" } };
    EXPECT_EQ (manager.getMappings(), expected);

    EXPECT_EQ (drivenControllers(),
               (std::map<Pair, juce::String> { { { 16, 127 }, "tone" }, { { 3, 12 }, "decay" }, { { 3, 13 }, "click" } }));

    // Every entry is saved as MAP, whatever its type when loaded.
    manager.saveToState();
    const auto saved = savedMappings();
    ASSERT_EQ (saved.getNumChildren(), (int) expected.size());
    for (int i = 0; i < saved.getNumChildren(); ++i)
    {
        const auto map = saved.getChild (i);
        EXPECT_EQ (map.getType().toString(), "MAP");
        EXPECT_EQ ((int) map["cc"], expected[(size_t) i].cc);
        EXPECT_EQ ((int) map["ch"], expected[(size_t) i].channel);
        EXPECT_EQ (map["param"].toString(), expected[(size_t) i].paramId);
    }
}

// Learning 16/1 adds a second mapping after tone's, which sets the saved order.
TEST_F (MidiLearnManagerTest, SavedFormIsOneMapPerMappingInTheLastChild)
{
    learn (2, 74, "tone");
    learn (16, 1, "mod3_a");

    // Something added after the list, and a stale second list, must not survive a save.
    processor.apvts.state.appendChild (juce::ValueTree ("OTHER"), nullptr);
    processor.apvts.state.appendChild (juce::ValueTree ("MIDI_MAPPINGS"), nullptr);
    // The save must leave one list, as the last child, behind the OTHER tree added after it.
    manager.saveToState();

    auto& state = processor.apvts.state;
    int lists = 0;
    for (const auto& child : state)
        lists += child.hasType ("MIDI_MAPPINGS") ? 1 : 0;
    EXPECT_EQ (lists, 1);

    const auto last = state.getChild (state.getNumChildren() - 1);
    ASSERT_TRUE (last.hasType ("MIDI_MAPPINGS"));
    // Numbers are stored as ints, not text, so the XML below has plain numeric attributes.
    EXPECT_TRUE (last.getChild (0)["cc"].isInt());
    EXPECT_EQ (last.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<MIDI_MAPPINGS><MAP cc=\"74\" ch=\"2\" param=\"tone\"/><MAP cc=\"1\" ch=\"16\" param=\"mod3_a\"/></MIDI_MAPPINGS>");

    // Round trip through XML text, as the saved state travels.
    const auto xml = state.createXml();
    // Clearing first shows that the mappings come back from the XML alone, with cc and channel
    // read back from text.
    manager.clearAllMappings();
    processor.apvts.replaceState (juce::ValueTree::fromXml (*juce::parseXML (xml->toString())));
    manager.loadFromState();

    EXPECT_EQ (manager.getMappings(), (std::vector<MidiMapping> { { 74, 2, "tone" }, { 1, 16, "mod3_a" } }));
    EXPECT_EQ (drivenControllers(), (std::map<Pair, juce::String> { { { 2, 74 }, "tone" }, { { 16, 1 }, "mod3_a" } }));
}

// Clearing writes an empty list and leaves the learn state and notification count as they were.
TEST_F (MidiLearnManagerTest, ClearAllMappingsLeavesEmptyListAndLearnState)
{
    learn (1, 20, "level");
    const auto changesBefore = stateChanges;

    manager.clearAllMappings();

    EXPECT_TRUE (manager.getMappings().empty());
    ASSERT_TRUE (savedMappings().isValid());
    EXPECT_EQ (savedMappings().getNumChildren(), 0);
    EXPECT_EQ (manager.learnState.load(), MidiLearnManager::mapped);
    EXPECT_EQ (stateChanges, changesBefore);
    EXPECT_TRUE (drivenControllers().empty());
}

// A state without a list empties the mappings without touching the learn state or notifying.
TEST_F (MidiLearnManagerTest, LoadingStateWithoutListEmptiesMappingsAndKeepsLearnState)
{
    learn (1, 20, "level");
    const auto changesBefore = stateChanges;

    processor.apvts.state.removeChild (savedMappings(), nullptr);
    manager.loadFromState();

    EXPECT_TRUE (manager.getMappings().empty());
    EXPECT_TRUE (drivenControllers().empty());
    EXPECT_EQ (manager.learnState.load(), MidiLearnManager::mapped);
    EXPECT_EQ (stateChanges, changesBefore);
}

TEST_F (MidiLearnManagerTest, ProcessMidiNeverAllocates)
{
    learn (1, 20, "level");

    // 256 events: notes, the mapped controller, unmapped controllers on every channel and pitch
    // bends, all of which processMidi must pass over.
    juce::MidiBuffer buffer;
    for (int i = 0; i < 64; ++i)
    {
        buffer.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 12, 0.5f), i);
        buffer.addEvent (juce::MidiMessage::controllerEvent (1, 20, i), i);           // mapped
        buffer.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 90, i), i);  // unmapped
        buffer.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + i), i);
    }
    // Copied before any processing, so the check at the end shows processMidi leaves the buffer's
    // bytes unchanged.
    const auto before = buffer.data;

    // Both paths are checked: capturing while learning, and queueing the mapped controller once
    // learning is cancelled.
    manager.startLearn();
    {
        korvane::test::AllocationCounter counter;
        manager.processMidi (buffer); // capturing
        EXPECT_EQ (counter.count(), 0u);
    }

    manager.cancelLearn();
    {
        korvane::test::AllocationCounter counter;
        manager.processMidi (buffer); // queueing the mapped controller
        EXPECT_EQ (counter.count(), 0u);
    }

    EXPECT_EQ (buffer.data, before);
}
} // namespace
