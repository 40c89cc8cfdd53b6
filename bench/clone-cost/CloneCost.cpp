// What cloning from one file of each costly class takes: CPU time and peak resident memory, each
// file read and analysed in a process of its own (a process's peak memory never falls).
//
// Usage: korvane_clone_cost [class...]    every class (or those named), each in a fresh process
//        korvane_clone_cost --file <path>  one file, in this process
// Each file is also made in a process of its own: a process starts with the peak memory of the
// one that started it, which would otherwise count the largest input made before.
#include "CloneAnalysis.h"
#include "CloneCostInputs.h"
#include "CloneSampleReader.h"
#include "HostileVorbis.h"
#include "OggFixtures.h"
#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <functional>
#include <iostream>

namespace
{
using namespace korvane::test;

/** 4 s of a kick on every channel with full-scale noise over it, written by JUCE's writer of the
    format: what costs a decoder most among files a user may really pick. */
juce::MemoryBlock noisyKick (juce::AudioFormat& format, double rate, int channels, int bits, int quality)
{
    juce::MemoryBlock result;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (result, false), rate,
                                                                             (unsigned int) channels, bits, {}, quality));
    if (writer == nullptr)
        return {};

    const auto samples = kick (rate, 4.0, {});
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (channels, (int) samples.size());
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * samples[(size_t) i] + 0.45f * (2.0f * random.nextFloat() - 1.0f));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    writer.reset();
    return result;
}

struct CostClass
{
    const char* name;
    const char* extension;
    std::function<juce::MemoryBlock()> make;
};

const std::vector<CostClass>& costClasses()
{
    constexpr size_t megabyte = 1 << 20;
    static const std::vector<CostClass> classes {
        { "mp3-free-format-headers-1MB", ".mp3", [] { return freeFormatHeaders (megabyte, false); } },
        { "mp3-mpeg2-free-format-headers-1MB", ".mp3", [] { return freeFormatHeaders (megabyte, true); } },
        { "flac-junk-sync-codes-16MB", ".flac", [] { return flacJunkSyncCodes (16 * megabyte); } },
        { "flac-zeros-64MB", ".flac", [] { return flacZeros (64 * megabyte); } },
        { "flac-six-16MB-seek-tables", ".flac", [] { return flacSeekTables (6); } },
        { "wav-pitch-wobble-192kHz", ".wav", [] { return pitchWobbleWav(); } },
        { "ogg-class-book-65536x16-64-residues", ".ogg", [] { return oggSharedClassBook (64); } },
        { "ogg-unused-value-books-1MB", ".ogg", [] { return oggUnusedValueBooks (1); } },
        { "ogg-unused-value-books-16MB", ".ogg", [] { return oggUnusedValueBooks (15); } },
        { "ogg-4M-empty-comments", ".ogg", [] { return withComments (encodedOgg (44100, 2, 4.0), vorbisComments (4000000)); } },
        { "ogg-floor0-blocks-64-64ch-24kHz", ".ogg", [] { return oggFloor0ShortBlocks (64, 24000); } },
        { "ogg-floor0-blocks-64-8ch-192kHz", ".ogg", [] { return oggFloor0ShortBlocks (8, 192000); } },
        { "ogg-coupling-256-steps-768kHz", ".ogg", [] { return oggManyCouplingSteps (768000, 256); } },
        { "ogg-residue-stages-2ch-768kHz", ".ogg", [] { return oggResidueStages (2, 768000); } },
        { "ogg-residue-stages-8ch-192kHz", ".ogg", [] { return oggResidueStages (8, 192000); } },
        // The costliest ordinary files: 4 s of 8 channels at 192 kHz, noisy, at the highest quality.
        { "ordinary-ogg-8ch-192kHz-q10", ".ogg", [] { juce::OggVorbisAudioFormat f; return noisyKick (f, 192000, 8, 16, 10); } },
        { "ordinary-flac-8ch-192kHz-24bit", ".flac", [] { juce::FlacAudioFormat f; return noisyKick (f, 192000, 8, 24, 5); } },
        { "ordinary-wav-8ch-192kHz-24bit", ".wav", [] { juce::WavAudioFormat f; return noisyKick (f, 192000, 8, 24, 0); } },
    };
    return classes;
}

struct Usage
{
    double cpuMs;
    long peakKb;
};

/** CPU time (user and system) so far and the peak resident memory of this process. */
Usage usageSoFar()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return { ms (u.ru_utime) + ms (u.ru_stime), u.ru_maxrss };
}

/** Reads and analyses the file as "Clone from Sample..." does, with one budget for both. */
int measure (const juce::File& file)
{
    const auto before = usageSoFar();
    CloneBudget budget;
    const auto sample = CloneSampleReader::read (file, budget);
    CloneResult result;
    if (sample.mono.size() >= 4096)
        result = analyseCloneSample (sample.mono.data(), (int) sample.mono.size(), sample.sampleRate, budget);
    const auto after = usageSoFar();

    const char* outcome = sample.mono.size() < 4096 || budget.isSpent() ? "refused" : result.valid ? "valid" : "no pitch";
    std::cout << "cpu_ms " << juce::String (after.cpuMs - before.cpuMs, 1) << " peak_rss_mb " << juce::String ((double) after.peakKb / 1024.0, 1)
              << " rss_before_mb " << juce::String ((double) before.peakKb / 1024.0, 1) << " work_used "
              << (CloneBudget::defaultWork - budget.remainingWork()) << " outcome " << outcome;
    if (result.valid)
        std::cout << " f0 " << result.f0;
    std::cout << "\n";
    return 0;
}

const CostClass* findClass (const juce::String& name)
{
    for (const auto& c : costClasses())
        if (name == c.name)
            return &c;
    return nullptr;
}

juce::String runSelf (const juce::StringArray& args)
{
    juce::ChildProcess child;
    return child.start (args) ? child.readAllProcessOutput().trim() : juce::String ("could not start");
}

int measureEachClass (const juce::String& self, juce::StringArray names)
{
    const auto folder = juce::File::createTempFile ("korvane-clone-cost");
    folder.createDirectory();

    for (const auto& c : costClasses())
    {
        if (! names.isEmpty() && ! names.contains (c.name))
            continue;

        const auto file = folder.getChildFile (juce::String (c.name) + c.extension);
        runSelf ({ self, "--make", c.name, file.getFullPathName() });
        const auto output = runSelf ({ self, "--file", file.getFullPathName() });
        std::cout << juce::String (c.name).paddedRight (' ', 36) << juce::String ((double) file.getSize() / (1 << 20), 1).paddedLeft (' ', 6)
                  << " MB  " << output << std::endl;
        file.deleteFile();
    }

    folder.deleteRecursively();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.size() == 2 && args[0] == "--file")
        return measure (juce::File (args[1]));

    if (args.size() == 3 && args[0] == "--make")
    {
        const auto* c = findClass (args[1]);
        const auto bytes = c != nullptr ? c->make() : juce::MemoryBlock();
        return c != nullptr && juce::File (args[2]).replaceWithData (bytes.getData(), bytes.getSize()) ? 0 : 1;
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    return measureEachClass (self, args);
}
