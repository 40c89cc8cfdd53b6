// Tests of the factory programs: names, values worked out from the category formulas, and applying them.
#include "FactoryPresets.h"
#include "LayoutTestProcessor.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <set>

namespace
{
using korvane::test::HostChangeRecorder;
using korvane::test::LayoutTestProcessor;

// The category formulas as data: value = base + perV * V (+ perCycle * (v mod 6) for a knob a).
struct Term
{
    const char* id;
    double base;
    // perV multiplies V, which the program's variant sets to one of 0, 0.25, 0.5, 0.75 or 1.
    double perV;
};

// Each module term turns slot's module on and sets its knobs a and b. Only Classic's slot 4 gives
// aPerCycle a value; for every other term it stays 0.
struct ModuleTerm
{
    int slot;
    double aBase, aPerV, bBase, bPerV;
    double aPerCycle = 0.0;
};

struct CategoryFormula
{
    // The name also builds the expected program name. The list order is the category index,
    // program / 25.
    const char* name;
    std::vector<Term> values;
    std::vector<ModuleTerm> modules;
};

// The function-local static is built once, on the first call, and returned by reference, so
// callers share one table.
const std::vector<CategoryFormula>& categoryFormulas()
{
    static const std::vector<CategoryFormula> formulas {
        { "Essentials", { { "decay", 400, 900 }, { "pitch_amt", 18, 12 }, { "click", 15, 25 } },
          { { 10, 15, 25, 100, 0 } } },
        { "Trap", { { "decay", 900, 900 }, { "release", 250, 200 }, { "pitch_amt", 14, 10 }, { "pitch_time", 60, 40 },
                    { "click", 10, 20 }, { "tone", 9000, -3000 } },
          { { 8, 30, 25, 100, 0 }, { 10, 20, 0, 100, 0 } } },
        { "Punch", { { "decay", 160, 220 }, { "release", 90, 80 }, { "pitch_amt", 26, 14 }, { "pitch_time", 28, 18 },
                     { "click", 40, 35 } },
          { { 10, 25, 15, 100, 0 }, { 27, 60, 25, 45, 0 } } },
        { "Sub Bass", { { "sustain", 75, 20 }, { "decay", 1200, 700 }, { "release", 350, 250 }, { "pitch_amt", 5, 6 },
                        { "pitch_time", 90, 60 }, { "click", 0, 12 }, { "tone", 3200, 2500 } },
          { { 6, 45, 0, 40, 25 } } },
        { "Growl", { { "sustain", 60, 25 }, { "decay", 700, 500 }, { "glide", 40, 80 }, { "tone", 5200, 2400 } },
          { { 12, 25, 30, 45, 25 }, { 14, 20, 30, 35, 20 } } },
        { "Distorted", { { "decay", 700, 700 }, { "sustain", 10, 0 }, { "tone", 6200, 2200 }, { "level", -2, 0 } },
          { { 8, 45, 25, 100, 0 }, { 11, 30, 30, 80, 0 }, { 18, 20, 30, 100, 0 } } },
        { "Knock", { { "decay", 350, 350 }, { "pitch_amt", 30, 12 }, { "pitch_time", 22, 20 }, { "click", 30, 30 } },
          { { 3, 40, 20, 55, 0 }, { 10, 30, 0, 100, 0 }, { 27, 65, 20, 50, 0 } } },
        { "Lo-Fi", { { "decay", 500, 600 }, { "tone", 7000, -2600 } },
          { { 16, 25, 35, 55, 25 }, { 17, 15, 30, 45, 25 }, { 10, 20, 0, 100, 0 } } },
        { "Boom", { { "decay", 1400, 500 }, { "release", 350, 150 }, { "pitch_amt", 26, 14 }, { "pitch_time", 130, 90 },
                    { "click", 8, 10 } },
          { { 7, 30, 25, 50, 0 }, { 8, 25, 15, 100, 0 } } },
        { "Classic", { { "decay", 500, 500 }, { "pitch_amt", 20, 0 }, { "click", 18, 12 } },
          { { 4, 30, 0, 62, 20, 12 }, { 9, 25, 20, 100, 0 }, { 25, 40, 20, 25, 0 } } },
    };
    return formulas;
}

/** The plain values program p names, worked out in double precision from its category's formula. */
std::map<juce::String, double> expectedValues (int program)
{
    // Programs run in blocks of 25 per category. Program 0 takes the first Essentials place as the
    // initial program, names no values, and so expects every parameter at its default.
    const int category = program / 25, variant = program % 25;
    if (program == 0)
        return {};

    // Integer division makes V step by 0.25 every five variants. Variants 0 to 4 give 0 and
    // variants 20 to 24 give 1; program 205 is variant 5, so V = 0.25.
    const double V = 0.25 * (variant / 5);
    // The tuning cycles with variant mod 5. Program 229 is variant 4, so its tune is 5.
    const double tunings[] = { 0, -5, -2, 3, 5 };
    const auto& formula = categoryFormulas()[(size_t) category];

    // Tune is always named, even when it is 0, so every program other than 0 expects it.
    std::map<juce::String, double> values { { "tune", tunings[variant % 5] } };
    for (const auto& term : formula.values)
        values[term.id] = term.base + term.perV * V;

    for (const auto& m : formula.modules)
    {
        values[modOnParamId (m.slot)] = 1.0;
        // Knob a may also follow variant mod 6. Classic program 230 is variant 5, giving 30 + 20 x
        // 0.25... no: aPerV is 0, so 30 + 12 x 5 = 90. Program 231 is variant 6, which wraps to
        // 30.
        values[modAParamId (m.slot)] = m.aBase + m.aPerV * V + m.aPerCycle * (variant % 6);
        values[modBParamId (m.slot)] = m.bBase + m.bPerV * V;
    }
    return values;
}

/** Nearest point of the parameter's grid, a value exactly half-way going up. */
double snapped (const juce::RangedAudioParameter& parameter, double value)
{
    const auto& range = parameter.getNormalisableRange();
    const auto stepsPerUnit = std::round (1.0 / (double) range.interval); // 1 or 10: exact in binary
    // Adding 0.5 and flooring rounds a half step up. Release 387.5 becomes 388, and knob 36.25
    // becomes 362.5 tenths, then 363, then 36.3.
    return std::floor (value * stepsPerUnit + 0.5) / stepsPerUnit;
}

/** Every parameter either holds the program's (snapped) value or its default. */
void expectProgramValues (LayoutTestProcessor& processor, const std::map<juce::String, double>& named)
{
    for (auto* p : processor.getParameters())
    {
        auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (p);
        SCOPED_TRACE (parameter.paramID.toStdString());

        // Named IDs are compared in plain units against the snapped value. Every other parameter
        // is compared in normalised form with its default, which shows that applying the program
        // reset it.
        if (const auto it = named.find (parameter.paramID); it != named.end())
            EXPECT_NEAR (processor.plainValue (parameter.paramID), snapped (parameter, it->second), 1.0e-3);
        else
            EXPECT_NEAR (parameter.getValue(), parameter.getDefaultValue(), 1.0e-6);
    }
}

/** Moves every parameter far from its default. */
void moveEveryParameter (LayoutTestProcessor& processor)
{
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
}

TEST (FactoryPresets, ListHoldsTwoHundredFiftyProgramsInTenCategories)
{
    // Ten categories of 25 make 250; program 0 stands in the first Essentials place.
    EXPECT_EQ (getFactoryPresets().size(), 250u);
    EXPECT_EQ (getFactoryCategoryNames(),
               juce::StringArray ({ "Essentials", "Trap", "Punch", "Sub Bass", "Growl", "Distorted", "Knock", "Lo-Fi",
                                    "Boom", "Classic" }));
}

TEST (FactoryPresets, ProgramNamesFollowCategoryAndVariant)
{
    // Names are the category plus variant + 1, padded to two digits, except "Init 808". Any index
    // outside 0 to 249 gives an empty name, including the int extremes.
    const std::pair<int, const char*> cases[] = {
        { 0, "Init 808" },      { 1, "Essentials 02" }, { 24, "Essentials 25" }, { 25, "Trap 01" },
        { 62, "Punch 13" },     { 99, "Sub Bass 25" },  { 100, "Growl 01" },     { 137, "Distorted 13" },
        { 150, "Knock 01" },    { 175, "Lo-Fi 01" },    { 205, "Boom 06" },      { 249, "Classic 25" },
        { -1, "" },             { 250, "" },            { INT_MIN, "" },         { INT_MAX, "" },
    };

    for (const auto& [index, name] : cases)
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (getFactoryPresetName (index), name);
    }

