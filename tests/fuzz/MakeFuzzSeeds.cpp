// Writes the fuzz targets' seed corpora: small valid inputs of every kind, made by the plug-in
// and by JUCE's writers (MP3 through the lame encoder). Usage: korvane_fuzz_seeds <corpus folder>
#include "HostileVorbis.h"
#include "CloneCostInputs.h"
#include "PLKorvaneAudioProcessor.h"
#include "PresetManager.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>
#include <iostream>

namespace
{
constexpr double twoPi = 6.283185307179586;

/** A short kick: 55 Hz falling from 160 Hz, decaying over a quarter second; long enough (more than
    4096 samples) for the clone analysis to measure it, short enough to keep the seeds small. */
std::vector<float> kick (double rate, double seconds)
{
    std::vector<float> v ((size_t) (rate * seconds));
    double phase = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / rate;
        phase += (55.0 + 105.0 * std::exp (-t / 0.03)) / rate;
        v[i] = (float) (0.8 * std::exp (-t / 0.08) * std::sin (twoPi * phase));
    }
    return v;
}

bool writeAudio (juce::AudioFormat& format, const juce::File& file, double rate, int channels, int bits, int quality = 0)
{
    const auto samples = kick (rate, 0.45);
    juce::AudioBuffer<float> buffer (channels, (int) samples.size());
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, samples.data(), (int) samples.size(), c == 0 ? 1.0f : 0.5f);

    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (file));
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool encodeMp3 (const juce::File& wav, const juce::File& mp3, int kbps)
{
    juce::ChildProcess lame;
    return lame.start (juce::StringArray { "lame", "--quiet", "-b", juce::String (kbps), wav.getFullPathName(), mp3.getFullPathName() })
           && lame.waitForProcessToFinish (30000) && lame.getExitCode() == 0 && mp3.existsAsFile();
}

void setPlain (PLKorvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void learn (PLKorvaneAudioProcessor& p, int cc, int channel, const char* paramId)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 64), 0);
    p.midiLearn.startLearn();
    p.midiLearn.processMidi (midi);
    p.midiLearn.timerCallback();
    p.midiLearn.assignPendingTo (paramId);
}

bool writeStates (const juce::File& folder)
{
    juce::MemoryBlock block;
    PLKorvaneAudioProcessor defaults;
    defaults.getStateInformation (block);
    bool ok = folder.getChildFile ("default.bin").replaceWithData (block.getData(), block.getSize());

    // A program, a user preset name, changed knobs, switched modules and MIDI mappings.
    PLKorvaneAudioProcessor edited;
    edited.setCurrentProgram (42);
    setPlain (edited, "decay", 1234.0f);
    setPlain (edited, "mod19_on", 1.0f);
    edited.apvts.state.setProperty ("presetName", "My Kick", nullptr);
    learn (edited, 74, 3, "tone");
    learn (edited, 1, 1, "mod19_a");
    edited.getStateInformation (block);
    ok = folder.getChildFile ("edited.bin").replaceWithData (block.getData(), block.getSize()) && ok;

    // A preset name holding a lone surrogate, as a Windows file name can: written as a reference
    // to it, which the reader cleans.
    const juce::juce_wchar loneSurrogate[] = { 'a', 0xd800, 'b', 0 };
    edited.apvts.state.setProperty ("presetName", juce::String (juce::CharPointer_UTF32 (loneSurrogate)), nullptr);
    edited.getStateInformation (block);
    ok = folder.getChildFile ("surrogate-name.bin").replaceWithData (block.getData(), block.getSize()) && ok;
    return ok;
}

bool writePresets (const juce::File& folder)
{
    PLKorvaneAudioProcessor processor;
    PresetManager presets (processor);
    presets.savePresetFile (folder.getChildFile ("default.korvane"));

    processor.setCurrentProgram (117);
    setPlain (processor, "tune", -5.0f);
    presets.savePresetFile (folder.getChildFile ("program.korvane"));

    // A file edited by hand in a Windows editor: a stylesheet instruction and a comment in
    // Windows-1252.
    const std::string edited = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?xml-stylesheet type=\"text/xsl\" href=\"k.xsl\"?>\r\n"
                               "<!-- f\xfcr Live, Caf\xe9 -->\r\n<PARAMETERS><PARAM id=\"tune\" value=\"-4\"/></PARAMETERS>\r\n";

    // The shorter form a preset may take: values as attributes of a "PARAMS" root.
    return folder.getChildFile ("attributes.korvane").replaceWithText ("<PARAMS tune=\"3\" decay=\"250\" mod4_on=\"1\"/>")
           && folder.getChildFile ("edited-by-hand.korvane").replaceWithData (edited.data(), edited.size())
           && folder.getNumberOfChildFiles (juce::File::findFiles) == 4;
}

