// Reads and writes the user's ".korvane" preset files.
#include "PresetManager.h"

#include "PLKorvaneAudioProcessor.h"
#include "KnownState.h"
#include "ParameterWriter.h"
#include "RegularFile.h"
#include "StateKeys.h"
#include "StateXmlParser.h"
#include "Windows1252.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string_view>

PresetManager::PresetManager (PLKorvaneAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    presetFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (folderName);

    if (! presetFolder.exists())
        presetFolder.createDirectory();
}

namespace
{
/** The encoding named by the text's XML declaration, in lower case; empty when there is none.
    Read as ASCII bytes: the text is not UTF-8 when this is asked. */
std::string declaredEncoding (std::string_view text)
{
    const auto start = text.find_first_not_of (" \t\r\n");

    if (start == std::string_view::npos || text.substr (start, 5) != "<?xml")
        return {};

    const auto declaration = text.substr (start, text.find ("?>", start) - start);
    const auto name = declaration.find ("encoding");

    if (name == std::string_view::npos)
        return {};

    const auto open = declaration.find_first_of ("\"'", name);

    if (open == std::string_view::npos)
        return {};

    const auto close = declaration.find (declaration[open], open + 1);

    if (close == std::string_view::npos)
        return {};

    auto encoding = std::string (declaration.substr (open + 1, close - open - 1));
    std::transform (encoding.begin(), encoding.end(), encoding.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return encoding;
}

/** A file that is not UTF-8 and names no encoding of its own (or names UTF-8, as the one it was
    saved from did) was saved by a Windows editor in its default code page. */
bool readsAsWindows1252 (const char* text, size_t size)
{
    const auto encoding = declaredEncoding ({ text, size });
    return encoding.empty() || encoding == "utf-8" || encoding == "utf8" || encoding == "windows-1252"
        || encoding == "cp1252" || encoding == "iso-8859-1" || encoding == "latin1" || encoding == "us-ascii";
}

/** Takes what a preset file sets as the parser meets it: each root attribute that names a
    parameter, in order, then for each parameter the first "PARAM" child whose "id" names it.
    A child's value follows the root's, so it wins; a parameter's later entries are left out, as
    a restored state leaves them. */
class PresetFileReader : public StateXmlReader
{
public:
    explicit PresetFileReader (juce::AudioProcessorValueTreeState& parameterTree) : apvts (parameterTree) {}

    void startElement (int depth, std::string_view name, const XmlAttributes& attributes) override
    {
        if (depth == 0)
        {
            isPreset = PresetManager::isPresetRoot (name);

            for (const auto& attribute : attributes)
                if (const auto id = stateText (std::string (attribute.name)); apvts.getParameter (id) != nullptr)
                    values.emplace_back (id, stateText (attribute.value));
        }
        else if (depth == 1 && name == korvane::stateKey::param.toString().toRawUTF8())
        {
            const auto* id = findAttribute (attributes, korvane::stateKey::paramId.toString().toRawUTF8());
            auto* parameter = id != nullptr ? apvts.getParameter (stateText (*id)) : nullptr;

            if (parameter != nullptr && childIds.insert (parameter->paramID).second)
            {
                // A missing value reads as 0, as an empty text does.
                const auto* value = findAttribute (attributes, korvane::stateKey::paramValue.toString().toRawUTF8());
                values.emplace_back (parameter->paramID, value != nullptr ? stateText (*value) : juce::String());
            }
        }
    }

    bool isPreset = false;
    PresetManager::PresetValues values;

private:
    juce::AudioProcessorValueTreeState& apvts;
    std::set<juce::String> childIds;
};
} // namespace

std::optional<PresetManager::PresetValues> PresetManager::readPresetFile (const juce::File& file) const
{
    // Only a regular file of a preset's size is read: a pipe would block the message thread, a
    // device or a huge file would be read until memory runs out.
    if (const auto size = regularFileSize (file); ! size || *size > maxFileBytes)
        return {};

    juce::MemoryBlock bytes;

    {
        juce::FileInputStream in (file);

        // Bounded again, for a file that grew or was replaced since it was looked at.
        if (! in.openedOk() || in.readIntoMemoryBlock (bytes, (ssize_t) maxFileBytes + 1) > (size_t) maxFileBytes)
            return {};
    }

    const auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    std::string utf8;

    // A preset file is untrusted: the guarded parser reads it as it reads a state.
    // UTF-16 text with its byte order mark is decoded one unit at a time, without reading past
    // the end; UTF-8 loses its byte order mark.
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text)))
    {
        utf8 = juce::String::createStringFromData (text, (int) size).toStdString();
    }
    else
    {
        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
        {
            text += 3;
            size -= 3;
        }

        if (size > 0)
            if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
                size = (size_t) (zero - text);

        utf8 = ! isValidUtf8 (text, size) && readsAsWindows1252 (text, size) ? windows1252ToUtf8 (text, size)
                                                                            : std::string (text, size);
    }

    PresetFileReader reader (processor.apvtsRef);

    if (! readStateXml (utf8.data(), utf8.size(), stateAttributeNames (processor), reader) || ! reader.isPreset)
        return {};

    return std::move (reader.values);
}

