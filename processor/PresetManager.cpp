// Reads and writes the user's ".korvane" preset files.
#include "PresetManager.h"

#include "PLKorvaneAudioProcessor.h"
#include "StateXmlParser.h"

#include <cmath>

PresetManager::PresetManager (PLKorvaneAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    presetFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (folderName);

    if (! presetFolder.exists())
        presetFolder.createDirectory();
}

bool PresetManager::isPresetXml (const juce::XmlElement& root)
{
    const auto& tag = root.getTagName();
    return tag == "PARAMETERS" || tag == "PARAMS";
}

void PresetManager::loadPresetFile (const juce::File& file)
{
    if (! file.hasFileExtension (extension))
        return;

    // A preset file is untrusted: the depth-checked parser refuses nesting that would exhaust the
    // stack of the framework's recursive one (real presets nest two levels below the root).
    auto root = parseStateXml (file.loadFileAsString());

    if (root == nullptr || ! isPresetXml (*root))
        return;

    applyPresetXml (*root);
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
        copy.removeChild (copy.getChildWithName ("MIDI_MAPPINGS"), nullptr);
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
        const auto name = tree.getPropertyName (i).toString();

        if (name != "presetIndex" && name != "presetName")
            setParameterFromText (name, tree.getProperty (name).toString());
    }

    for (const auto& child : tree)
        if (child.hasType ("PARAM"))
            setParameterFromText (child.getProperty ("id").toString(), child.getProperty ("value").toString());
}

void PresetManager::setParameterFromText (const juce::String& paramId, const juce::String& valueText)
{
    if (auto* parameter = processor.apvtsRef.getParameter (paramId))
    {
        const auto value = (float) valueText.getDoubleValue();

        // Text such as "nan" reads as not-a-number, which no range limits and which would make
        // every later block NaN: skipped, as if the file had not named the parameter.
        if (std::isnan (value))
            return;

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (processor.midiLearn.getStateLock());
    processor.apvtsRef.state.setProperty ("presetName", name, nullptr);
}

void PresetManager::clearPresetIndex()
{
    const juce::ScopedLock lock (processor.midiLearn.getStateLock());
    processor.apvtsRef.state.setProperty ("presetIndex", -1, nullptr);
}

void PresetManager::rememberFolderOf (const juce::File& file)
{
    presetFolder = file.getParentDirectory();
}