    // A category number past the list is made as the last category.
    EXPECT_EQ (makeFactoryPreset (12, 3).name, "Classic 04");
    EXPECT_EQ (makeFactoryPreset (12, 3).values, makeFactoryPreset (9, 3).values);
}

TEST (FactoryPresets, HandWorkedProgramsSetTheirValues)
{
    struct Case
    {
        int program;
        std::map<juce::String, double> values; // all that the program names
    };

    const Case cases[] = {
        // Essentials 02: V = 0, T = -5
        { 1, { { "tune", -5 }, { "decay", 400 }, { "pitch_amt", 18 }, { "click", 15 },
               { "mod10_on", 1 }, { "mod10_a", 15 }, { "mod10_b", 100 } } },
        // Boom 06: V = 0.25, T = 0; release 387.5 and the knobs 36.25 and 28.75 go up to the next step
        { 205, { { "tune", 0 }, { "decay", 1525 }, { "release", 388 }, { "pitch_amt", 29.5 }, { "pitch_time", 152.5 },
                 { "click", 10.5 }, { "mod7_on", 1 }, { "mod7_a", 36.3 }, { "mod7_b", 50 },
                 { "mod8_on", 1 }, { "mod8_a", 28.8 }, { "mod8_b", 100 } } },
        // Classic 05, 06, 07: the low punch's knob a follows v mod 6
        { 229, { { "tune", 5 }, { "decay", 500 }, { "pitch_amt", 20 }, { "click", 18 },
                 { "mod4_on", 1 }, { "mod4_a", 78 }, { "mod4_b", 62 }, { "mod9_on", 1 }, { "mod9_a", 25 }, { "mod9_b", 100 },
                 { "mod25_on", 1 }, { "mod25_a", 40 }, { "mod25_b", 25 } } },
        { 230, { { "tune", 0 }, { "decay", 625 }, { "pitch_amt", 20 }, { "click", 21 },
                 { "mod4_on", 1 }, { "mod4_a", 90 }, { "mod4_b", 67 }, { "mod9_on", 1 }, { "mod9_a", 30 }, { "mod9_b", 100 },
                 { "mod25_on", 1 }, { "mod25_a", 45 }, { "mod25_b", 25 } } },
        { 231, { { "tune", -5 }, { "decay", 625 }, { "pitch_amt", 20 }, { "click", 21 },
                 { "mod4_on", 1 }, { "mod4_a", 30 }, { "mod4_b", 67 }, { "mod9_on", 1 }, { "mod9_a", 30 }, { "mod9_b", 100 },
                 { "mod25_on", 1 }, { "mod25_a", 45 }, { "mod25_b", 25 } } },
    };

    // Each case starts from a fresh processor with every parameter moved. Parameters the program
    // leaves out pass only if applying put them back at their defaults.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("program " + juce::String (c.program));
        LayoutTestProcessor processor;
        moveEveryParameter (processor);
        ASSERT_TRUE (applyFactoryPreset (processor.apvts, c.program));
        expectProgramValues (processor, c.values);
    }
}

