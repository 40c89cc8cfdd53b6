// Console renderer: loads a Korvane VST3 bundle as a host does and renders MIDI through it to a WAV file.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <RegularFile.h>
#include <StateXmlParser.h>
#include <VST3BundleFile.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

namespace
{
const char* const usage = R"(Usage: korvane_render [options] <output.wav>

Loads the Korvane VST3 bundle as a host does and renders MIDI through it to a WAV file.

  --plugin <bundle.vst3>  plug-in bundle to load (default: the one this build made)
  --midi <file.mid>       MIDI file to play (default: a built-in demo of kicks and an 808 line)
  --state <file>          state to restore first: a file written by --save-state, a .vstpreset,
                          or the plug-in's own state block (binary or its XML text)
  --program <n>           factory program to choose (after --state)
  --set <id>=<value>      set a parameter in its own units, e.g. --set sustain=50 (after
                          --program; may be repeated)
  --rate <hz>             sample rate (default 48000)
  --block <n>             block size (default 512)
  --tail <seconds>        time rendered after the last MIDI event (default: the plug-in's tail)
  --bits <16|24|32>       WAV sample format; 32 writes floats (default 24)
  --save-state <file>     write the host's state of the plug-in after rendering
  --list                  print the plug-in's parameters (as --state, --program and --set
                          leave them) and programs; without an output file, stop there

       korvane_render [options] --batch <cases.txt>

Renders many cases in one run, each with a new instance of the plug-in: every line of the file
holds one case's options and output file, separated by tabs, and the options given on the
command line come before each line's. Each case's output starts with a line "== case <n>".
)";

struct Options
{
    juce::File plugin;
    juce::File midiFile;
    juce::File stateFile;
    juce::File saveStateFile;
    juce::File output;
    int program = -1;
    juce::StringPairArray settings;
    juce::StringArray settingOrder;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tailSeconds = -1.0;
    int bits = 24;
    bool list = false;
};

int fail (const juce::String& message)
{
    std::cerr << "korvane_render: " << message << std::endl;
    return 1;
}

/** Resolves a path given on the command line (relative to the working directory, "../" allowed). */
juce::File fileFromArgument (const juce::String& path)
{
    auto normal = std::filesystem::absolute (std::filesystem::path (path.toStdString())).lexically_normal().string();

    while (normal.size() > 1 && (normal.back() == '/' || normal.back() == '\\'))
        normal.pop_back();

    return juce::File (juce::String (normal));
}

bool parseOptions (const juce::StringArray& args, Options& options, juce::String& error)
{
    options.plugin = fileFromArgument (KORVANE_DEFAULT_BUNDLE);

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto needsValue = arg.startsWith ("--") && arg != "--list" && arg != "--help";

        if (needsValue && i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return false;
        }

        const auto value = needsValue ? args[++i] : juce::String();

        if (arg == "--help")                { error = {}; return false; }
        else if (arg == "--list")           options.list = true;
        else if (arg == "--plugin")         options.plugin = fileFromArgument (value);
        else if (arg == "--midi")           options.midiFile = fileFromArgument (value);
        else if (arg == "--state")          options.stateFile = fileFromArgument (value);
        else if (arg == "--save-state")     options.saveStateFile = fileFromArgument (value);
        else if (arg == "--program")        options.program = value.getIntValue();
        else if (arg == "--rate")           options.sampleRate = value.getDoubleValue();
        else if (arg == "--block")          options.blockSize = value.getIntValue();
        else if (arg == "--tail")           options.tailSeconds = value.getDoubleValue();
        else if (arg == "--bits")           options.bits = value.getIntValue();
        else if (arg == "--set")
        {
            if (! value.contains ("="))
            {
                error = "--set expects <id>=<value>, not " + value;
                return false;
            }

            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            options.settings.set (id, value.fromFirstOccurrenceOf ("=", false, false).trim());
            options.settingOrder.addIfNotAlreadyThere (id);
        }
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return false;
        }
        else if (options.output == juce::File())
            options.output = fileFromArgument (arg);
        else
        {
            error = "more than one output file given";
            return false;
        }
    }

    if (options.sampleRate < 8000.0 || options.sampleRate > 384000.0)
        error = "sample rate must be between 8000 and 384000";
    else if (options.blockSize < 1 || options.blockSize > 8192)
        error = "block size must be between 1 and 8192";
    else if (options.bits != 16 && options.bits != 24 && options.bits != 32)
        error = "bits must be 16, 24 or 32";
    else if (! options.list && options.output == juce::File())
        error = "no output file given";

    return error.isEmpty();
}

