// Cost of restoring and saving the plug-in's state, and of reading preset files, when a block or a
// file carries far more than the plug-in writes: thousands of extra root attributes or elements
// of distinct names, a huge file.
#include <benchmark/benchmark.h>

#include "FramedState.h"
#include "PLKorvaneAudioProcessor.h"
#include "PresetManager.h"

#include <string>

namespace
{
/** Attribute names not seen before in this process: the framework keeps every attribute name it
    parses in a process-wide pool, so names repeated from an earlier iteration would cost less. */
std::string extraAttributes (int count)
{
    static int run = 0;
    const auto prefix = " x" + std::to_string (run++) + "_";
    std::string s;

    for (int i = 0; i < count; ++i)
        s += prefix + std::to_string (i) + "=\"1\"";

    return s;
}

/** The processor's own state text with extra attributes on its root. */
std::string stateTextWithExtraAttributes (PLKorvaneAudioProcessor& processor, int count)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    text.insert (text.find ("<PARAMETERS") + 11, extraAttributes (count));
    return text;
}

/** Empty elements whose names this process has not seen, as short as such names can be: the
    framework pools every element name it parses too, so repeated names would cost less. */
std::string extraElements (int count)
{
    static int run = 0;
    const auto prefix = "<" + juce::String::toHexString (run++).toStdString() + "x";
    std::string s;

    for (int i = 0; i < count; ++i)
        s += prefix + juce::String::toHexString (i).toStdString() + "/>";

    return s;
}

/** The processor's own state text with extra elements in front of its parameters. */
std::string stateTextWithExtraElements (PLKorvaneAudioProcessor& processor, int count)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    text.insert (text.find ("<PARAM "), extraElements (count));
    return text;
}

using korvane::test::framedState;

void BM_StateRestoreWithExtraRootAttributes (benchmark::State& state)
{
    PLKorvaneAudioProcessor processor;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto block = framedState (stateTextWithExtraAttributes (processor, (int) state.range (0)));
        state.ResumeTiming();

        processor.setStateInformation (block.getData(), (int) block.getSize());
    }
}

void BM_StateRestoreWithDistinctElementNames (benchmark::State& state)
{
    PLKorvaneAudioProcessor processor;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto block = framedState (stateTextWithExtraElements (processor, (int) state.range (0)));
        state.counters["bytes"] = (double) block.getSize();
        state.ResumeTiming();

        processor.setStateInformation (block.getData(), (int) block.getSize());
    }
}

void BM_StateSaveAfterRestoringExtraRootAttributes (benchmark::State& state)
{
    PLKorvaneAudioProcessor processor;
    const auto block = framedState (stateTextWithExtraAttributes (processor, (int) state.range (0)));
    processor.setStateInformation (block.getData(), (int) block.getSize());

    for (auto _ : state)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        state.counters["bytes"] = (double) saved.getSize();
    }
}

void BM_PresetLoadWithExtraRootAttributes (benchmark::State& state)
{
    PLKorvaneAudioProcessor processor;
    PresetManager presets (processor);
    const auto file = juce::File::createTempFile (".korvane");

    for (auto _ : state)
    {
        state.PauseTiming();
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS" + extraAttributes ((int) state.range (0))
                         + "><PARAM id=\"tune\" value=\"-3.0\"/></PARAMETERS>\n";
        file.replaceWithData (text.data(), text.size());
        state.ResumeTiming();

        presets.loadPresetFile (file);
    }

    file.deleteFile();
}

/** A file just under the 1 MB that is read: one parameter, then elements of distinct names. */
void BM_PresetLoadWithDistinctElementNames (benchmark::State& state)
{
    PLKorvaneAudioProcessor processor;
    PresetManager presets (processor);
    const auto file = juce::File::createTempFile (".korvane");

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS><PARAM id=\"tune\" value=\"-3.0\"/>"
                        + extraElements ((int) state.range (0)) + "</PARAMETERS>\n";
        file.replaceWithData (text.data(), text.size());
        state.counters["bytes"] = (double) text.size();
        state.ResumeTiming();

        presets.loadPresetFile (file);
    }

    file.deleteFile();
}

/** A file of the given size in MB: a saved preset padded with a comment. */
void BM_PresetLoadOfLargeFile (benchmark::State& state)
{
    PLKorvaneAudioProcessor processor;
    PresetManager presets (processor);
    const auto file = juce::File::createTempFile (".korvane");
    const auto padding = (size_t) state.range (0) << 20;

    {
        juce::FileOutputStream out (file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS><PARAM id=\"tune\" value=\"-3.0\"/></PARAMETERS>\n<!--";
        out.writeRepeatedByte ('-', padding);
        out << " -->\n";
    }

    for (auto _ : state)
        presets.loadPresetFile (file);

    file.deleteFile();
}
} // namespace

BENCHMARK (BM_StateRestoreWithExtraRootAttributes)->Arg (0)->Arg (4000)->Arg (40000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_StateRestoreWithDistinctElementNames)->Arg (0)->Arg (100000)->Arg (200000)->Arg (400000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_StateSaveAfterRestoringExtraRootAttributes)->Arg (0)->Arg (4000)->Arg (40000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_PresetLoadWithExtraRootAttributes)->Arg (0)->Arg (6000)->Arg (60000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_PresetLoadWithDistinctElementNames)->Arg (0)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_PresetLoadOfLargeFile)->Arg (0)->Arg (200)->Unit (benchmark::kMillisecond)->Iterations (3);
