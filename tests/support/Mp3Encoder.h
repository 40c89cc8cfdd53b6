// Encodes MP3 files at test time with lame, for the tests that read MP3.
#pragma once

#include <juce_core/juce_core.h>

namespace korvane::test
{
/** Encodes the WAV file to MP3 with lame and the given options; false when lame is not there.
    KORVANE_MP3_ENCODER names another command line for lame: a Windows build under Wine runs the
    build machine's lame through Wine, which returns before lame has finished, so the file is
    waited for (it appears only when complete). */
inline bool encodeMp3 (const juce::File& wav, const juce::File& mp3, const juce::StringArray& options,
                       int timeoutMilliseconds = 60000)
{
    auto command = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("KORVANE_MP3_ENCODER", "lame"), true);
    command.addArray (options);
    command.addArray ({ wav.getFullPathName(), mp3.getFullPathName() });

    juce::ChildProcess lame;
    const bool ran = lame.start (command) && lame.waitForProcessToFinish (timeoutMilliseconds) && lame.getExitCode() == 0;

    for (int waited = 0; ran && ! mp3.existsAsFile() && waited < timeoutMilliseconds; waited += 100)
        juce::Thread::sleep (100);

    return mp3.existsAsFile();
}
} // namespace korvane::test