/** Kicks on the beat, then an 808 line with a legato slide, at 120 BPM. */
juce::MidiMessageSequence demoPattern()
{
    constexpr double beat = 0.5;
    juce::MidiMessageSequence sequence;

    auto addNote = [&sequence] (int note, int velocity, double start, double length)
    {
        sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity).withTimeStamp (start));
        sequence.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (start + length));
    };

    // Two bars of kicks, accented on the downbeats.
    for (int i = 0; i < 8; ++i)
        addNote (36, i % 4 == 0 ? 127 : 100, i * beat, beat * 0.5);

    // Two bars of long bass notes; the third overlaps the fourth, so the voice glides into it.
    const double bass = 8 * beat;
    addNote (36, 110, bass, 1.5 * beat);
    addNote (36, 90, bass + 2 * beat, 0.5 * beat);
    addNote (43, 110, bass + 3 * beat, 1.25 * beat);
    addNote (41, 110, bass + 4 * beat, 2.0 * beat);
    addNote (29, 127, bass + 6 * beat, 2.0 * beat);

    sequence.sort();
    sequence.updateMatchedPairs();
    return sequence;
}

/** Every track of a MIDI file merged into one sequence with time stamps in seconds; meta events dropped. */
bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence, juce::String& error)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midi;

    if (! stream.openedOk() || ! midi.readFrom (stream))
    {
        error = "cannot read MIDI file " + file.getFullPathName();
        return false;
    }

    midi.convertTimestampTicksToSeconds();

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (auto* holder : *midi.getTrack (t))
            if (! holder->message.isMetaEvent())
                sequence.addEvent (holder->message);

    sequence.sort();
    return true;
}

constexpr juce::uint32 framingMagic = 0x21324356; // "VC2!", as AudioProcessor::copyXmlToBinary writes it

/** The framework's binary framing: the magic, then the text's length in bytes as a positive
    32-bit number, both little-endian. */
bool isFramedBlock (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    return data.getSize() > 8 && juce::ByteOrder::littleEndianInt (bytes) == framingMagic
        && (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4) > 0;
}

/** What the framework's VST3 host reads of its own state: the root "VST3PluginState" and the
    text of its first "IComponent" and "IEditController" children, names compared without regard
    to case as the framework compares them. */
class HostStateReader : public StateXmlReader
{
public:
    void startElement (int depth, std::string_view name, const XmlAttributes&) override
    {
        if (depth == 0)
        {
            isHostState = isNamed (name, "VST3PluginState");
        }
        else if (depth == 1)
        {
            current = nullptr;

            for (auto* child : { &component, &controller })
                if (isNamed (name, child->name) && ! std::exchange (child->seen, true))
                    current = &child->text;
        }
    }

    void text (int depth, std::string_view characters) override
    {
        // All the text inside the child, as the host reads it.
        if (depth >= 1 && current != nullptr)
            current->append (characters);
    }

    /** The state written again from what was read, so the host's own parser only ever sees the
        framework's plain writing. */
    juce::MemoryBlock rewritten() const
    {
        juce::XmlElement hostState ("VST3PluginState");

        for (const auto* child : { &component, &controller })
            if (child->seen)
                hostState.createNewChildElement (child->name)->addTextElement (juce::String::fromUTF8 (child->text.data(), (int) child->text.size()));

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (hostState, block);
        return block;
    }

    bool isHostState = false;

private:
    struct Child
    {
        const char* name;
        bool seen = false;
        std::string text;
    };

    static bool isNamed (std::string_view name, const char* expected)
    {
        return name.size() == std::strlen (expected)
            && juce::String::fromUTF8 (name.data(), (int) name.size()).equalsIgnoreCase (expected);
    }

    Child component { "IComponent", false, {} }, controller { "IEditController", false, {} };
    std::string* current = nullptr;
};

/** The host state inside a framed block, read by the plug-in's guarded parser; nothing when the
    block holds something else or is refused. */
std::optional<juce::MemoryBlock> readHostState (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto count = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    HostStateReader reader;

    if (! readStateXml (bytes + 8, juce::jmin (count, data.getSize() - 8), {}, reader) || ! reader.isHostState)
        return {};

    return reader.rewritten();
}

/** XML text in the framework's framing: magic, length, the UTF-8 text and a zero byte. A UTF-16
    text with its byte order mark is turned into UTF-8 first; UTF-8 loses its byte order mark. */
