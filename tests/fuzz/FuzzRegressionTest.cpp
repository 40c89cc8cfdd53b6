// Replays every seed of the fuzz corpora and every input that ever failed a fuzz target through
// the same checks, in the ordinary build: one test case per file.
#include "AllocationCounter.h"
#include "FuzzChecks.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
struct FuzzInput
{
    const korvane::fuzz::Target* target;
    juce::File file;
    std::string kind; // "seed" or "regression"
};

// Names the file in a failure message (and keeps gtest from printing the object's bytes).
[[maybe_unused]] void PrintTo (const FuzzInput& input, std::ostream* out)
{
    *out << input.file.getFullPathName();
}

std::vector<FuzzInput> findInputs()
{
    const juce::File data (KORVANE_FUZZ_DATA_DIR);
    std::vector<FuzzInput> inputs;

    for (const auto& target : korvane::fuzz::linkedTargets())
        for (const auto& [kind, folder] : { std::pair<std::string, const char*> { "seed", "corpus" }, { "regression", "regressions" } })
        {
            auto files = data.getChildFile (folder).getChildFile (target.name).findChildFiles (juce::File::findFiles, false);
            files.sort();
            for (const auto& f : files)
                if (! f.getFileName().startsWith ("."))
                    inputs.push_back ({ &target, f, kind });
        }

    return inputs;
}

std::string testName (const ::testing::TestParamInfo<FuzzInput>& info)
{
    auto name = info.param.kind + "_" + info.param.target->name + "_" + info.param.file.getFileName().toStdString();
    for (auto& c : name)
        if (! juce::CharacterFunctions::isLetterOrDigit (c))
            c = '_';
    return name;
}

// The fuzz targets' limit on one allocation: larger requests come only from believing a
// hostile header.
constexpr std::size_t allocationLimit = 64u << 20;
} // namespace

class FuzzInputs : public ::testing::TestWithParam<FuzzInput>
{
};

// A hang shows as the test's timeout (see tests/fuzz/CMakeLists.txt), a crash as the test's crash.
TEST_P (FuzzInputs, PassTheirTargetsChecks)
{
    const auto& input = GetParam();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (input.file.loadFileAsData (bytes)) << input.file.getFullPathName();

    korvane::test::AllocationCounter counter;
    const auto problem = input.target->check (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());

    EXPECT_EQ (problem, "") << input.file.getFullPathName();
    EXPECT_LE (counter.largest(), allocationLimit) << input.file.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (Fuzz, FuzzInputs, ::testing::ValuesIn (findInputs()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST (FuzzInputs);
