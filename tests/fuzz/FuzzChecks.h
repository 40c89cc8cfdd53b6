// What each fuzz target does with one input and checks afterwards. Shared by the libFuzzer
// targets and by the regression tests that replay every input that ever failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::fuzz
{
/** Runs one input through the target's path; returns what went wrong, empty when nothing did.
    A crash, a hang or an oversized allocation is caught by the caller (libFuzzer, or ctest's
    timeout and the allocation counter in the regression tests). */
using Check = std::string (*) (const std::uint8_t* data, std::size_t size);

struct Target
{
    const char* name;   // also the folder of its seed corpus and regression inputs
    Check check;
};

/** The targets of the checks library an executable links: korvane_fuzz_checks has "state" and
    "preset" (the plug-in, with JUCE's message manager started for it); korvane_clone_fuzz_checks
    has "clone_wav", "clone_aiff", "clone_flac", "clone_ogg" and "clone_mp3" (the clone library
    alone, no display). */
const std::vector<Target>& linkedTargets();

/** The linked target with this name, or null. */
inline const Target* findTarget (const std::string& name)
{
    for (const auto& target : linkedTargets())
        if (name == target.name)
            return &target;

    return nullptr;
}

/** The state block restored with setStateInformation on a fresh processor: every parameter
    finite and in range, the saved block holding every parameter's value, and save, restore,
    save gives the same bytes twice. */
std::string checkStateBlock (const std::uint8_t* data, std::size_t size);

/** The bytes loaded as a ".korvane" preset file: the same checks, through preset files. */
std::string checkPresetFile (const std::uint8_t* data, std::size_t size);

/** The bytes read as an audio file with this extension (".wav", ".aiff", ...) and measured as
    cloning does: every measured value finite and in its range. */
std::string checkCloneFile (const std::uint8_t* data, std::size_t size, const char* extension);
} // namespace korvane::fuzz