/** The Ogg Vorbis file in the data chunk of a WAV file tagged 0x674f (Ogg Vorbis mode 1), which
    JUCE's WAV reader hands to its Ogg Vorbis reader. */
bool writeOggInWav (const juce::File& ogg, const juce::File& wav)
{
    juce::MemoryBlock stream;
    if (! ogg.loadFileAsData (stream))
        return false;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + 8 + 16 + 8 + stream.getSize() + (stream.getSize() & 1)));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) 0x674f);
    out.writeShort (1);        // channels
    out.writeInt (11025);      // rate
    out.writeInt (8000);       // bytes per second
    out.writeShort (0);        // block align
    out.writeShort (0);        // bits
    out.write ("data", 4);
    out.writeInt ((int) stream.getSize());
    out << stream;
    if ((stream.getSize() & 1) != 0)
        out.writeByte (0);
    return wav.replaceWithData (out.getData(), out.getDataSize());
}

/** Small streams of each kind that costs libvorbis's decoder most (tests/support/HostileVorbis.h):
    some are refused, some read, and mutations reach both sides of the bounds. */
bool writeCostlyVorbis (const juce::File& folder)
{
    using namespace korvane::test;
    juce::MemoryBlock ordinary;
    if (! folder.getChildFile ("mono.ogg").loadFileAsData (ordinary))
        return false;

    const std::pair<const char*, juce::MemoryBlock> seeds[] = {
        { "costly-shared-class-book.ogg", oggSharedClassBook (64) },
        { "costly-unused-value-books.ogg", oggUnusedValueBooks (1, 4) },
        { "costly-floor0-short-blocks.ogg", oggFloor0ShortBlocks (8, 192000, 0.02) },
        { "costly-coupling-steps.ogg", oggManyCouplingSteps (768000, 256, 0.03) },
        { "costly-residue-stages.ogg", oggResidueStages (2, 768000, 0.004) },
        { "many-comments.ogg", withComments (ordinary, vorbisComments (2000, 1)) },
    };

    bool ok = true;
    for (const auto& [name, bytes] : seeds)
        ok = folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()) && ok;
    return ok;
}

bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

/** Small members of the classes that are costly to read or analyse (tests/support/
    CloneCostInputs.h), for mutations to grow or mix with real streams. */
bool writeCostlyFiles (const juce::File& corpus)
{
    using namespace korvane::test;
    constexpr size_t kilobyte = 1024;

    juce::MemoryBlock mp3;
    bool ok = corpus.getChildFile ("clone_mp3/mono32k.mp3").loadFileAsData (mp3);
    ok = writeBytes (corpus.getChildFile ("clone_mp3/free-format-headers.mp3"), freeFormatHeaders (96 * kilobyte, false)) && ok;
    juce::MemoryOutputStream headersThenFrames;
    headersThenFrames << freeFormatHeaders (32 * kilobyte, true) << mp3;
    ok = writeBytes (corpus.getChildFile ("clone_mp3/free-format-headers-then-frames.mp3"), headersThenFrames.getMemoryBlock()) && ok;

    ok = writeBytes (corpus.getChildFile ("clone_flac/junk-sync-codes.flac"), flacJunkSyncCodes (64 * kilobyte)) && ok;
    ok = writeBytes (corpus.getChildFile ("clone_flac/zeros.flac"), flacZeros (256 * kilobyte)) && ok;

    // The stereo seed with a seek table and a picture after its stream information.
    juce::MemoryBlock flac;
    ok = corpus.getChildFile ("clone_flac/stereo24.flac").loadFileAsData (flac) && ok;
    if (flac.getSize() > 42)
    {
        juce::MemoryOutputStream withMetadata;
        withMetadata.write (flac.getData(), 4);
        withMetadata.writeByte ((char) (static_cast<const char*> (flac.getData())[4] & 0x7f));
        withMetadata.write (static_cast<const char*> (flac.getData()) + 5, 37);
        for (const auto& [type, size] : { std::pair<int, int> { 3, 18 * 100 }, std::pair<int, int> { 6, 16 * 1024 } })
        {
            withMetadata.writeByte ((char) type);
            withMetadata.writeByte ((char) (size >> 16));
            withMetadata.writeByte ((char) (size >> 8));
            withMetadata.writeByte ((char) size);
            withMetadata.writeRepeatedByte (0x11, (size_t) size);
        }
        withMetadata.write (static_cast<const char*> (flac.getData()) + 42, flac.getSize() - 42);
        ok = writeBytes (corpus.getChildFile ("clone_flac/seek-table-and-picture.flac"), withMetadata.getMemoryBlock()) && ok;
    }

    return writeBytes (corpus.getChildFile ("clone_wav/pitch-wobble-192k.wav"), pitchWobbleWav (0.25)) && ok;
}

