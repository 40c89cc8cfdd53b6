// The parts of a restored state or a preset file that the plug-in reads, and nothing else.
#include "KnownState.h"

#include "StateKeys.h"

#include <cmath>
#include <set>
#include <utility>

namespace
{
namespace key = korvane::stateKey;

void copyAttribute (const juce::XmlElement& from, juce::ValueTree& to, const juce::Identifier& name)
{
    if (from.hasAttribute (name.toString()))
        to.setProperty (name, from.getStringAttribute (name).substring (0, maxStateTextLength), nullptr);
}

juce::ValueTree parameterEntryFrom (const juce::XmlElement& element, const juce::RangedAudioParameter& parameter)
{
    juce::ValueTree entry (element.getTagName());
    copyAttribute (element, entry, key::paramId);

    if (! element.hasAttribute (key::paramValue.toString()))
        return entry;

    // Read as the parameter tree reads it: the text as a float.
    const juce::var text (element.getStringAttribute (key::paramValue).substring (0, maxStateTextLength));
    const auto value = (float) text;

    if (std::isinf (value))
        entry.setProperty (key::paramValue, parameter.convertFrom0to1 (value > 0.0f ? 1.0f : 0.0f), nullptr);
    else if (! std::isnan (value))
        entry.setProperty (key::paramValue, text, nullptr);

    return entry;
}

juce::ValueTree mappingListFrom (const juce::XmlElement& element)
{
    juce::ValueTree list (key::midiMappings);

    for (auto* map : element.getChildIterator())
    {
        if (map->isTextElement())
            continue;

        if (list.getNumChildren() >= maxStateMappings)
            break;

        juce::ValueTree entry (map->getTagName());
        copyAttribute (*map, entry, key::mapCc);
        copyAttribute (*map, entry, key::mapChannel);
        copyAttribute (*map, entry, key::mapParam);
        list.appendChild (entry, nullptr);
    }

    return list;
}
} // namespace

XmlAttributeNames stateAttributeNames (const juce::AudioProcessor& processor)
{
    XmlAttributeNames names;

    for (const auto* name : { &key::paramId, &key::paramValue, &key::presetIndex, &key::presetName, &key::mapCc,
                              &key::mapChannel, &key::mapParam })
        names.insert (name->toString().toStdString());

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            names.insert (withId->paramID.toStdString());

    return names;
}

juce::ValueTree knownStateFromXml (const juce::XmlElement& root, juce::AudioProcessorValueTreeState& apvts)
{
    juce::ValueTree state (root.getTagName());

    // In the order they came, which is the order they were first set on the saved tree. The
    // parser left only attribute names the plug-in knows, some hundred at most, so reaching each
    // by its index stays cheap.
    for (int i = 0; i < root.getNumAttributes(); ++i)
        if (const auto& name = root.getAttributeName (i); name == key::presetIndex.toString() || name == key::presetName.toString())
            copyAttribute (root, state, juce::Identifier (name));

    std::set<juce::String> parametersSeen;
    bool mappingsSeen = false;

    for (auto* child : root.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        if (child->getTagName() == key::midiMappings.toString())
        {
            if (! std::exchange (mappingsSeen, true))
                state.appendChild (mappingListFrom (*child), nullptr);

            continue;
        }

        const auto id = child->getStringAttribute (key::paramId);

        if (auto* parameter = apvts.getParameter (id); parameter != nullptr && parametersSeen.insert (id).second)
            state.appendChild (parameterEntryFrom (*child, *parameter), nullptr);
    }

    return state;
}