juce::MemoryBlock framedText (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();
    juce::String utf16Text;

    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        utf16Text = juce::String::createStringFromData (bytes, (int) size);
        bytes = utf16Text.toRawUTF8();
        size = utf16Text.getNumBytesAsUTF8();
    }
    else if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    juce::MemoryOutputStream out;
    out.writeInt ((int) framingMagic);
    out.writeInt ((int) size);
    out.write (bytes, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

bool restoreState (juce::AudioPluginInstance& plugin, const juce::File& file, juce::String& error)
{
    // A state is some kilobytes; only a regular file of a bounded size is read (a pipe would wait
    // for a writer, a device might never end).
    constexpr juce::int64 maxStateFileBytes = 64 << 20;
    juce::MemoryBlock data;

    if (const auto size = regularFileSize (file); ! size || *size > maxStateFileBytes)
    {
        error = "not a regular file of at most 64 MB: " + file.getFullPathName();
        return false;
    }

    if (! file.loadFileAsData (data) || data.isEmpty())
    {
        error = "cannot read state file " + file.getFullPathName();
        return false;
    }

    if (file.hasFileExtension ("vstpreset"))
    {
        struct PresetLoader : juce::ExtensionsVisitor
        {
            explicit PresetLoader (const juce::MemoryBlock& d) : preset (d) {}
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (preset); }
            const juce::MemoryBlock& preset;
            bool loaded = false;
        };

        PresetLoader loader (data);
        plugin.getExtensions (loader);

        if (loader.loaded)
            return true;

        error = "the plug-in refused the preset file " + file.getFullPathName();
        return false;
    }

    // The file is recognised by its shape, never by handing its text to the framework's parser,
    // which loops for ever or overflows its stack on some texts. A block in the framework's
    // binary framing is either a host state written by --save-state or the plug-in's own block.
    juce::MemoryBlock component;

    if (isFramedBlock (data))
    {
        if (const auto hostState = readHostState (data))
        {
            plugin.setStateInformation (hostState->getData(), (int) hostState->getSize());
            return true;
        }

        component = data;
    }
    else
    {
        // The plug-in's XML text, framed as the framework frames it; the plug-in reads it strictly.
        component = framedText (data);
    }

    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    plugin.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    return true;
}

bool isWrapperParameter (const juce::AudioProcessorParameter& p)
{
    const auto name = p.getName (128);
    return name == "Bypass" || name == "Program" || name.startsWith ("MIDI CC ");
}

/** The plug-in's parameter with the given ID. The VST3 wrapper numbers a parameter by the hash
    of its ID with the top bit cleared; names are accepted too. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto hostId = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);

    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == hostId)
                return p;

    for (auto* p : plugin.getParameters())
        if (p->getName (128).equalsIgnoreCase (id))
            return p;

    return nullptr;
}

void listPlugin (juce::AudioPluginInstance& plugin)
{
    std::cout << "Parameters (index: name = value [unit]):\n";
    int index = 0;

    for (auto* p : plugin.getParameters())
    {
        if (! isWrapperParameter (*p))
            std::cout << "  " << index << ": " << p->getName (128) << " = "
                      << p->getCurrentValueAsText() << " " << p->getLabel() << "\n";
        ++index;
    }

    std::cout << "Programs:\n";

    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        std::cout << "  " << i << ": " << plugin.getProgramName (i) << "\n";

    std::cout.flush();
}

/** Processes the sequence in blocks and writes every output channel into the writer. */
void render (juce::AudioPluginInstance& plugin, const juce::MidiMessageSequence& sequence,
             int numSamples, const Options& options, juce::AudioFormatWriter* writer)
{
    const auto channels = juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer events;
    int nextEvent = 0;

    for (int start = 0; start < numSamples; start += options.blockSize)
    {
        const auto length = juce::jmin (options.blockSize, numSamples - start);
        buffer.setSize (channels, length, false, false, true);
        buffer.clear();
        events.clear();

        for (; nextEvent < sequence.getNumEvents(); ++nextEvent)
        {
            const auto& message = sequence.getEventPointer (nextEvent)->message;
            const auto at = juce::roundToInt (message.getTimeStamp() * options.sampleRate);

            if (at >= start + length)
                break;

            events.addEvent (message, juce::jmax (0, at - start));
        }

        plugin.processBlock (buffer, events);

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, length);
    }
}