TEST (FactoryPresets, EveryProgramMatchesItsCategoryFormula)
{
    LayoutTestProcessor processor;

    for (int program = 0; program < 250; ++program)
    {
        SCOPED_TRACE ("program " + juce::String (program) + " " + getFactoryPresetName (program));
        const auto& preset = getFactoryPresets()[(size_t) program];
        const auto expected = expectedValues (program);

        // The expected name is worked out independently of getFactoryPresetName, from the formula
        // table's category names.
        const auto expectedName = program == 0 ? juce::String ("Init 808")
                                               : juce::String (categoryFormulas()[(size_t) program / 25].name) + " "
                                                     + juce::String (program % 25 + 1).paddedLeft ('0', 2);
        EXPECT_EQ (preset.name, expectedName);

        std::set<juce::String> ids;
        for (const auto& [id, value] : preset.values)
        {
            // set::insert reports false when the ID is already present, so a duplicate pair fails
            // here.
            EXPECT_TRUE (ids.insert (id).second) << id << " named twice";
            EXPECT_NE (processor.apvts.getParameter (id), nullptr) << id;
        }
        // The preset must name as many distinct IDs as the formula produces; the value check below
        // then ties each one to its expected value.
        EXPECT_EQ (ids.size(), expected.size());

        // Applied on top of the previous program, so anything left over would show.
        applyFactoryPreset (processor.apvts, program);
        expectProgramValues (processor, expected);
    }
}

