// The clone targets: a picked file read and measured by the clone library alone.
#include "FuzzChecks.h"

#include "CloneAnalysis.h"
#include "CloneSampleReader.h"

#include <cmath>

namespace korvane::fuzz
{
namespace
{
/** Where a measured value lies outside the range its field promises, or is not a number. */
std::string checkRange (const char* name, float value, float low, float high)
{
    // Both ends are inclusive, so a sustain of exactly 0 or exactly 100 passes.
    if (std::isfinite (value) && value >= low && value <= high)
        return {};

    // The message names the field, its measured value and the allowed range, so the report alone
    // shows which limit was broken.
    return std::string (name) + " measured " + std::to_string (value) + ", outside " + std::to_string (low) + " .. "
           + std::to_string (high);
}
} // namespace

std::string checkCloneFile (const std::uint8_t* data, std::size_t size, const char* extension)
{
    // One budget for reading and measuring, as cloning gives a picked file.
    CloneBudget budget;
    // This same budget object is passed to analyseCloneSample below.
    const auto sample = CloneSampleReader::read (data, size, extension, budget);

    // A sample that is not a finite number is reported before any measuring starts, which keeps a
    // bad read apart from a bad measurement.
    for (auto value : sample.mono)
        if (! std::isfinite (value))
            return "the file read as a sample that is not a number";

    const auto result = analyseCloneSample (sample.mono.data(), (int) sample.mono.size(), sample.sampleRate, budget);

    // A sample the analysis marks as invalid does not count as a failure, and its fields are not
    // checked.
    if (! result.valid)
        return {};

    // Every field is checked against its range, but only the first problem in this order is
    // returned.
    for (const auto& problem : { checkRange ("f0", result.f0, 0.0f, 1.0e6f),
                                 checkRange ("fine", result.fineCents, -100.0f, 100.0f),
                                 checkRange ("pitch amount", result.pitchAmount, 0.0f, 48.0f),
                                 checkRange ("pitch time", result.pitchTimeMs, 1.0f, 500.0f),
                                 checkRange ("attack", result.attackMs, 0.1f, 100.0f),
                                 checkRange ("decay", result.decayMs, 20.0f, 2000.0f),
                                 checkRange ("sustain", result.sustainPercent, 0.0f, 100.0f),
                                 checkRange ("click", result.clickPercent, 0.0f, 100.0f),
                                 checkRange ("harmonics", result.harmonics, 0.0f, 100.0f),
                                 checkRange ("tone", result.toneHz, 2000.0f, 18000.0f) })
        if (! problem.empty())
            return "after measuring: " + problem;

    // An empty string means the input passed every check.
    return {};
}

const std::vector<Target>& linkedTargets()
{
    // The targets all run the same check, and only the extension given to the reader differs; the
    // list is built once on the first call.
    static const std::vector<Target> targets {
        { "clone_wav", [] (const std::uint8_t* d, std::size_t n) { return checkCloneFile (d, n, ".wav"); } },
        { "clone_aiff", [] (const std::uint8_t* d, std::size_t n) { return checkCloneFile (d, n, ".aiff"); } },
        { "clone_flac", [] (const std::uint8_t* d, std::size_t n) { return checkCloneFile (d, n, ".flac"); } },
        { "clone_ogg", [] (const std::uint8_t* d, std::size_t n) { return checkCloneFile (d, n, ".ogg"); } },
        { "clone_mp3", [] (const std::uint8_t* d, std::size_t n) { return checkCloneFile (d, n, ".mp3"); } },
    };
    return targets;
}
} // namespace korvane::fuzz
