// Tests of the embedded images: each decodes to its size, is 8-bit RGBA PNG, and its frames behave.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"

namespace
{
// Describes one embedded PNG and what it should decode to; its frames are stacked top to bottom,
// so the height must split evenly into frames.
struct ImageSpec
{
    const char* name;
    // Raw PNG bytes with their byte count in size; the format test reads the header straight from
    // these bytes.
    const char* data;
    int size;
    int width, height, frames;
};

// The tests pick entries by position: index 0 must stay the background, 1 the level meter, 2 the
// page indicator, and every entry from 3 on must be a 64-frame knob strip. For example, Base_LED
// gives 15424 / 32 = 482 pixels per frame and Knob_Tune gives 3776 / 64 = 59.
const ImageSpec images[] = {
    { "Background.png", BinaryData::Background_png, BinaryData::Background_pngSize, 700, 750, 1 },
    { "Base_LED.png", BinaryData::Base_LED_png, BinaryData::Base_LED_pngSize, 602, 15424, 32 },
    { "PageIndicator_LED.png", BinaryData::PageIndicator_LED_png, BinaryData::PageIndicator_LED_pngSize, 190, 90, 9 },
    { "Knob_Tune.png", BinaryData::Knob_Tune_png, BinaryData::Knob_Tune_pngSize, 63, 3776, 64 },
    { "Knob_Fine.png", BinaryData::Knob_Fine_png, BinaryData::Knob_Fine_pngSize, 63, 3712, 64 },
    { "Knob_Glide.png", BinaryData::Knob_Glide_png, BinaryData::Knob_Glide_pngSize, 63, 3776, 64 },
    { "Knob_Pitch.png", BinaryData::Knob_Pitch_png, BinaryData::Knob_Pitch_pngSize, 63, 3712, 64 },
    { "Knob_PTime.png", BinaryData::Knob_PTime_png, BinaryData::Knob_PTime_pngSize, 63, 3776, 64 },
    { "Knob_Tone.png", BinaryData::Knob_Tone_png, BinaryData::Knob_Tone_pngSize, 72, 4288, 64 },
    { "Knob_Click.png", BinaryData::Knob_Click_png, BinaryData::Knob_Click_pngSize, 72, 4352, 64 },
    { "Knob_Level.png", BinaryData::Knob_Level_png, BinaryData::Knob_Level_pngSize, 71, 4288, 64 },
    { "Knob_1Mix.png", BinaryData::Knob_1Mix_png, BinaryData::Knob_1Mix_pngSize, 58, 3456, 64 },
    { "Knob_1Gain.png", BinaryData::Knob_1Gain_png, BinaryData::Knob_1Gain_pngSize, 58, 3456, 64 },
    { "Knob_2Freq.png", BinaryData::Knob_2Freq_png, BinaryData::Knob_2Freq_pngSize, 58, 3456, 64 },
    { "Knob_2Reso.png", BinaryData::Knob_2Reso_png, BinaryData::Knob_2Reso_pngSize, 58, 3456, 64 },
    { "Knob_3Freq.png", BinaryData::Knob_3Freq_png, BinaryData::Knob_3Freq_pngSize, 58, 3456, 64 },
    { "Knob_3Gain.png", BinaryData::Knob_3Gain_png, BinaryData::Knob_3Gain_pngSize, 58, 3456, 64 },
    { "Knob_4Freq.png", BinaryData::Knob_4Freq_png, BinaryData::Knob_4Freq_pngSize, 58, 3456, 64 },
    { "Knob_4Gain.png", BinaryData::Knob_4Gain_png, BinaryData::Knob_4Gain_pngSize, 58, 3456, 64 },
};

juce::Image decode (const ImageSpec& spec)
{
    // An image that fails to decode comes back invalid, which the size test asserts against before
    // reading its dimensions.
    return juce::ImageCache::getFromMemory (spec.data, spec.size);
}

/** Red light in a rectangle: red weighted by opacity, summed. */
double redLight (const juce::Image& image, juce::Rectangle<int> area)
{
    // Multiplying by alpha stops transparent pixels from counting, whatever their stored red. An
    // opaque pure red pixel adds 1.0, so a frame's sum is roughly its count of lit pixels.
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            sum += c.getFloatRed() * c.getFloatAlpha();
        }
    return sum;
}

/** Pixels that read as the knobs' red (strongly red, opaque enough to see) in the outer ring
    of a frame, where the arc runs; the pointer lies inside, on the face. */
int redPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto centre = area.toFloat().getCentre();
    // The face is skipped so the pointer, which turns without growing, does not affect the count.
    // For a 63 x 59 frame this radius is 0.72 x 29.5, about 21.2 pixels.
    const float innerRadius = 0.72f * (float) juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // Distance is taken to the pixel's centre, hence the half-pixel offset.
            if (centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) < innerRadius)
                continue;
            const auto c = image.getPixelAt (x, y);
            // Only strongly saturated, mostly opaque red counts, so dim ticks and soft edges blend
            // into the face.
            count += (c.getAlpha() > 128 && c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90) ? 1 : 0;
        }
    return count;
}

