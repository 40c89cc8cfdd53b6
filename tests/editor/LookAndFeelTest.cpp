// Tests of the content page's look-and-feels: invisible buttons, the switch mark, light menus.
#include "FilmstripTestSupport.h"
#include "KorvaneContent.h"

#include <gtest/gtest.h>

namespace
{
// Every fully opaque pixel of a FlatLNF button's text must have exactly this colour, whatever
// colours the button itself carries.
const juce::Colour textColour (0xFFE6EAF0);
// The colour a FlatLNF switch fills its mark with while on; the tests compare it only at pixels
// the mark covers fully, since its edge pixels are only partly covered.
const juce::Colour markColour (0xFFF5A742);

// Sets the drawn state directly, with no mouse, and renders the button in it; the state stays set
// on the button after the call.
juce::Image renderInState (juce::Button& button, juce::Button::ButtonState state)
{
    button.setState (state);
    return korvane::test::renderComponent (button);
}

/** Sum of the alpha of all pixels, in whole-pixel units. */
double coverage (const juce::Image& image)
{
    // Anti-aliased edge pixels add only their fraction, so a filled shape of area A sums to about
    // A; a full 11 x 10 rectangle would give 110.
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getFloatAlpha();
    return sum;
}
} // namespace

TEST (FlatLNF, AnEmptyTextButtonPaintsNothingInAnyState)
{
    KorvaneContent::FlatLNF lnf;
    juce::TextButton button;
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 28, 26);
    // Bright off and on colours are set so that any background drawn from them would show up as
    // non-transparent pixels.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::green);

    for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        SCOPED_TRACE ((int) state);
        EXPECT_TRUE (korvane::test::isFullyTransparent (renderInState (button, state)));
    }

    // Toggled on, the button must still paint nothing, so buttonOnColourId is ignored as well.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (korvane::test::isFullyTransparent (renderInState (button, juce::Button::buttonNormal)));
    button.setLookAndFeel (nullptr);
}

TEST (FlatLNF, ButtonTextIsLightGreyWhateverTheButtonsColoursAndState)
{
    KorvaneContent::FlatLNF lnf;
    juce::TextButton button ({}, {});
    button.setButtonText ("HIT");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 60, 26);
    // Green and blue text colours are set so that text drawn in the button's own colours would
    // fail the exact-colour check below.
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::green);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::blue);

    for (bool enabled : { true, false })
    {
        // Disabled buttons go through the same check, so disabling must not change the text
        // colour.
        button.setEnabled (enabled);
        for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            SCOPED_TRACE (juce::String ((int) state) + (enabled ? " enabled" : " disabled"));
            const auto image = renderInState (button, state);

            // Only pixels at full alpha are counted and compared, as anti-aliased edges blend the
            // text colour with transparency; more than 10 of them shows the text was drawn at all.
            int opaque = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() == 255)
                    {
                        ++opaque;
                        EXPECT_EQ (image.getPixelAt (x, y).getARGB(), textColour.getARGB());
                    }
            EXPECT_GT (opaque, 10);
        }
    }
    button.setLookAndFeel (nullptr);
}

TEST (FlatLNF, ButtonTextIsHalfTheButtonHighCentredAndCutWithAnEllipsis)
{
    KorvaneContent::FlatLNF lnf;

    // The first name fits in 128 pixels; the second must be cut with the ellipsis, and both must
    // match the reference pixel for pixel.
    for (const juce::String text : { "Init 808", "A program name far too long to fit in the field" })
    {
        SCOPED_TRACE (text);
        juce::TextButton button;
        button.setButtonText (text);
        button.setLookAndFeel (&lnf);
        button.setBounds (0, 0, 128, 26);

        // What the button should look like: its text at font height 13 (26 x 0.5), centred in
        // the whole button, shortened with an ellipsis.
        juce::Image expected (juce::Image::ARGB, 128, 26, true);
        {
            juce::Graphics g (expected);
            g.setColour (textColour);
            g.setFont (juce::Font (13.0f, juce::Font::plain));
            g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, 128.0f, 26.0f), juce::Justification::centred, true);
        }

        const auto actual = korvane::test::renderComponent (button);
        int differing = 0;
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 128; ++x)
                differing += actual.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
        button.setLookAndFeel (nullptr);
    }
}

