// Reads and writes the user's ".korvane" preset files.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class PLKorvaneAudioProcessor;

/** Writes the current parameter values to a preset file and reads them back. Preset files carry
    parameter values only: MIDI mappings stay with the plug-in's saved state, and loading a file
    is not a program change. Everything here runs on the message thread. */
class PresetManager
{
public:
    explicit PresetManager (PLKorvaneAudioProcessor& processorToUse);

    const juce::String& getExtension() const noexcept { return extension; }
    const juce::File& getPresetFolder() const noexcept { return presetFolder; }

    /** Loads a preset file; a file that is not a preset changes nothing. */
    void loadPresetFile (const juce::File& file);

    /** Saves the current parameters; a failed write changes nothing and leaves any old file intact. */
    void savePresetFile (const juce::File& file);

    /** True for a root element named "PARAMETERS" or "PARAMS" (case-sensitive). */
    static bool isPresetRoot (std::string_view tagName);

    /** What a file sets, in order: parameter IDs with the text of their values. */
    using PresetValues = std::vector<std::pair<juce::String, juce::String>>;

    /** Files larger than this are refused unread: a saved preset is about 10 KB. */
    static constexpr juce::int64 maxFileBytes = 1 << 20;

private:
    std::optional<PresetValues> readPresetFile (const juce::File& file) const;
    void applyPresetValues (const PresetValues& values);
    void setCurrentPresetName (const juce::String& name);
    void clearPresetIndex();
    void rememberFolderOf (const juce::File& file);
    void setParameterFromText (const juce::String& paramId, const juce::String& valueText);

    PLKorvaneAudioProcessor& processor;
    const juce::String folderName { "PL Korvane Presets" };
    const juce::String extension { ".korvane" };
    juce::File presetFolder;
};
