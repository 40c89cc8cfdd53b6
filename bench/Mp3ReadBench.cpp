// Cost of reading the worst MP3 files for cloning that can be built: whatever the file, only its
// first megabyte after an ID3v2 tag and at most 4 s of sound are decoded (on the message thread).
#include <benchmark/benchmark.h>

#include "CloneCostInputs.h"
#include "CloneSampleReader.h"

#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

/** A layer III frame header: MPEG-1 (rate index 0 = 44.1 kHz, 1 = 48 kHz) or, with mpeg2, MPEG-2
    (half those rates); bitRateIndex 0 is free format. Joint stereo with mid/side and intensity. */
void appendHeader (Bytes& b, int bitRateIndex, int rateIndex, bool mpeg2 = false)
{
    b.push_back (0xff);
    b.push_back (mpeg2 ? 0xf3 : 0xfb); // sync, version, layer III, no CRC
    b.push_back ((std::uint8_t) ((bitRateIndex << 4) | (rateIndex << 2)));
    b.push_back (0x70); // joint stereo, mode extension 3
}

/** Frames whose side information and data are all zero: each decodes to 1152 silent samples. */
Bytes silentFrames (size_t totalBytes)
{
    Bytes b;
    while (b.size() < totalBytes)
    {
        appendHeader (b, 14, 1); // 320 kbit/s at 48 kHz: 960 bytes
        b.resize (b.size() + 956, 0);
    }
    return b;
}

/** Frames of bit-rate index 0: the decoder finds each one's length from the next header. */
Bytes freeFormatFrames (size_t totalBytes, size_t frameBytes)
{
    Bytes b;
    while (b.size() < totalBytes)
    {
        appendHeader (b, 0, 0);
        b.resize (b.size() + frameBytes - 4, 0);
    }
    return b;
}

/** The smallest frames: MPEG-2 layer III at 8 kbit/s and 24 kHz, 24 bytes for 576 samples. */
Bytes tinyFrames (size_t totalBytes)
{
    Bytes b;
    while (b.size() < totalBytes)
    {
        appendHeader (b, 1, 1, true);
        b.resize (b.size() + 20, 0);
    }
    return b;
}

/** Sync words everywhere: every byte pair starts a header that the next position contradicts. */
Bytes falseSyncWords (size_t totalBytes)
{
    Bytes b;
    std::mt19937 rng (11);
    while (b.size() < totalBytes)
        appendHeader (b, (int) (rng() % 15), (int) (rng() % 3), rng() % 2 == 0);
    return b;
}

Bytes randomJunk (size_t totalBytes)
{
    Bytes b (totalBytes);
    std::mt19937 rng (5);
    for (auto& x : b)
        x = (std::uint8_t) rng();
    return b;
}

/** Valid silent frames, each followed by junk as long as itself. */
Bytes framesBetweenJunk (size_t totalBytes)
{
    const auto frames = silentFrames (totalBytes / 2);
    const auto junk = randomJunk (960);
    Bytes b;
    for (size_t i = 0; i + 960 <= frames.size(); i += 960)
    {
        b.insert (b.end(), frames.begin() + (std::ptrdiff_t) i, frames.begin() + (std::ptrdiff_t) i + 960);
        b.insert (b.end(), junk.begin(), junk.end());
    }
    return b;
}

void readMp3 (benchmark::State& state, Bytes (*make) (size_t), size_t totalBytes)
{
    const auto bytes = make (totalBytes);
    size_t samples = 0;
    for (auto _ : state)
    {
        const auto sample = CloneSampleReader::read (bytes.data(), bytes.size(), ".mp3");
        samples = sample.mono.size();
        benchmark::DoNotOptimize (sample);
    }
    state.counters["samples"] = (double) samples;
}

Bytes freeFormat1000 (size_t totalBytes) { return freeFormatFrames (totalBytes, 1000); }
Bytes freeFormat40 (size_t totalBytes) { return freeFormatFrames (totalBytes, 40); }

/** Free-format headers that never frame: libmpg123 would search all it holds at every feed. */
Bytes freeFormatHeadersOf (size_t totalBytes, bool mpeg2)
{
    const auto block = korvane::test::freeFormatHeaders (totalBytes, mpeg2);
    const auto* p = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

Bytes freeFormatHeadersMpeg1 (size_t totalBytes) { return freeFormatHeadersOf (totalBytes, false); }
Bytes freeFormatHeadersMpeg2 (size_t totalBytes) { return freeFormatHeadersOf (totalBytes, true); }

constexpr size_t megabyte = 1 << 20;
} // namespace

// 256 MB of frames: no more than the first megabyte is read.
BENCHMARK_CAPTURE (readMp3, silentFrames256MB, &silentFrames, 256 * megabyte)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readMp3, freeFormat, &freeFormat1000, 4 * megabyte)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readMp3, freeFormatTinyFrames, &freeFormat40, 4 * megabyte)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readMp3, tinyFrames, &tinyFrames, 4 * megabyte)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readMp3, falseSyncWords, &falseSyncWords, 4 * megabyte)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readMp3, randomJunk, &randomJunk, 4 * megabyte)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readMp3, framesBetweenJunk, &framesBetweenJunk, 4 * megabyte)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readMp3, freeFormatHeadersMpeg1, &freeFormatHeadersMpeg1, megabyte)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readMp3, freeFormatHeadersMpeg2, &freeFormatHeadersMpeg2, megabyte)->Unit (benchmark::kMillisecond);
