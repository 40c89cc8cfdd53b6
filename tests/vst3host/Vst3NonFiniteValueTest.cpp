// A host may hand over a value that is not a number or infinite, through the controller or
// through the parameter queue of process(). It is ignored at the boundary: the sound stays
// finite, the value a host reads stays in 0..1, a saved state holds no such value, and once the
// host sends a proper value again a new note plays as it should.
#include "Vst3KorvaneSupport.h"

#include <limits>
#include <tuple>

namespace korvane::vst3test
{
namespace
{
enum class ValuePath { controller, processQueue };

struct NonFiniteValue
{
    const char* name;
    double value;
};

const NonFiniteValue nonFiniteValues[] {
    { "NaN", std::numeric_limits<double>::quiet_NaN() },
    { "PlusInfinity", std::numeric_limits<double>::infinity() },
    { "MinusInfinity", -std::numeric_limits<double>::infinity() },
};

// The tune sets the oscillator's phase increment, the decay the envelope's rate, the tone and
// the level the output stage's filter and gain: each would carry a NaN into every later sample.
const char* const nonFiniteTitles[] { "Tune", "Decay", "Tone", "Level" };

void PrintTo (const NonFiniteValue& value, std::ostream* os) { *os << value.name; }
void PrintTo (ValuePath path, std::ostream* os) { *os << (path == ValuePath::controller ? "controller" : "process queue"); }

using NonFiniteCase = std::tuple<ValuePath, NonFiniteValue, const char*>;

class Vst3NonFiniteValueTest : public Vst3KorvaneTest, public ::testing::WithParamInterface<NonFiniteCase>
{
protected:
    /** Sends the value the way this case does, then renders a block. */
    void send (Vst3TestHost& instance, Steinberg::Vst::ParamID id, double value, EventList* events)
    {
        ParameterChanges changes;

        if (std::get<ValuePath> (GetParam()) == ValuePath::controller)
            instance.setValue (id, value);
        else
            changes.add (id, 0, value);

        instance.process (testBlockSize, events, &changes);
    }

    /** Blocks rendered one after another, the first channel. */
    static std::vector<float> renderBlocks (Vst3TestHost& instance, int count)
    {
        std::vector<float> rendered;

        for (int block = 0; block < count; ++block)
        {
            instance.process (testBlockSize);
            rendered.insert (rendered.end(), instance.output()[0].begin(), instance.output()[0].end());
        }

        return rendered;
    }

    /** The IDs of the parameters whose saved value is not a finite number ("nan", "inf"). */
    static std::string nonFiniteEntriesIn (const std::vector<char>& state)
    {
        std::string ids;

        if (const auto xml = pluginStateXml (state))
        {
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            {
                const auto text = param->getStringAttribute ("value").toLowerCase();

                if (text.contains ("nan") || text.contains ("inf"))
                    ids += param->getStringAttribute ("id").toStdString() + "=" + text.toStdString() + " ";
            }
        }

        return ids;
    }
};

TEST_P (Vst3NonFiniteValueTest, IsIgnoredAndALaterNotePlaysNormally)
{
    // In a child process: saving a state that holds such a value is undefined behaviour in the
    // framework's number formatting, which the sanitizer build stops at.
    expectCleanRunInChildProcess ([this] {
        const auto& [path, bad, title] = GetParam();
        const auto instance = makeKorvane();
        const auto id = instance->parameterTitled (title)->id;
        std::string problems;

        EventList firstNote;
        firstNote.addNoteOn (0, 36, 1.0f);
        instance->process (testBlockSize, &firstNote);
        send (*instance, id, bad.value, nullptr);
        noteUnless (allFinite (renderBlocks (*instance, 8)), problems, "the sound after the value is not finite");
        const auto hostValue = instance->value (id);
        noteUnless (hostValue >= 0.0 && hostValue <= 1.0, problems, "the host reads " + std::to_string (hostValue));
        const auto nonFinite = nonFiniteEntriesIn (instance->saveState());
        noteUnless (nonFinite.empty(), problems, "the saved state holds " + nonFinite);

        // Back to the default, and a new note: as loud as the same note from a fresh instance.
        EventList nextNote;
        nextNote.addNoteOff (0, 36);
        nextNote.addNoteOn (0, 40, 1.0f);
        send (*instance, id, instance->parameterTitled (title)->defaultValue, &nextNote);
        const auto laterNote = renderBlocks (*instance, 16);
        const auto reference = makeKorvane()->renderNote (40, 1.0f, 17 * testBlockSize, testBlockSize);

        noteUnless (allFinite (laterNote), problems, "the later note is not finite");
        noteUnless (peakOf (laterNote) > 0.5f * peakOf (reference) && peakOf (laterNote) < 2.0f * peakOf (reference), problems,
                    "the later note peaks at " + std::to_string (peakOf (laterNote)) + ", a fresh instance's at "
                        + std::to_string (peakOf (reference)));
        return problems;
    });
}

INSTANTIATE_TEST_SUITE_P (HostSends, Vst3NonFiniteValueTest,
                          ::testing::Combine (::testing::Values (ValuePath::controller, ValuePath::processQueue),
                                              ::testing::ValuesIn (nonFiniteValues), ::testing::ValuesIn (nonFiniteTitles)),
                          [] (const auto& info) {
                              return std::string (std::get<ValuePath> (info.param) == ValuePath::controller ? "Controller" : "ProcessQueue")
                                     + std::get<NonFiniteValue> (info.param).name + std::get<const char*> (info.param);
                          });
} // namespace
} // namespace korvane::vst3test