int run (const juce::StringArray& args)
{
    Options options;
    juce::String error;

    if (! parseOptions (args, options, error))
    {
        std::cerr << usage;
        return error.isEmpty() ? 0 : fail (error);
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, korvane::vst3FileToLoad (options.plugin).getFullPathName());

    if (found.isEmpty())
        return fail ("no VST3 plug-in found in " + options.plugin.getFullPathName());

    auto plugin = format.createInstanceFromDescription (*found.getFirst(), options.sampleRate, options.blockSize, error);

    if (plugin == nullptr)
        return fail ("cannot load " + options.plugin.getFullPathName() + ": " + error);

    juce::MidiMessageSequence sequence;

    if (options.midiFile != juce::File())
    {
        if (! readMidiFile (options.midiFile, sequence, error))
            return fail (error);
    }
    else
    {
        sequence = demoPattern();
    }

    plugin->enableAllBuses();
    plugin->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    plugin->prepareToPlay (options.sampleRate, options.blockSize);

    // Parameter changes reach the plug-in's processor with the next processed block, in parameter
    // order, not in the order they were made: each step settles with a short silent pre-roll
    // before the next.
    auto settle = [&]
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        render (*plugin, {}, juce::jmax (options.blockSize, (int) (0.05 * options.sampleRate)), options, nullptr);
    };

    if (options.stateFile != juce::File() && ! restoreState (*plugin, options.stateFile, error))
        return fail (error);

    if (options.program >= 0)
    {
        if (options.program >= plugin->getNumPrograms())
            return fail ("program " + juce::String (options.program) + " does not exist (the plug-in has "
                         + juce::String (plugin->getNumPrograms()) + ")");

        plugin->setCurrentProgram (options.program);
        settle();
    }

    for (const auto& id : options.settingOrder)
    {
        auto* p = findParameter (*plugin, id);

        if (p == nullptr)
            return fail ("no parameter " + id);

        p->setValueNotifyingHost (p->getValueForText (options.settings[id]));
    }

    settle();

    if (options.list)
    {
        listPlugin (*plugin);

        if (options.output == juce::File())
            return 0;
    }

    if (options.program >= 0)
        std::cout << "Program " << options.program << ": " << plugin->getProgramName (options.program) << "\n";

    const auto tail = options.tailSeconds >= 0.0 ? options.tailSeconds : plugin->getTailLengthSeconds();
    const auto lastEvent = sequence.getNumEvents() > 0 ? sequence.getEndTime() : 0.0;
    const auto numSamples = (int) std::ceil ((lastEvent + tail) * options.sampleRate);

    options.output.getParentDirectory().createDirectory();
    options.output.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (options.output);

    if (! stream->openedOk())
        return fail ("cannot write " + options.output.getFullPathName());

    juce::WavAudioFormat wav;
    const auto channels = (unsigned int) juce::jmax (1, plugin->getTotalNumOutputChannels());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), options.sampleRate, channels,
                                                                          options.bits, {}, 0));

    if (writer == nullptr)
        return fail ("cannot write a WAV file with these settings");

    stream.release(); // the writer owns the stream now
    render (*plugin, sequence, numSamples, options, writer.get());
    writer.reset();

    if (options.saveStateFile != juce::File())
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);

        if (! options.saveStateFile.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + options.saveStateFile.getFullPathName());
    }

    plugin->releaseResources();
    std::cout << "Wrote " << options.output.getFullPathName() << " (" << numSamples << " samples at "
              << options.sampleRate << " Hz, " << options.bits << " bits)" << std::endl;
    return 0;
}

/** The cases of a --batch file, rendered one after another; fails when any case failed. Starting
    a process (under Wine, most of all) costs more than rendering a short phrase. */
int runBatch (const juce::StringArray& common, const juce::String& path)
{
    const auto file = fileFromArgument (path);

    if (! regularFileSize (file))
        return fail ("cannot read " + file.getFullPathName());

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    int failed = 0;

    for (int i = 0; i < lines.size(); ++i)
    {
        std::cout << "== case " << i << std::endl;
        auto args = common;
        args.addTokens (lines[i], "\t", {});
        args.removeEmptyStrings();

        if (run (args) != 0)
            ++failed;
    }

    return failed == 0 ? 0 : fail (juce::String (failed) + " of " + juce::String (lines.size()) + " cases failed");
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (const auto batch = args.indexOf ("--batch"); batch >= 0 && batch + 1 < args.size())
    {
        const auto path = args[batch + 1];
        args.removeRange (batch, 2);
        return runBatch (args, path);
    }

    return run (args);
}
