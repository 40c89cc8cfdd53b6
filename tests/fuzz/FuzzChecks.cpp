// What each fuzz target does with one input and checks afterwards.
#include "FuzzChecks.h"

#include "PLKorvaneAudioProcessor.h"
#include "PresetManager.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace korvane::fuzz
{
namespace
{
/** A folder of its own for the files an input is written to, removed at exit. */
const juce::File& scratchFolder()
{
    struct Scratch
    {
        Scratch() { folder.createDirectory(); }
        ~Scratch() { folder.deleteRecursively(); }
        const juce::File folder = juce::File::createTempFile ("korvane-fuzz");
    };

    static const Scratch scratch;
    return scratch.folder;
}

juce::File writeInput (const std::uint8_t* data, std::size_t size, const juce::String& fileName)
{
    auto file = scratchFolder().getChildFile (fileName);
    file.replaceWithData (data, size);
    return file;
}

/** Every parameter as the host (normalised) and the engine (plain value) see it. */
std::string checkParameters (PLKorvaneAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();
        const float normalised = ranged->getValue();
        const float plain = processor.apvts.getRawParameterValue (id)->load();
        const auto& range = ranged->getNormalisableRange();

        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            return "parameter " + id.toStdString() + " reads " + std::to_string (normalised) + " normalised";

        if (! std::isfinite (plain) || plain < range.start || plain > range.end)
            return "parameter " + id.toStdString() + " holds " + std::to_string (plain) + ", outside "
                   + std::to_string (range.start) + " .. " + std::to_string (range.end);
    }

    return {};
}

/** Where two saves part, with some bytes of each around that point. */
std::string describeDifference (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
    const auto* a = static_cast<const char*> (first.getData());
    const auto* b = static_cast<const char*> (second.getData());
    // A state block's header holds the text's length, which differs whenever the text does.
    std::size_t at = first.getSize() > 8 && second.getSize() > 8 && std::memcmp (a, "VC2!", 4) == 0 ? 8 : 0;
    while (at < first.getSize() && at < second.getSize() && a[at] == b[at])
        ++at;

    auto around = [at] (const char* bytes, std::size_t size)
    {
        std::string text;
        for (auto i = at < 60 ? 0 : at - 60; i < juce::jmin (size, at + 60); ++i)
        {
            const auto c = (unsigned char) bytes[i];
            text += (c >= 0x20 && c < 0x7f) ? std::string (1, (char) c) : "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2).toStdString();
        }
        return text;
    };

    return "they differ at byte " + std::to_string (at) + " of " + std::to_string (first.getSize()) + " and "
           + std::to_string (second.getSize()) + ":\n  first:  " + around (a, first.getSize())
           + "\n  second: " + around (b, second.getSize());
}

/** What the plug-in wrote (its own text, so the framework's parser may read it): one "PARAM"
    entry with a value for each parameter, holding the value the parameter holds. */
std::string checkEveryValueWritten (PLKorvaneAudioProcessor& processor, const juce::String& text)
{
    const auto xml = juce::parseXML (text);

    if (xml == nullptr)
        return "the plug-in wrote what it cannot read";

    int entries = 0;

    for (auto* entry : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = entry->getStringAttribute ("id");
        auto* value = processor.apvts.getRawParameterValue (id);

        if (value == nullptr || ! entry->hasAttribute ("value"))
            return "an entry without a parameter or a value: " + entry->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

        if ((float) entry->getDoubleAttribute ("value") != value->load())
            return "the entry of " + id.toStdString() + " holds another value than the parameter";

        ++entries;
    }

    if (entries != processor.getParameters().size())
        return "the plug-in wrote " + std::to_string (entries) + " parameter entries";

    return {};
}

juce::String textOfState (const juce::MemoryBlock& block)
{
    return block.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9) : juce::String();
}

juce::MemoryBlock saveState (PLKorvaneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

std::string checkStateBlock (const std::uint8_t* data, std::size_t size)
{
    PLKorvaneAudioProcessor processor;
    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    if (auto problem = checkParameters (processor); ! problem.empty())
        return "after restoring the block: " + problem;

    const auto first = saveState (processor);

    if (auto problem = checkEveryValueWritten (processor, textOfState (first)); ! problem.empty())
        return "saving the restored block: " + problem;

    processor.setStateInformation (first.getData(), (int) first.getSize());

    if (auto problem = checkParameters (processor); ! problem.empty())
        return "after restoring the saved block: " + problem;

    const auto second = saveState (processor);

    if (first != second)
        return "save, restore, save changed the block: " + describeDifference (first, second);

    return {};
}

std::string checkPresetFile (const std::uint8_t* data, std::size_t size)
{
    PLKorvaneAudioProcessor processor;
    PresetManager presets (processor);

    // Loading a preset names the current preset after its file and clears the program index; a
    // save writes the name and index current before it. One file name throughout, and a start as
    // if that file had been loaded already, so a refused input saves as an accepted one would.
    const auto file = writeInput (data, size, "fuzz.korvane");
    processor.apvts.state.setProperty ("presetName", file.getFileNameWithoutExtension(), nullptr);
    processor.apvts.state.setProperty ("presetIndex", -1, nullptr);
    presets.loadPresetFile (file);

    if (auto problem = checkParameters (processor); ! problem.empty())
        return "after loading the file: " + problem;

    presets.savePresetFile (file);
    juce::MemoryBlock first, second;
    file.loadFileAsData (first);

    if (auto problem = checkEveryValueWritten (processor, file.loadFileAsString()); ! problem.empty())
        return "saving the loaded file: " + problem;
    presets.loadPresetFile (file);

    if (auto problem = checkParameters (processor); ! problem.empty())
        return "after loading the saved file: " + problem;

    presets.savePresetFile (file);
    file.loadFileAsData (second);

    if (first != second)
        return "save, load, save changed the file: " + describeDifference (first, second);

    return {};
}

const std::vector<Target>& linkedTargets()
{
    // The processor's timers need JUCE's message manager; it lives until the process ends.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    static const std::vector<Target> targets { { "state", &checkStateBlock }, { "preset", &checkPresetFile } };
    return targets;
}

} // namespace korvane::fuzz