bool PresetManager::isPresetRoot (std::string_view tagName)
{
    return tagName == korvane::stateKey::parameters.toString().toRawUTF8() || tagName == "PARAMS";
}

void PresetManager::loadPresetFile (const juce::File& file)
{
    if (! file.hasFileExtension (extension))
        return;

    const auto values = readPresetFile (file);

    if (! values)
        return;

    applyPresetValues (*values);
    canonicaliseParameters (processor);
    setCurrentPresetName (file.getFileNameWithoutExtension());
    clearPresetIndex();
    rememberFolderOf (file);
}

void PresetManager::savePresetFile (const juce::File& file)
{
    std::unique_ptr<juce::XmlElement> xml;

    {
        const juce::ScopedLock lock (processor.midiLearn.getStateLock());
        auto copy = processor.apvtsRef.copyState();
        MidiLearnManager::removeMappingsFrom (copy);
        xml = copy.createXml();
    }

    if (xml == nullptr)
        return;

    const auto target = file.hasFileExtension (extension) ? file : file.withFileExtension (extension);

    // XmlElement::writeTo goes through a temporary file beside the target and only replaces the
    // target once the whole text has been written.
    if (! xml->writeTo (target))
        return;

    setCurrentPresetName (target.getFileNameWithoutExtension());
    clearPresetIndex();
    rememberFolderOf (target);
}

void PresetManager::applyPresetValues (const PresetValues& values)
{
    for (const auto& [paramId, valueText] : values)
        setParameterFromText (paramId, valueText);
}

void PresetManager::setParameterFromText (const juce::String& paramId, const juce::String& valueText)
{
    // Text that reads as not-a-number, such as "nan", is skipped, as if the file had not named
    // the parameter.
    setPlainValue (processor.apvtsRef, paramId, (float) valueText.getDoubleValue());
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    // A file name may hold what is not a character (a lone surrogate from a Windows name, bytes
    // that are not UTF-8 in a Linux one); the saved state could not be read back with it.
    const auto clean = withScalarValuesOnly (name);
    const juce::ScopedLock lock (processor.midiLearn.getStateLock());
    processor.apvtsRef.state.setProperty (korvane::stateKey::presetName, clean, nullptr);
}

void PresetManager::clearPresetIndex()
{
    const juce::ScopedLock lock (processor.midiLearn.getStateLock());
    processor.apvtsRef.state.setProperty (korvane::stateKey::presetIndex, -1, nullptr);
}

void PresetManager::rememberFolderOf (const juce::File& file)
{
    presetFolder = file.getParentDirectory();
}