bool writeCloneFiles (const juce::File& corpus)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    bool ok = writeAudio (wav, corpus.getChildFile ("clone_wav/mono8.wav"), 11025.0, 1, 8);
    ok = writeAudio (wav, corpus.getChildFile ("clone_wav/stereo16.wav"), 11025.0, 2, 16) && ok;
    ok = writeAudio (aiff, corpus.getChildFile ("clone_aiff/mono8.aiff"), 11025.0, 1, 8) && ok;
    ok = writeAudio (aiff, corpus.getChildFile ("clone_aiff/stereo16.aiff"), 11025.0, 2, 16) && ok;
    ok = writeAudio (flac, corpus.getChildFile ("clone_flac/mono16.flac"), 11025.0, 1, 16) && ok;
    ok = writeAudio (flac, corpus.getChildFile ("clone_flac/stereo24.flac"), 11025.0, 2, 24) && ok;
    ok = writeAudio (ogg, corpus.getChildFile ("clone_ogg/mono.ogg"), 11025.0, 1, 16, 0) && ok;
    ok = writeAudio (ogg, corpus.getChildFile ("clone_ogg/stereo.ogg"), 22050.0, 2, 16, 0) && ok;
    ok = writeOggInWav (corpus.getChildFile ("clone_ogg/mono.ogg"), corpus.getChildFile ("clone_wav/ogg-vorbis.wav")) && ok;
    ok = writeCostlyVorbis (corpus.getChildFile ("clone_ogg")) && ok;

    // The MP3 reader sees the encoder's output of a WAV made here.
    const juce::TemporaryFile source (".wav");
    ok = writeAudio (wav, source.getFile(), 22050.0, 1, 16) && ok;
    ok = encodeMp3 (source.getFile(), corpus.getChildFile ("clone_mp3/mono32k.mp3"), 32) && ok;
    ok = writeAudio (wav, source.getFile(), 16000.0, 2, 16) && ok;
    ok = encodeMp3 (source.getFile(), corpus.getChildFile ("clone_mp3/stereo48k.mp3"), 48) && ok;
    // MPEG-1 frames (1152 samples, 32-byte side information), joint stereo.
    ok = writeAudio (wav, source.getFile(), 32000.0, 2, 16) && ok;
    ok = encodeMp3 (source.getFile(), corpus.getChildFile ("clone_mp3/stereo32k-mpeg1.mp3"), 64) && ok;
    return writeCostlyFiles (corpus) && ok;
}

juce::JUCEApplicationBase* noApplication() { return nullptr; }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: korvane_fuzz_seeds <corpus folder>\n";
        return 2;
    }

    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    for (auto* target : { "state", "preset", "clone_wav", "clone_aiff", "clone_flac", "clone_ogg", "clone_mp3" })
    {
        corpus.getChildFile (target).deleteRecursively();
        corpus.getChildFile (target).createDirectory();
    }

    const bool ok = writeStates (corpus.getChildFile ("state"))
                    && writePresets (corpus.getChildFile ("preset"))
                    && writeCloneFiles (corpus);

    std::cout << (ok ? "seeds written to " : "could not write every seed to ") << corpus.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
