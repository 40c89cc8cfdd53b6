// JUCE's VST3 client ends a component state with a private-data trailer: its 64-bit size and
// "JUCEPrivateData". A restored block whose trailer names an impossible size must be taken
// without a crash, the trailer ignored and the block's own state restored.
#include "Vst3KorvaneSupport.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace korvane::vst3test
{
namespace
{
const std::string privateDataMagic = "JUCEPrivateData";

/** The plug-in's own block at the front of a component state: the framework's "VC2!" header
    (magic, then the byte count of what follows it) and that many bytes. */
std::vector<char> ownBlockOf (const std::vector<char>& state)
{
    std::uint32_t count = 0;
    std::memcpy (&count, state.data() + 4, sizeof (count)); // little-endian, as this machine
    return std::vector<char> (state.begin(), state.begin() + 8 + count);
}

/** front, the empty private data's eight zero bytes, the 64-bit size (little-endian), the magic. */
std::vector<char> blockWithTrailer (std::vector<char> front, std::uint64_t (*size) (std::uint64_t blockSize))
{
    const auto blockSize = (std::uint64_t) (front.size() + 8 + 8 + privateDataMagic.size());
    const auto trailerSize = size (blockSize);
    front.insert (front.end(), 8, 0);

    for (int byte = 0; byte < 8; ++byte)
        front.push_back ((char) (trailerSize >> (8 * byte)));

    front.insert (front.end(), privateDataMagic.begin(), privateDataMagic.end());
    return front;
}

struct TrailerCase
{
    const char* name;
    /** True: the block starts with a valid state of the plug-in. False: with 30 bytes that are
        none, which makes the 61-byte block that crashed hosts. */
    bool validFront;
    std::uint64_t (*size) (std::uint64_t blockSize);
};

const TrailerCase trailerCases[] {
    { "LargerThanTheBlock", true, [] (std::uint64_t blockSize) { return blockSize + 1; } },
    { "TheWholeBlock", true, [] (std::uint64_t blockSize) { return blockSize; } },
    { "Huge", true, [] (std::uint64_t) { return std::uint64_t (1) << 62; } },
    { "LargestSigned", true, [] (std::uint64_t) { return (std::uint64_t) std::numeric_limits<std::int64_t>::max(); } },
    { "MinusOne", true, [] (std::uint64_t) { return ~std::uint64_t (0); } },
    { "NegativeBlockSize", true, [] (std::uint64_t blockSize) { return ~blockSize + 1; } },
    // A trailer with no private data: legal, written so by the client itself when it has none.
    { "Zero", true, [] (std::uint64_t) { return std::uint64_t (0); } },
    { "SixtyOneByteBlockLargerThanIt", false, [] (std::uint64_t blockSize) { return blockSize + 1; } },
    { "SixtyOneByteBlockMinusOne", false, [] (std::uint64_t) { return ~std::uint64_t (0); } },
};

void PrintTo (const TrailerCase& trailerCase, std::ostream* os) { *os << trailerCase.name; }

class Vst3StateTrailerTest : public Vst3KorvaneTest, public ::testing::WithParamInterface<TrailerCase>
{
};

TEST_P (Vst3StateTrailerTest, ABadTrailerIsIgnoredAndTheBlockRestores)
{
    expectCleanRunInChildProcess ([] {
        const auto& trailerCase = GetParam();
        const KorvaneParameterRanges ranges;
        const auto tuneAtSeven = ranges.normalised ("tune", 7.0);

        // The front: a state saved with the tune at +7 st.
        const auto saver = makeKorvane();
        saver->setValue (saver->parameterTitled ("Tune")->id, tuneAtSeven);
        const auto front = trailerCase.validFront ? ownBlockOf (saver->saveState())
                                                  : std::vector<char> (30, 'x');
        const auto block = blockWithTrailer (front, trailerCase.size);

        const auto instance = makeKorvane();
        const auto tune = instance->parameterTitled ("Tune")->id;
        const auto tuneBefore = instance->value (tune);
        instance->restoreState (block);

        std::string problems;
        noteUnless (trailerCase.validFront || block.size() == 61, problems, "the block is not the 61-byte one");
        const auto expectedTune = trailerCase.validFront ? tuneAtSeven : tuneBefore;
        noteUnless (instance->value (tune) == expectedTune, problems,
                    "tune reads " + std::to_string (instance->value (tune)) + ", expected " + std::to_string (expectedTune));
        noteUnless (plainValueIn (instance->saveState(), "tune") == (trailerCase.validFront ? 7.0 : 0.0), problems,
                    "tune in the saved state is " + std::to_string (plainValueIn (instance->saveState(), "tune")));
        return problems;
    });
}

INSTANTIATE_TEST_SUITE_P (TrailerSizes, Vst3StateTrailerTest, ::testing::ValuesIn (trailerCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace korvane::vst3test
