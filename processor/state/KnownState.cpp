// The parts of a restored state or a preset file that the plug-in reads, and nothing else.
#include "KnownState.h"

#include "StateKeys.h"

#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
namespace key = korvane::stateKey;

// Compares the UTF-8 bytes exactly, so case matters here, unlike the root's type check in
// readRoot.
bool isNamed (std::string_view name, const juce::Identifier& identifier)
{
    return name == identifier.toString().toRawUTF8();
}

/** The plain value a parameter holds once the text was restored into it, as the parameter tree
    reads the text: as a float. */
float restoredPlainValue (const juce::RangedAudioParameter& parameter, const juce::String* text)
{
    // A missing text becomes not-a-number, so it takes the default branch below just as a text
    // that reads as not-a-number does.
    const auto value = text != nullptr ? (float) juce::var (*text) : std::numeric_limits<float>::quiet_NaN();

    if (std::isnan (value))
        return parameter.convertFrom0to1 (parameter.getDefaultValue());

    // The normalised ends 1 and 0 give the top and the bottom of the range, whatever the range's
    // skew.
    if (std::isinf (value))
        return parameter.convertFrom0to1 (value > 0.0f ? 1.0f : 0.0f);

    // The round trip through the normalised range limits the value and snaps it to the interval;
    // with a range of 0 to 10 in steps of 1, "3.6" reads 4 and "12" reads 10.
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
}

/** Takes the known parts of a state's text as the parser meets them; see readKnownState. */
class KnownStateReader : public StateXmlReader
{
public:
    explicit KnownStateReader (juce::AudioProcessorValueTreeState& parameterTree)
        : apvts (parameterTree), state (parameterTree.state.getType())
    {
    }

    void startElement (int depth, std::string_view name, const XmlAttributes& attributes) override
    {
        // Mappings are taken only inside the first mapping list, and only until maxStateMappings
        // have been taken; any deeper element is ignored.
        if (depth == 0)
            readRoot (name, attributes);
        else if (depth == 1)
            readChild (name, attributes);
        else if (depth == 2 && inFirstMappingList && mappings.getNumChildren() < maxStateMappings)
            readMapping (attributes);
    }

    /** The tree, once the whole text was read. */
    std::optional<juce::ValueTree> result()
    {
        // A root of another type yields nothing at all, not even a tree of defaults.
        if (! rootMatches)
            return {};

        // The entries read from the text come first, in their order; each parameter the text did
        // not name follows with a null text, which gives its default, so every parameter ends up
        // with exactly one entry.
        for (auto& entry : entries)
            state.appendChild (entry, nullptr);

        for (auto* parameter : apvts.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ! parametersSeen.count (ranged->paramID))
                state.appendChild (parameterEntry (*ranged, nullptr), nullptr);

        // A mapping list that was present but empty is still appended, so a restore sees an empty
        // list rather than none.
        if (mappingsSeen)
            state.appendChild (mappings, nullptr);

        return state;
    }

private:
    void readRoot (std::string_view name, const XmlAttributes& attributes)
    {
        // The root's type is compared without regard to case; only the two preset properties are
        // copied from its attributes, as cut text.
        rootMatches = juce::String::fromUTF8 (name.data(), (int) name.size()).equalsIgnoreCase (state.getType().toString());

        // In the order they came, which is the order they were first set on the saved tree.
        for (const auto& attribute : attributes)
            for (const auto* known : { &key::presetIndex, &key::presetName })
                if (isNamed (attribute.name, *known))
                    state.setProperty (*known, stateText (attribute.value), nullptr);
    }

    void readChild (std::string_view name, const XmlAttributes& attributes)
    {
        // Any element at this depth ends the mapping list before it, so mappings under a later
        // child are never read.
        inFirstMappingList = false;

        // A mapping list is never a parameter's entry.
        if (isNamed (name, key::midiMappings))
        {
            // std::exchange returns the earlier flag, so only the first "MIDI_MAPPINGS" child
            // opens reading; a later one is skipped whole.
            inFirstMappingList = ! std::exchange (mappingsSeen, true);
            return;
        }

        const auto* id = findAttribute (attributes, key::paramId.toString().toRawUTF8());
        auto* parameter = id != nullptr ? apvts.getParameter (stateText (*id)) : nullptr;

        // A child with no "id", an unknown ID or an ID already taken is dropped, whatever its
        // element name, so the first entry for a parameter wins.
        if (parameter == nullptr || ! parametersSeen.insert (parameter->paramID).second)
            return;

        const auto* value = findAttribute (attributes, key::paramValue.toString().toRawUTF8());
        // A missing "value" attribute passes a null text, which gives the parameter's default.
        const auto text = value != nullptr ? std::optional<juce::String> (stateText (*value)) : std::nullopt;
        entries.push_back (parameterEntry (*parameter, text ? &*text : nullptr));
    }