TEST (FlatLNF, ASwitchShowsOnlyAnOrangeMarkWhileOn)
{
    KorvaneContent::FlatLNF lnf;
    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&lnf);
    toggle.setBounds (0, 0, 27, 25);

    // Off, the switch paints nothing in any of the three states.
    for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        EXPECT_TRUE (korvane::test::isFullyTransparent (renderInState (toggle, state)));

    toggle.setToggleState (true, juce::dontSendNotification);
    for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        SCOPED_TRACE ((int) state);
        const auto image = renderInState (toggle, state);

        // The mark is 11 x 10 at (8, 7.5): columns 8 to 18 are covered, rows 7 and 17 by half.
        EXPECT_EQ (image.getPixelAt (13, 12).getARGB(), markColour.getARGB());
        EXPECT_EQ (image.getPixelAt (8, 12).getARGB(), markColour.getARGB());
        EXPECT_EQ (image.getPixelAt (18, 12).getARGB(), markColour.getARGB());
        // Columns 7 and 19 and rows 6 and 18 lie just outside the mark and must stay empty; the
        // mark's centre, (8 + 5.5, 7.5 + 5) = (13.5, 12.5), is the centre of the 27 x 25 button.
        EXPECT_EQ (image.getPixelAt (7, 12).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (19, 12).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (13, 6).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (13, 18).getAlpha(), 0);
        // Rows 7 and 17 are half covered because the mark spans y 7.5 to 17.5, so each of these
        // edge rows holds half a pixel's height of it.
        EXPECT_NEAR (image.getPixelAt (13, 7).getFloatAlpha(), 0.5f, 0.05f);
        EXPECT_NEAR (image.getPixelAt (13, 17).getFloatAlpha(), 0.5f, 0.05f);

        // Area: 11 x 10 less the four corners a radius of 2 cuts off, 4 (1 - pi / 4) 2 x 2.
        const double expectedArea = 110.0 - 16.0 * (1.0 - juce::MathConstants<double>::pi / 4.0);
        // With 16 (1 - pi / 4) about 3.43, the expected sum is about 106.57; the tolerance of 1
        // absorbs anti-aliasing error at the rounded corners.
        EXPECT_NEAR (coverage (image), expectedArea, 1.0);
    }
    toggle.setLookAndFeel (nullptr);
}

TEST (WhiteMenuLNF, SetsNoColoursOfItsOwn)
{
    // Set against a plain LookAndFeel_V4, all five popup-menu colours must match, so white menus
    // rely on colours set from outside, as the next test does.
    KorvaneContent::WhiteMenuLNF menuLnf;
    juce::LookAndFeel_V4 plain;

    for (int id : { juce::PopupMenu::backgroundColourId, juce::PopupMenu::textColourId, juce::PopupMenu::headerTextColourId,
                    juce::PopupMenu::highlightedBackgroundColourId, juce::PopupMenu::highlightedTextColourId })
        EXPECT_EQ (menuLnf.findColour (id), plain.findColour (id));
}

TEST (WhiteMenuLNF, WithThePagesColoursMenusAreWhiteWithALightGreyHighlight)
{
    KorvaneContent::WhiteMenuLNF lnf;
    lnf.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFFFFFFFF));
    lnf.setColour (juce::PopupMenu::textColourId, juce::Colour (0xFF000000));
    lnf.setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFF000000));
    lnf.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFFE6E6E6));
    lnf.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF000000));

    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        lnf.drawPopupMenuBackground (g, 200, 60);
        // The arguments draw one active, highlighted item that is no separator, not ticked and
        // without a submenu, filling rows 30 to 53 across the whole width.
        lnf.drawPopupMenuItem (g, { 0, 30, 200, 24 }, false, true, true, false, false, "Init 808", {}, nullptr, nullptr);
    }

    EXPECT_EQ (image.getPixelAt (100, 10).getARGB(), 0xFFFFFFFFu);   // menu background
    EXPECT_EQ (image.getPixelAt (190, 42).getARGB(), 0xFFE6E6E6u);   // highlighted item, away from its text

    // The item's text is dark on the grey.
    int darkest = 255;
    for (int y = 30; y < 54; ++y)
        for (int x = 0; x < 200; ++x)
            darkest = juce::jmin (darkest, (int) image.getPixelAt (x, y).getBrightness() * 255);
    EXPECT_LT (darkest, 60);
}