TEST (FactoryPresets, ProgramZeroNotifiesEveryParameterOnceWithItsDefault)
{
    LayoutTestProcessor processor;
    moveEveryParameter (processor);
    // The recorder is attached after the parameters are moved, so it holds only the notifications
    // made by applying the program.
    HostChangeRecorder recorder (processor);

    ASSERT_TRUE (applyFactoryPreset (processor.apvts, 0));

    const auto& parameters = processor.getParameters();
    // All 132 parameters must be notified exactly once, in index order, each with its default
    // normalised value.
    ASSERT_EQ (parameters.size(), 132);
    ASSERT_EQ (recorder.changes.size(), 132u);
    for (int i = 0; i < 132; ++i)
    {
        SCOPED_TRACE (processor.idOf (i));
        EXPECT_EQ (recorder.changes[(size_t) i].parameterIndex, i);
        EXPECT_EQ (recorder.changes[(size_t) i].value01, parameters[i]->getDefaultValue());
        EXPECT_NEAR (parameters[i]->getValue(), parameters[i]->getDefaultValue(), 1.0e-6);
    }
}

TEST (FactoryPresets, ProgramValuesFollowTheDefaultsInPairOrder)
{
    LayoutTestProcessor processor;
    HostChangeRecorder recorder (processor);

    ASSERT_TRUE (applyFactoryPreset (processor.apvts, 1));

    // Program 1 first notifies all 132 defaults. Its seven named values then follow at positions
    // 132 to 138, in the order the preset lists its pairs.
    ASSERT_EQ (recorder.changes.size(), 132u + 7u);
    const char* order[] = { "tune", "decay", "pitch_amt", "click", "mod10_on", "mod10_a", "mod10_b" };
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (processor.idOf (recorder.changes[132 + i].parameterIndex), order[i]);
}

TEST (FactoryPresets, IndexOutsideTheListChangesNothing)
{
    LayoutTestProcessor processor;
    // Applying program 120 and then moving tone leaves a state that matches neither the defaults
    // nor any program, so a partial change would show.
    applyFactoryPreset (processor.apvts, 120);
    processor.apvts.getParameter ("tone")->setValueNotifyingHost (0.123f);

    std::vector<float> before;
    for (auto* p : processor.getParameters())
        before.push_back (p->getValue());

    // The indexes are those just past each end of the list and the int extremes. Each must be
    // rejected, return false and send no host notification.
    for (const int index : { -1, 250, 251, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (index);
        HostChangeRecorder recorder (processor);
        EXPECT_FALSE (isFactoryPresetIndex (index));
        EXPECT_FALSE (applyFactoryPreset (processor.apvts, index));
        EXPECT_TRUE (recorder.changes.empty());
    }

    // Values are compared exactly with the snapshot, so even a change that notifies no host would
    // fail here.
    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_EQ (processor.getParameters()[i]->getValue(), before[(size_t) i]) << processor.idOf (i);
}
} // namespace
