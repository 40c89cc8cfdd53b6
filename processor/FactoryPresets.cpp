// The 250 factory programs, generated from one small formula per category.
#include "FactoryPresets.h"

#include "ModSlotInfo.h"
#include "ParameterLayout.h"
#include "ParameterWriter.h"

#include <array>

// Duplicate ids are kept as separate entries, in the order they were added.
void FactoryPreset::addValue (const juce::String& paramId, float value)
{
    values.emplace_back (paramId, value);
}

// Adds three entries: the slot's on switch set to 1, then knobs A and B as given, in percent.
void FactoryPreset::addModule (int slot, float knobA, float knobB)
{
    addValue (modOnParamId (slot), 1.0f);
    addValue (modAParamId (slot), knobA);
    addValue (modBParamId (slot), knobB);
}

FactoryPreset makeFactoryPreset (int category, int variant)
{
    namespace id = korvane::paramId;

    // The very first program carries no values at all, so applying it leaves every parameter at
    // its default; every other program starts from the same defaults and only lists what differs.
    if (category == 0 && variant == 0)
        return { "Init 808", {} };

    // Variants come in five groups of five: V grows by group, T (the tuning) cycles within one.
    static constexpr std::array<float, 5> tunings { 0.0f, -5.0f, -2.0f, 3.0f, 5.0f };
    // Integer division picks the group: variants 0 to 4 give V = 0, 5 to 9 give 0.25, up to 20 to
    // 24 giving 1. For variant 13, V = 0.25 × 2 = 0.5 and T = tunings[3] = 3. Variants past 24
    // push V above 1.
    const auto V = 0.25f * (float) (variant / 5);
    // The double modulo keeps the index in 0 to 4 even for a negative variant: -3 gives ((-3 % 5)
    // + 5) % 5 = 2, so T = -2.
    const auto T = tunings[(size_t) (((variant % 5) + 5) % 5)];

    const auto lastCategory = numFactoryCategories - 1;
    // Category 9 and any number outside 0 to 8 both land on the last kind, so the switch and the
    // name lookup never leave the ten categories.
    const auto kind = (category >= 0 && category < lastCategory) ? category : lastCategory;

    FactoryPreset p;
    // Variant is shown from 1 and padded to two digits: category 1, variant 4 gives "Trap 05".
    p.name = getFactoryCategoryNames()[kind] + " " + juce::String (variant + 1).paddedLeft ('0', 2);
    // Every generated program sets the tuning first, before its category's values.
    p.addValue (id::tune, T);

    // Each case sets the voice from V; module knobs are in percent. For Essentials at V = 1: decay
    // 1300, pitch amount 30, click 40 and soft clip knob A at 40.
    switch (kind)
    {
        case 0: // Essentials
            p.addValue (id::decay, 400.0f + 900.0f * V);
            p.addValue (id::pitchAmount, 18.0f + 12.0f * V);
            p.addValue (id::click, 15.0f + 25.0f * V);
            p.addModule (korvane::softClipSlot, 15.0f + 25.0f * V, 100.0f);
            break;

        case 1: // Trap
            p.addValue (id::decay, 900.0f + 900.0f * V);
            p.addValue (id::release, 250.0f + 200.0f * V);
            p.addValue (id::pitchAmount, 14.0f + 10.0f * V);
            p.addValue (id::pitchTime, 60.0f + 40.0f * V);
            p.addValue (id::click, 10.0f + 20.0f * V);
            // Tone falls as V grows, from 9000 at V = 0 to 6000 at V = 1.
            p.addValue (id::tone, 9000.0f - 3000.0f * V);
            p.addModule (korvane::tubeSlot, 30.0f + 25.0f * V, 100.0f);
            p.addModule (korvane::softClipSlot, 20.0f, 100.0f);
            break;

        case 2: // Punch
            p.addValue (id::decay, 160.0f + 220.0f * V);
            p.addValue (id::release, 90.0f + 80.0f * V);
            p.addValue (id::pitchAmount, 26.0f + 14.0f * V);
            p.addValue (id::pitchTime, 28.0f + 18.0f * V);
            p.addValue (id::click, 40.0f + 35.0f * V);
            p.addModule (korvane::softClipSlot, 25.0f + 15.0f * V, 100.0f);
            p.addModule (korvane::transientSlot, 60.0f + 25.0f * V, 45.0f);
            break;

        case 3: // Sub Bass
            p.addValue (id::sustain, 75.0f + 20.0f * V);
            p.addValue (id::decay, 1200.0f + 700.0f * V);
            p.addValue (id::release, 350.0f + 250.0f * V);
            p.addValue (id::pitchAmount, 5.0f + 6.0f * V);
            p.addValue (id::pitchTime, 90.0f + 60.0f * V);
            p.addValue (id::click, 12.0f * V);
            p.addValue (id::tone, 3200.0f + 2500.0f * V);
            p.addModule (korvane::subBoostSlot, 45.0f, 40.0f + 25.0f * V);
            break;

        case 4: // Growl
            p.addValue (id::sustain, 60.0f + 25.0f * V);
            p.addValue (id::decay, 700.0f + 500.0f * V);
            p.addValue (id::glide, 40.0f + 80.0f * V);
            p.addValue (id::tone, 5200.0f + 2400.0f * V);
            p.addModule (korvane::fuzzSlot, 25.0f + 30.0f * V, 45.0f + 25.0f * V);
            p.addModule (korvane::sineFoldSlot, 20.0f + 30.0f * V, 35.0f + 20.0f * V);
            break;

        case 5: // Distorted
            p.addValue (id::decay, 700.0f + 700.0f * V);
            p.addValue (id::sustain, 10.0f);
            p.addValue (id::tone, 6200.0f + 2200.0f * V);
            p.addValue (id::level, -2.0f);
            p.addModule (korvane::tubeSlot, 45.0f + 25.0f * V, 100.0f);
            p.addModule (korvane::crunchSlot, 30.0f + 30.0f * V, 80.0f);
            p.addModule (korvane::hardClipSlot, 20.0f + 30.0f * V, 100.0f);
            break;

        case 6: // Knock
            p.addValue (id::decay, 350.0f + 350.0f * V);
            p.addValue (id::pitchAmount, 30.0f + 12.0f * V);
            p.addValue (id::pitchTime, 22.0f + 20.0f * V);
            p.addValue (id::click, 30.0f + 30.0f * V);
            p.addModule (korvane::lowMidEqSlot, 40.0f + 20.0f * V, 55.0f);
            p.addModule (korvane::softClipSlot, 30.0f, 100.0f);
            p.addModule (korvane::transientSlot, 65.0f + 20.0f * V, 50.0f);
            break;

        case 7: // Lo-Fi
            p.addValue (id::decay, 500.0f + 600.0f * V);
            p.addValue (id::tone, 7000.0f - 2600.0f * V);
            p.addModule (korvane::bitCrushSlot, 25.0f + 35.0f * V, 55.0f + 25.0f * V);
            p.addModule (korvane::downsampleSlot, 15.0f + 30.0f * V, 45.0f + 25.0f * V);
            p.addModule (korvane::softClipSlot, 20.0f, 100.0f);
            break;

        case 8: // Boom
            p.addValue (id::decay, 1400.0f + 500.0f * V);
            p.addValue (id::release, 350.0f + 150.0f * V);
            p.addValue (id::pitchAmount, 26.0f + 14.0f * V);
            p.addValue (id::pitchTime, 130.0f + 90.0f * V);
            p.addValue (id::click, 8.0f + 10.0f * V);
            p.addModule (korvane::octaveSubSlot, 30.0f + 25.0f * V, 50.0f);
            p.addModule (korvane::tubeSlot, 25.0f + 15.0f * V, 100.0f);
            break;

        default: // Classic: the low punch's frequency cycles with the variant, not with V
            p.addValue (id::decay, 500.0f + 500.0f * V);
            p.addValue (id::pitchAmount, 20.0f);
            p.addValue (id::click, 18.0f + 12.0f * V);
            // Knob A steps through 30, 42, 54, 66, 78, 90 and repeats every six variants, so
            // variants 0 and 6 share it.
            p.addModule (korvane::lowPunchSlot, 30.0f + 12.0f * (float) (variant % 6), 62.0f + 20.0f * V);
            p.addModule (korvane::tapeSlot, 25.0f + 20.0f * V, 100.0f);
            p.addModule (korvane::optoCompSlot, 40.0f + 20.0f * V, 25.0f);
            break;
    }

    return p;
}