    void readMapping (const XmlAttributes& attributes)
    {
        // The mapping's own element name is not checked; each value is kept as cut text, and an
        // absent attribute is simply left out.
        juce::ValueTree entry (key::map);

        for (const auto* name : { &key::mapCc, &key::mapChannel, &key::mapParam })
            if (const auto* value = findAttribute (attributes, name->toString().toRawUTF8()))
                entry.setProperty (*name, stateText (*value), nullptr);

        mappings.appendChild (entry, nullptr);
    }

    static juce::ValueTree parameterEntry (const juce::RangedAudioParameter& parameter, const juce::String* valueText)
    {
        juce::ValueTree entry (key::param);
        entry.setProperty (key::paramId, parameter.paramID, nullptr);
        // A double, as the parameter tree itself writes a value.
        entry.setProperty (key::paramValue, (double) restoredPlainValue (parameter, valueText), nullptr);
        return entry;
    }

    juce::AudioProcessorValueTreeState& apvts;
    juce::ValueTree state;
    juce::ValueTree mappings { key::midiMappings };
    std::vector<juce::ValueTree> entries;
    std::set<juce::String> parametersSeen;
    bool rootMatches = false, mappingsSeen = false, inFirstMappingList = false;
};
} // namespace

XmlAttributeNames stateAttributeNames (const juce::AudioProcessor& processor)
{
    XmlAttributeNames names;

    for (const auto* name : { &key::paramId, &key::paramValue, &key::presetIndex, &key::presetName, &key::mapCc,
                              &key::mapChannel, &key::mapParam })
        names.insert (name->toString().toStdString());

    // Parameter IDs are kept too, because a preset file may carry each value as an attribute of
    // its root.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            names.insert (withId->paramID.toStdString());

    return names;
}

juce::String stateText (const std::string& utf8)
{
    // Cut in bytes first, at the start of a character, so a long value costs no more than the
    // characters kept (at most four bytes each).
    auto bytes = juce::jmin (utf8.size(), (size_t) maxStateTextLength * 4);

    // Steps back over continuation bytes (10xxxxxx), so the cut falls on the lead byte of a
    // character and never splits one; the substring then keeps at most maxStateTextLength
    // characters.
    while (bytes < utf8.size() && bytes > 0 && ((unsigned char) utf8[bytes] & 0xc0) == 0x80)
        --bytes;

    return juce::String::fromUTF8 (utf8.data(), (int) bytes).substring (0, maxStateTextLength);
}

std::optional<int> stateInteger (const juce::var& value)
{
    if (value.isInt())
        return (int) value;

    if (value.isInt64() || value.isDouble())
    {
        const auto number = (double) value;

        // Only a whole number within int's range passes: 3.0 reads 3, while 3.5 and 1e10 read
        // nothing.
        if (number == std::floor (number) && number >= INT_MIN && number <= INT_MAX)
            return (int) number;

        return {};
    }

    if (! value.isString())
        return {};

    const auto text = value.toString();
    auto p = text.getCharPointer();
    // Only a leading '-' is taken; '+', spaces and anything other than a digit refuse the text.
    const bool negative = *p == '-';

    if (negative)
        ++p;

    if (p.isEmpty())
        return {};

    juce::int64 magnitude = 0;

    for (; ! p.isEmpty(); ++p)
    {
        if (*p < '0' || *p > '9')
            return {};

        magnitude = magnitude * 10 + (*p - '0');

        // Stopping once the magnitude passes INT_MAX + 1 keeps the int64 from overflowing on a
        // long run of digits; INT_MAX + 1 itself is allowed, so "-2147483648" reads, while
        // "2147483648" is refused below.
        if (magnitude > (juce::int64) INT_MAX + 1)
            return {};
    }

    const auto number = negative ? -magnitude : magnitude;

    if (number < INT_MIN || number > INT_MAX)
        return {};

    return (int) number;
}

std::optional<juce::ValueTree> readKnownState (const char* utf8Bytes, size_t numBytes, juce::AudioProcessorValueTreeState& apvts)
{
    KnownStateReader reader (apvts);

    // A text that the parser refuses yields nothing; otherwise the reader builds the tree from
    // what it was handed.
    if (! readStateXml (utf8Bytes, numBytes, stateAttributeNames (apvts.processor), reader))
        return {};

    return reader.result();
}
