// What reading and analysing one picked file may cost, counted in deterministic units.
#pragma once

#include <cstdint>

/** One budget for one picked file, which every stage of reading and analysing it draws from:
    bytes read, pages and packets parsed, samples decoded, lags summed directly, and the memory a
    decoder is predicted to allocate. Each stage converts what it is about to do into work units
    (about a nanosecond of CPU each in a Release build) and draws them before doing it; once a
    draw fails the budget stays spent, and the file is refused as unreadable. Counts, not clocks,
    so that a file's outcome never depends on how busy the machine is.

    Used on one thread at a time; not shared between files. */
class CloneBudget
{
public:
    // What the costliest ordinary file takes, with room to spare: 4 s of 8 channels at 192 kHz,
    // Ogg Vorbis at the highest quality over loud noise, draws about 356 million units (some
    // 300 ms of CPU here), of which the 1,500 pitch frames of any 4 s at 192 kHz take 150
    // million. What is not ordinary stops at the same bound.
    static constexpr std::int64_t defaultWork = 400'000'000;
    static constexpr std::int64_t defaultMemory = std::int64_t (64) << 20;

    constexpr explicit CloneBudget (std::int64_t work = defaultWork, std::int64_t memoryBytes = defaultMemory) noexcept
        : workLeft (work), memoryLeft (memoryBytes) {}

    /** Draws work units; false, and spent from then on, when fewer are left. */
    constexpr bool spend (std::int64_t units) noexcept { return draw (workLeft, units); }

    /** Draws bytes of memory that a stage will hold; false, and spent from then on, when fewer
        are left. */
    constexpr bool reserve (std::int64_t bytes) noexcept { return draw (memoryLeft, bytes); }

    constexpr bool isSpent() const noexcept { return spent; }
    constexpr std::int64_t remainingWork() const noexcept { return spent ? 0 : workLeft; }
    constexpr std::int64_t remainingMemory() const noexcept { return spent ? 0 : memoryLeft; }

private:
    constexpr bool draw (std::int64_t& left, std::int64_t amount) noexcept
    {
        if (spent || amount < 0 || amount > left)
        {
            spent = true;
            return false;
        }

        left -= amount;
        return true;
    }

    std::int64_t workLeft, memoryLeft;
    bool spent = false;
};