std::vector<FactoryPreset> buildFactoryPresets()
{
    std::vector<FactoryPreset> presets;
    // The loops push exactly numFactoryPresets entries, so this one reservation covers them all.
    presets.reserve ((size_t) numFactoryPresets);

    // Category-major order makes a program's index category × 25 + variant; index 37 is Trap,
    // variant 12.
    for (int category = 0; category < numFactoryCategories; ++category)
        for (int variant = 0; variant < factoryPresetsPerCategory; ++variant)
            presets.push_back (makeFactoryPreset (category, variant));

    return presets;
}

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // A function-local static: built on the first call, with initialisation done once even if
    // several threads call at the same time.
    static const auto presets = buildFactoryPresets();
    return presets;
}

const juce::StringArray& getFactoryCategoryNames()
{
    // makeFactoryPreset indexes this list with its category kind, so the names must stay ten and
    // in the order of the switch cases.
    static const juce::StringArray names { "Essentials", "Trap", "Punch", "Sub Bass", "Growl",
                                           "Distorted", "Knock", "Lo-Fi", "Boom", "Classic" };
    return names;
}

bool isFactoryPresetIndex (int index)
{
    // Casting to unsigned turns any negative index into a very large one, so this single
    // comparison rejects both ends.
    return (size_t) (unsigned int) index < getFactoryPresets().size();
}

juce::String getFactoryPresetName (int index)
{
    return isFactoryPresetIndex (index) ? getFactoryPresets()[(size_t) index].name : juce::String();
}

void applyFactoryPreset (juce::AudioProcessorValueTreeState& apvts, const FactoryPreset& preset)
{
    // The preset's values are written in the order they were added: the tuning first, then the
    // category's parameters and modules.
    applyPlainValuesOverDefaults (apvts, preset.values);
}

bool applyFactoryPreset (juce::AudioProcessorValueTreeState& apvts, int index)
{
    // Checked before indexing, since the subscript below does no bounds check of its own.
    if (! isFactoryPresetIndex (index))
        return false;

    applyFactoryPreset (apvts, getFactoryPresets()[(size_t) index]);
    return true;
}
