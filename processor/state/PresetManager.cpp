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
} // namespace

std::unique_ptr<juce::XmlElement> PresetManager::readPresetXml (const juce::File& file) const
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

    const auto names = stateAttributeNames (processor);
    const auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // A preset file is untrusted: the strict parser refuses what the framework's own could
    // mishandle (deep nesting; real presets nest two levels below the root).
    // UTF-16 text with its byte order mark is read as the framework reads it, which decodes it
    // one unit at a time without reading past the end; UTF-8 loses its byte order mark.
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text)))
        return parseStateXml (juce::String::createStringFromData (text, (int) size), names);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    if (size > 0)
        if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
            size = (size_t) (zero - text);

    if (! isValidUtf8 (text, size) && readsAsWindows1252 (text, size))
    {
        const auto utf8 = windows1252ToUtf8 (text, size);
        return parseStateXml (utf8.data(), utf8.size(), names);
    }

    return parseStateXml (text, size, names);
}

bool PresetManager::isPresetXml (const juce::XmlElement& root)
{
    const auto& tag = root.getTagName();
    return tag == korvane::stateKey::parameters.toString() || tag == "PARAMS";
}

void PresetManager::loadPresetFile (const juce::File& file)
{
    if (! file.hasFileExtension (extension))
        return;

    auto root = readPresetXml (file);

    if (root == nullptr || ! isPresetXml (*root))
        return;

    applyPresetXml (*root);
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

void PresetManager::applyPresetXml (const juce::XmlElement& root)
{
    // The parser left only the attributes the plug-in knows (some hundred at most), so reaching
    // each by its index stays cheap; the children are walked once, whatever their number.
    for (int i = 0; i < root.getNumAttributes(); ++i)
    {
        const auto& name = root.getAttributeName (i);

        if (name != korvane::stateKey::presetIndex.toString() && name != korvane::stateKey::presetName.toString())
            setParameterFromText (name, root.getAttributeValue (i));
    }

    for (auto* child : root.getChildIterator())
        if (child->getTagName() == korvane::stateKey::param.toString())
            setParameterFromText (child->getStringAttribute (korvane::stateKey::paramId),
                                  child->getStringAttribute (korvane::stateKey::paramValue));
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
