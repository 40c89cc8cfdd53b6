// Reads the identification and setup headers of a Vorbis stream before the decoder does, and
// refuses a stream that the decoder would divide by zero on, loop forever on, or allocate from
// without limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

/** The two Vorbis headers that configure the decoder, parsed field by field as the Vorbis I
    format lays them out (bits packed LSB-first).

    libvorbis 1.3.7 checks most counts and book numbers of the setup header itself; these checks
    repeat them, so that a header it would refuse is refused here too, and add what it leaves out:
    - a codebook whose codeword lengths do not make a complete prefix code: the decoder fails to
      build it, keeps it as a book of zero dimensions, and when the caller tries to start decoding
      again it goes on with that book and divides by its dimensions;
    - a codebook with a value mapping but zero dimensions: residue decoding divides by the
      dimensions and setting the book up loops without end;
    - codebooks larger than any encoder writes: setting a book up puts 8 bytes per entry on the
      stack and allocates entries x dimensions floats, so a few header bytes could claim gigabytes;
    - a floor of type 0 with a larger order or bark map than encoders used: decoding one block
      costs up to order x bark map size per channel, so a file of 2 KB could take seconds.
    Every stream an encoder writes passes.

    Beyond these limits, decoderCost predicts from the parsed headers what the decoder will
    allocate when it starts (codebooks with the value lists of all their entries, the decode
    table of every residue, the channel buffers) and the most that decoding can cost per sample
    it puts out (floors, coupling, residue partitions against the block size), so that a stream
    the caller cannot afford is refused before the decoder sees it. */
class VorbisSetupCheck
{
public:
    /** The fields of the identification header the decoder sizes itself by. */
    struct Identification
    {
        int channels = 0;
        std::uint32_t rate = 0;
        int shortBlock = 0, longBlock = 0;
    };

    // The largest codebook of libvorbis's encoder has 6561 entries and 52488 values (entries x
    // dimensions); a stream holds a few dozen books. These limits leave ten times that room.
    static constexpr std::uint32_t maxBookEntries = 65536;
    static constexpr std::uint64_t maxTotalEntries = 1u << 20;
    static constexpr std::uint64_t maxTotalValues = 1u << 22;

    // Floors of type 0 were written only by the encoders before libvorbis 1.0, with orders up
    // to about 30 over bark maps of up to 256 entries; these limits leave twice that room.
    static constexpr std::uint32_t maxFloor0BarkMap = 512;
    static constexpr std::uint32_t maxFloor0Terms = 16384;   // order x bark map size

    /** The identification header packet ("\x01vorbis" and its fields), or nothing when the
        decoder would refuse it. */
    static std::optional<Identification> readIdentification (const void* packet, std::size_t size);

    /** What a stream costs the decoder, in the units of CloneBudget: bytes it allocates when it
        starts, and the most work it can take for each sample frame (one sample of every
        channel) it puts out. Codeword decodes are counted apart, because each reads at least
        one bit of a packet: the caller may bound them by the size of the audio too. */
    struct DecoderCost
    {
        std::int64_t memoryBytes = 0;
        double workPerFrame = 0.0;
        double codewordsPerFrame = 0.0;

        // The modes, as an audio packet's first bits name them: the number of bits after the
        // packet type bit, and which modes use long blocks (bit m for mode m).
        int modeBits = 0;
        std::uint64_t longBlockModes = 0;
        int modes = 0;
    };

    // Work units (about a nanosecond each in a Release build) of the decoder's steps, measured
    // on the streams that make each step dominate (bench/OggReadBench.cpp).
    static constexpr double workPerChannelSample = 8.0;    // inverse transform, window, floor curve, output
    static constexpr double workPerFloor0Term = 1.0;      // one factor of a type-0 floor's product
    static constexpr double workPerCouplingStep = 1.5;    // one coupling step over one sample
    static constexpr double workPerResidueValue = 1.5;    // one value added by a residue stage
    static constexpr double workPerPartition = 2.5;       // one partition of one channel in one stage
    static constexpr double workPerCodeword = 5.0;        // one codeword read from a packet

    /** The cost of a stream with this identification header and setup header packet
        ("\x05vorbis" and its fields), or nothing when the decoder would refuse the header or not
        survive it. */
    static std::optional<DecoderCost> decoderCost (const void* packet, std::size_t size, const Identification& id);
};
