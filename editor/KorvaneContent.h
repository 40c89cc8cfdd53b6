// The plug-in's whole user interface page, with the small classes only it uses.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The content page: every control of the plug-in over one background image, 700 x 750 in
    design pixels. The widgets that only this page uses are nested in it.
*/
class KorvaneContent : public juce::Component,
                       public juce::Timer
{
public:
    //==============================================================================
    /** The text field under a knob: shows the bound parameter's value with its unit and
        lets the user type a new value. Unbound (parameter null) it shows its last text and
        ignores edits.
    */
    class ValueLabel : public juce::Label
    {
    public:
        ValueLabel();
        ~ValueLabel() override;

        /** Shows the parameter's current value, unless unbound or being edited, so that
            polling never overwrites what the user is typing. */
        void refresh();

        /** The bound parameter's value as text with its unit; only valid while bound. */
        juce::String getDisplayText() const;

        /** Not owned; belongs to the processor's parameter tree. Set it, then call refresh. */
        juce::RangedAudioParameter* parameter = nullptr;

    protected:
        void textWasEdited() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueLabel)
    };

    //==============================================================================
    /** Look of the page's buttons and switches, which sit over artwork that already shows
        them: buttons draw only their text, a switch only an orange mark while it is on. */
    class FlatLNF : public juce::LookAndFeel_V4
    {
    public:
        FlatLNF() = default;
        ~FlatLNF() override = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatLNF)
    };

    //==============================================================================
    /** Look of the page's popup menus. It draws as LookAndFeel_V4 does; the page gives its
        instance a light colour scheme. */
    class WhiteMenuLNF : public juce::LookAndFeel_V4
    {
    public:
        WhiteMenuLNF() = default;
        ~WhiteMenuLNF() override = default;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhiteMenuLNF)
    };

    //==============================================================================
    // PAGE MEMBERS GO HERE: the constructor taking the processor, the destructor, paint,
    // resized, timerCallback, the layout tables and the members (background, flatLnf,
    // menuLnf, knobs, labels, buttons, meter, page indicator, ...) are added with the page.
};
