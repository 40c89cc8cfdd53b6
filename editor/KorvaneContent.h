// The plug-in's whole user interface page, with the small classes only it uses.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

#include "EnvelopeGraph.h"
#include "FilmstripKnob.h"
#include "FilmstripView.h"
#include "MidiLearnOverlay.h"
#include "PageLayout.h"
#include "PLKorvaneAudioProcessor.h"
#include "PresetManager.h"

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
    /** One module strip of the visible page: the header caption with the slot's number and
        name, the on/off switch, knobs a and b with their captions and value labels, and the
        attachments that bind them to the parameters of the slot the page shows. The widgets
        are the page's children; the strip places, binds, captions and refreshes them. */
    class ModuleStrip
    {
    public:
        /** Builds the widgets of visible strip `index` (0..3) at their places on the page. */
        ModuleStrip (int index, juce::LookAndFeel& switchLook);
        ~ModuleStrip();

        /** Adds knob a, its value label, knob b and its value label to the page, in that order. */
        void addKnobsTo (juce::Component& page);
        void addSwitchTo (juce::Component& page);

        /** Drops every attachment, so that no widget is bound to two parameters at once. */
        void unbind();
        /** Binds the widgets to the parameters of a module slot (after unbind). */
        void bind (juce::AudioProcessorValueTreeState& apvts, int slot);

        void refreshValueLabels();
        void paintCaptions (juce::Graphics& g) const;

        /** The slot's number from 1 and its name. */
        juce::String getHeaderText() const;
        /** The label of knob a (0) or knob b (1) of the slot. */
        juce::String getKnobCaption (int knob) const;
        /** The parameter of this strip's knob or switch at a point of the page, or empty text. */
        juce::String parameterIdAt (juce::Point<int> position) const;

    private:
        const int stripIndex;
        int slot = 0;
        juce::ToggleButton onSwitch;
        std::array<korvane::FilmstripKnob, 2> knobs;
        std::array<ValueLabel, 2> valueLabels;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> switchAttachment;
        std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 2> knobAttachments;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleStrip)
    };

    //==============================================================================
    explicit KorvaneContent (PLKorvaneAudioProcessor& processor);
    ~KorvaneContent() override;

    void paint (juce::Graphics& g) override;
    /** Empty: the page is laid out once at construction and scaled as a whole by the window. */
    void resized() override;
    void timerCallback() override;

    /** Shows the four module slots of a page from 0 to 9; other numbers are limited to that. */
    void setModPage (int page);
    /** Attaches the four slot strips to the slots of the current page. */
    void bindModPage();

    int getCurrentPage() const noexcept { return currentPage; }

    /** The header painted over visible strip j (0..3): the slot's number from 1 and its name. */
    juce::String getSlotHeaderText (int strip) const;
    /** The caption painted above visible mod knob k (0..7): the label of knob a or b of its slot. */
    juce::String getKnobCaptionText (int knob) const;

    //==============================================================================
    /** The main menu as it opens: built anew each time, in the menu look-and-feel. */
    juce::PopupMenu createMainMenu();
    /** Acts on a main-menu item id; 0 (dismissed) and unknown ids do nothing. */
    void handleMainMenuResult (int result);
    /** The program menu as it opens: one sub-menu per category, the current program ticked;
        an item's id is its program index plus 1. */
    juce::PopupMenu createPresetMenu();
    /** Selects the program of a program-menu id; 0 (dismissed) does nothing. */
    void handlePresetMenuResult (int result);

    /** Lays the learn overlay over the page and starts learning a controller. */
    void startMidiLearn();
    /** The parameter of the knob or switch at a point of the page, or empty text; the envelope
        graph, labels and buttons are never found, so their parameters cannot be learned. */
    juce::String parameterIdAt (juce::Point<int> position) const;
    /** Runs after every change of the learn state while this page has installed it. */
    void midiLearnStateCallback();

    /** Present only while a learn is shown. */
    MidiLearnOverlay* getMidiLearnOverlay() const noexcept { return midiLearnOverlay.get(); }
    /** The most recently opened file dialog, or null. */
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    static constexpr const char* manualUrl = "https://www.pellucor.com/korvane/manual";
    static constexpr const char* helpUrl = "https://www.pellucor.com/korvane/help";
    /** The version the build gives the plug-in, as the main menu shows it. */
    static constexpr const char* versionText = KORVANE_VERSION;

    //==============================================================================
    static constexpr int numVisibleSlots = korvane::pageLayout::numStrips;
    static constexpr int numModPages = korvane::numModSlots / numVisibleSlots;
    static constexpr int timerIntervalMs = 50;

private:
    /** An embedded image by the name of the file it was made from. */
    static juce::Image loadEmbeddedImage (const void* data, int size);
    static juce::Image loadKnobImage (korvane::pageLayout::KnobImage image);
    /** Gives a knob its filmstrip, its place and the pointing-hand cursor. */
    static void placeKnob (korvane::FilmstripKnob& knob, korvane::pageLayout::KnobImage image, juce::Rectangle<int> bounds);

    // Actions of the menu, save and preset-name buttons; they open menus and dialogs.
    void showMainMenu();
    void showSavePresetDialog();
    void showPresetMenu();
    void stepProgram (int delta);
    void showLoadPresetDialog();
    void showCloneDialog();
    void removeMidiLearnOverlay();
    /** Empties the manager's state callback when it is still this page's. */
    void detachFromMidiLearn();

    PLKorvaneAudioProcessor& audioProcessor;
    juce::Image background;
    FlatLNF flatLnf;
    WhiteMenuLNF menuLnf;
    korvane::EnvelopeGraph envelopeGraph;
    juce::OwnedArray<korvane::FilmstripKnob> mainKnobs;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> mainKnobAttachments;
    juce::OwnedArray<ValueLabel> mainValueLabels;
    std::array<std::unique_ptr<ModuleStrip>, numVisibleSlots> moduleStrips;
    juce::TextButton menuButton;
    juce::TextButton savePresetButton;
    juce::TextButton prevPresetButton;
    juce::TextButton nextPresetButton;
    juce::TextButton presetNameButton;
    juce::TextButton prevPageButton;
    juce::TextButton nextPageButton;
    std::array<std::unique_ptr<juce::TextButton>, numModPages> pageButtons;
    korvane::FilmstripView outputMeter;
    korvane::FilmstripView pageIndicator;
    int currentPage = 0;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<MidiLearnOverlay> midiLearnOverlay;
    std::unique_ptr<PresetManager> presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneContent)
};

/** The "Clone from sample" dialog over audio files, starting in the given folder. */
std::unique_ptr<juce::FileChooser> makeCloneFileChooser (const juce::File& startFolder);