juce::Rectangle<int> frameArea (const ImageSpec& spec, int frame)
{
    // Integer division, which is exact only because the size test checks that the height divides
    // into the frames. Frame 1 of Base_LED starts at y 482.
    const int frameHeight = spec.height / spec.frames;
    return { 0, frame * frameHeight, spec.width, frameHeight };
}

std::uint32_t bigEndian (const unsigned char* p)
{
    // PNG stores its integers with the most significant byte first; the caller must supply four
    // readable bytes.
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
}
} // namespace

TEST (EmbeddedImages, EachDecodesToItsSizeAndDividesIntoItsFrames)
{
    for (const auto& spec : images)
    {
        SCOPED_TRACE (spec.name);
        const auto image = decode (spec);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), spec.width);
        EXPECT_EQ (image.getHeight(), spec.height);
        // A remainder here would make frameArea drift and later frames slice across frame borders.
        EXPECT_EQ (spec.height % spec.frames, 0);
    }
}

TEST (EmbeddedImages, AreEightBitRgbaPngsWithoutInterlacing)
{
    const unsigned char signature[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

    for (const auto& spec : images)
    {
        SCOPED_TRACE (spec.name);
        // 33 bytes is the 8-byte signature plus the full IHDR chunk (length, type, 13 data bytes,
        // CRC), so every offset read below stays inside the data.
        ASSERT_GT (spec.size, 33);
        const auto* bytes = reinterpret_cast<const unsigned char*> (spec.data);
        EXPECT_EQ (std::memcmp (bytes, signature, sizeof (signature)), 0);
        // IHDR must be the first chunk: its 4-byte length fills offsets 8 to 11 and its type
        // follows at 12, with width at 16, height at 20 and the one-byte fields from 24.
        EXPECT_EQ (std::memcmp (bytes + 12, "IHDR", 4), 0);
        EXPECT_EQ (bigEndian (bytes + 16), (std::uint32_t) spec.width);
        EXPECT_EQ (bigEndian (bytes + 20), (std::uint32_t) spec.height);
        EXPECT_EQ (bytes[24], 8);   // bits per channel
        EXPECT_EQ (bytes[25], 6);   // colour type: red, green, blue and alpha
        // Offsets 26 and 27 hold compression and filter method, which this test leaves unchecked.
        EXPECT_EQ (bytes[28], 0);   // no interlacing
    }
}

TEST (EmbeddedImages, TheBackgroundIsTransparentOutsideItsRoundedOutline)
{
    const auto image = decode (images[0]);
    // Two opposite corners (699, 749 is the last pixel of 700 x 750) must be fully clear, and the
    // centre fully opaque.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (699, 749).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (350, 375).getAlpha(), 255);
}

TEST (EmbeddedImages, TheBackgroundLinesUpWithThePagesWidgets)
{
    const auto image = decode (images[0]);
    const juce::Colour stripColour (0xFF0C0C0C);   // what the page fills its caption strips with

    // The gap between 0.06 and 0.07 means a pixel in between fails both tests, so each edge needs
    // clear contrast.
    auto isDark = [&] (int x, int y) { return image.getPixelAt (x, y).getPerceivedBrightness() < 0.06f; };
    auto isLighter = [&] (int x, int y) { return image.getPixelAt (x, y).getPerceivedBrightness() > 0.07f; };

    // Value boxes: dark inside their bounds, the lighter panel just outside.
    const juce::Rectangle<int> valueBoxes[] = {
        { 106, 351, 63, 14 }, { 212, 351, 63, 14 }, { 318, 351, 63, 14 }, { 425, 351, 63, 14 }, { 531, 351, 63, 14 },
        { 177, 680, 71, 14 }, { 398, 683, 71, 14 }, { 547, 681, 71, 14 },
        { 66, 522, 58, 13 }, { 131, 522, 58, 13 }, { 214, 522, 58, 13 }, { 279, 522, 58, 13 },
        { 362, 522, 58, 13 }, { 428, 522, 58, 13 }, { 510, 522, 58, 13 }, { 576, 522, 58, 13 },
    };
    for (const auto& box : valueBoxes)
    {
        SCOPED_TRACE ("value box " + box.toString());
        const int y = box.getCentreY();
        // getRight is one past the box, so each check lands two pixels inside the box and three
        // pixels outside it on both sides.
        EXPECT_TRUE (isDark (box.getX() + 2, y));
        EXPECT_TRUE (isDark (box.getRight() - 3, y));
        EXPECT_TRUE (isLighter (box.getX() - 3, y));
        EXPECT_TRUE (isLighter (box.getRight() + 2, y));
    }

    // Knob wells: dark under the centre of every knob.
    const juce::Rectangle<int> knobs[] = {
        { 106, 290, 63, 59 }, { 212, 290, 63, 58 }, { 318, 290, 63, 59 }, { 425, 290, 63, 58 }, { 531, 290, 63, 59 },
        { 178, 611, 72, 67 }, { 398, 614, 72, 68 }, { 548, 612, 71, 67 },
        { 66, 457, 58, 54 }, { 131, 457, 58, 54 }, { 214, 457, 58, 54 }, { 279, 457, 58, 54 },
        { 362, 457, 58, 54 }, { 428, 457, 58, 54 }, { 510, 457, 58, 54 }, { 576, 457, 58, 54 },
    };
    for (const auto& knob : knobs)
    {
        SCOPED_TRACE ("knob " + knob.toString());
        EXPECT_TRUE (isDark (knob.getCentreX(), knob.getCentreY()));
    }

    // Slot headers and knob caption strips: the page's own strip colour at both ends, so its
    // fills merge with the artwork.
    for (int x : { 63, 208, 353, 498 })
    {
        SCOPED_TRACE ("header at " + juce::String (x));
        // Exact colour equality, not brightness: any tint would show a seam where the page paints
        // over the strip.
        EXPECT_EQ (image.getPixelAt (x + 2, 429), stripColour);
        EXPECT_EQ (image.getPixelAt (x + 102, 429), stripColour);
    }
    for (int x : { 66, 131, 214, 279, 362, 428, 510, 576 })
    {
        SCOPED_TRACE ("caption at " + juce::String (x));
        EXPECT_EQ (image.getPixelAt (x - 3, 449), stripColour);
        // 58 is the small knobs' width, so the two samples fall three pixels either side of the
        // knob's span.
        EXPECT_EQ (image.getPixelAt (x + 58 + 2, 449), stripColour);
    }

    // Switch squares sit under the centres of the switches.
    for (const juce::Rectangle<int> sw : { juce::Rectangle<int> { 167, 414, 27, 25 }, { 315, 414, 27, 25 }, { 464, 414, 27, 25 }, { 612, 414, 27, 25 } })
    {
        SCOPED_TRACE ("switch " + sw.toString());
        EXPECT_TRUE (isDark (sw.getCentreX(), sw.getCentreY()));
    }

    // The page dots' track is dark under the indicator from end to end.
    for (int x : { 257, 350, 443 })
        EXPECT_TRUE (isDark (x, 560));
}

TEST (EmbeddedImages, TheMeterGlowsBrighterWithEachFrame)
{
    const auto& spec = images[1];
    const auto image = decode (spec);

    // Starting at -1 lets frame 0 pass with any sum; after that each frame must be strictly
    // brighter than the one before.
    double previous = -1.0;
    for (int frame = 0; frame < spec.frames; ++frame)
    {
        SCOPED_TRACE (frame);
        const double light = redLight (image, frameArea (spec, frame));
        EXPECT_GT (light, previous);
        previous = light;
    }

    // Nearly dark at the bottom of the range, bright at the top.
    EXPECT_GT (redLight (image, frameArea (spec, 31)), 5.0 * redLight (image, frameArea (spec, 0)));
}

TEST (EmbeddedImages, EachPageIndicatorFrameLightsItsOwnDot)
{
    const auto& spec = images[2];
    const auto image = decode (spec);
    // 190 / 9 is 21, so the nine slices cover 189 columns and the last column is never read.
    const int dotWidth = spec.width / 9;

    for (int frame = 0; frame < spec.frames; ++frame)
    {
        SCOPED_TRACE (frame);
        const auto area = frameArea (spec, frame);
        int brightest = -1;
        double most = -1.0;
        for (int dot = 0; dot < 9; ++dot)
        {
            const double light = redLight (image, area.withX (dot * dotWidth).withWidth (dotWidth));
            if (light > most)
            {
                most = light;
                brightest = dot;
            }
        }
        // Frame n must light dot n; a tie keeps the leftmost dot, because only a strictly larger
        // sum replaces it.
        EXPECT_EQ (brightest, frame);
    }
}

TEST (EmbeddedImages, KnobArcsGrowWithTheFrameIndex)
{
    // Starting at 3 skips the background, meter and indicator, which relies on the table's order.
    for (int i = 3; i < (int) std::size (images); ++i)
    {
        const auto& spec = images[i];
        SCOPED_TRACE (spec.name);
        const auto image = decode (spec);

        // EXPECT_GE allows neighbouring frames to have equal counts, since one step of the arc may
        // add no pixel strong enough to count.
        int previous = -1;
        for (int frame = 0; frame < spec.frames; ++frame)
        {
            const int red = redPixels (image, frameArea (spec, frame));
            EXPECT_GE (red, previous) << "frame " << frame;
            previous = red;
        }
        // Frame 63 is the last of 64, so the full arc must show more than three times the red of
        // the first frame.
        EXPECT_GT (redPixels (image, frameArea (spec, 63)), 3 * redPixels (image, frameArea (spec, 0)));
    }
}
