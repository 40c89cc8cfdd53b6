// Reads the start of an MP3 (MPEG audio layer I, II or III) stream with libmpg123.
#include "Mpg123Reader.h"

#include <mpg123.h>

#include <cstring>

namespace
{
// The decoder takes its input in pieces of this many bytes, as it asks for more.
constexpr size_t feedBytes = 16384;

// Work units (about a nanosecond each): every time the decoder is fed it searches again all the
// bytes it holds without a frame in them, about 20 ns a byte; a byte fed and framed costs far
// less, and a decoded sample of one channel at most 4 ns (layer III, measured at 1.2 ns).
constexpr std::int64_t unitsPerHeldByte = 20;
constexpr std::int64_t unitsPerFedByte = 2;
constexpr std::int64_t unitsPerDecodedSample = 4;

struct HandleDeleter
{
    void operator() (mpg123_handle* h) const { mpg123_delete (h); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

/** The stream after an ID3v2 tag at its start (whose size the tag's header gives in four 7-bit
    bytes), at most maxBytes of it: a large tag, cover art say, does not use up the bytes that the
    decoder is given. */
juce::MemoryBlock boundedStream (juce::InputStream& source, int maxBytes)
{
    const auto origin = source.getPosition();
    juce::int64 start = origin;
    juce::uint8 tag[10];

    if (source.read (tag, 10) == 10 && std::memcmp (tag, "ID3", 3) == 0 && tag[3] != 0xff && tag[4] != 0xff
        && ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) == 0)
        start = origin + 10 + (((juce::int64) tag[6] << 21) | (tag[7] << 14) | (tag[8] << 7) | tag[9]);

    juce::MemoryBlock bytes;

    if (source.setPosition (start))
        source.readIntoMemoryBlock (bytes, maxBytes);

    return bytes;
}

/** A decoder for 32-bit float output at every rate, with mono or stereo as coded; quiet, without
    gapless trimming; reading ID3v2 tags is left to nothing but skipping them. */
Handle newDecoder()
{
    static const bool initialised = mpg123_init() == MPG123_OK; // the library's tables, once
    if (! initialised)
        return {};

    Handle h (mpg123_new (nullptr, nullptr));

    if (h == nullptr
        || mpg123_param (h.get(), MPG123_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0) != MPG123_OK
        // Junk between frames is searched through to the end of the bounded input.
        || mpg123_param (h.get(), MPG123_RESYNC_LIMIT, -1, 0.0) != MPG123_OK
        || mpg123_format_none (h.get()) != MPG123_OK
        || mpg123_format2 (h.get(), 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK
        || mpg123_open_feed (h.get()) != MPG123_OK)
        return {};

    return h;
}
} // namespace

std::unique_ptr<Mpg123Reader> Mpg123Reader::create (juce::InputStream& source, double maxSeconds,
                                                    double maxSampleRate, int maxChannels, CloneBudget& budget)
{
    const auto input = boundedStream (source, maxStreamBytes);
    const auto decoder = newDecoder();

    if (input.isEmpty() || decoder == nullptr)
        return {};

    const auto* in = static_cast<const unsigned char*> (input.getData());
    size_t fed = 0;
    float chunk[4608]; // four stereo frames of layer III
    juce::AudioBuffer<float> out;
    long rate = 0;
    int channels = 0, capacity = 0, length = 0;

    for (;;)
    {
        size_t done = 0;
        const int result = mpg123_read (decoder.get(), reinterpret_cast<unsigned char*> (chunk), sizeof (chunk), &done);

        const int frames = channels > 0 ? juce::jmin ((int) (done / (sizeof (float) * (size_t) channels)), capacity - length) : 0;
        if (! budget.spend ((std::int64_t) frames * channels * unitsPerDecodedSample))
            return {};

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                out.setSample (c, length + i, chunk[i * channels + c]);
        length += frames;

        if (channels > 0 && length == capacity)
            break;

        if (result == MPG123_NEW_FORMAT)
        {
            if (channels > 0)
                break; // another stream follows: the sound ends with the first

            int encoding = 0;
            if (mpg123_getformat (decoder.get(), &rate, &channels, &encoding) != MPG123_OK
                || ! (rate > 0 && rate <= maxSampleRate) || channels < 1 || channels > maxChannels
                || encoding != MPG123_ENC_FLOAT_32)
                return {};

            capacity = juce::jmax (1, (int) ((double) rate * maxSeconds));
            if (! budget.reserve ((std::int64_t) sizeof (float) * channels * capacity))
                return {};
            out.setSize (channels, capacity);
        }
        else if (result == MPG123_NEED_MORE)
        {
            // What the decoder holds now it will search again once fed.
            const auto held = (std::int64_t) fed - (std::int64_t) mpg123_tell_stream (decoder.get());
            if (held > maxUnframedBytes)
                break;

            const auto piece = juce::jmin (feedBytes, input.getSize() - fed);
            if (piece == 0)
                break;
            if (! budget.spend (held * unitsPerHeldByte + (std::int64_t) piece * unitsPerFedByte))
                return {};
            if (mpg123_feed (decoder.get(), in + fed, piece) != MPG123_OK)
                break;
            fed += piece;
        }
        else if (result != MPG123_OK)
        {
            break; // the end of the stream, or an error: what was decoded before it stands
        }
    }

    if (length == 0)
        return {};

    out.setSize (channels, length, true);
    return std::unique_ptr<Mpg123Reader> (new Mpg123Reader (std::move (out), (double) rate));
}

Mpg123Reader::Mpg123Reader (juce::AudioBuffer<float> samples, double rate)
    : juce::AudioFormatReader (nullptr, "MP3 file"), decoded (std::move (samples))
{
    sampleRate = rate;
    bitsPerSample = 32;
    usesFloatingPointData = true;
    numChannels = (unsigned int) decoded.getNumChannels();
    lengthInSamples = decoded.getNumSamples();
}

bool Mpg123Reader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            std::memcpy (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer,
                         decoded.getReadPointer (juce::jmin (c, decoded.getNumChannels() - 1), (int) startSampleInFile),
                         (size_t) numSamples * sizeof (float));

    return true;
}
