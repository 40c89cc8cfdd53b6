// Reads and writes the user's ".korvane" preset files.
#include "PresetManager.h"

#include "PLKorvaneAudioProcessor.h"
#include "ParameterWriter.h"
#include "StateKeys.h"
#include "StateXmlParser.h"

PresetManager::PresetManager (PLKorvaneAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    presetFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (folderName);

    if (! presetFolder.exists())
        presetFolder.createDirectory();
}

std::unique_ptr<juce::XmlElement> PresetManager::readPresetXml (const juce::File& file)
{
    // A preset file is untrusted: the strict parser refuses what the framework's own could
    // mishandle (malformed UTF-8, deep nesting; real presets nest two levels below the root).
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    const auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // UTF-16 text with its byte order mark is read as the framework reads it, which decodes it
    // one unit at a time without reading past the end; UTF-8 loses its byte order mark.
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text)))
        return parseStateXml (juce::String::createStringFromData (text, (int) size));

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    return parseStateXml (text, size);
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
    const auto tree = juce::ValueTree::fromXml (root);

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        if (name != korvane::stateKey::presetIndex && name != korvane::stateKey::presetName)
            setParameterFromText (name.toString(), tree.getProperty (name).toString());
    }

    for (const auto& child : tree)
        if (child.hasType (korvane::stateKey::param))
            setParameterFromText (child.getProperty (korvane::stateKey::paramId).toString(),
                                  child.getProperty (korvane::stateKey::paramValue).toString());
}

void PresetManager::setParameterFromText (const juce::String& paramId, const juce::String& valueText)
{
    // Text that reads as not-a-number, such as "nan", is skipped, as if the file had not named
    // the parameter.
    setPlainValue (processor.apvtsRef, paramId, (float) valueText.getDoubleValue());
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (processor.midiLearn.getStateLock());
    processor.apvtsRef.state.setProperty (korvane::stateKey::presetName, name, nullptr);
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
