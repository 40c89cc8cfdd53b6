// The plug-in's whole user interface page: layout, module pages and the refresh timer.
#include "KorvaneContent.h"

#include "FactoryPresets.h"

#include "BinaryData.h"

#include <array>

namespace
{
namespace layout = korvane::pageLayout;

static_assert (KorvaneContent::numModPages == layout::numPageButtons, "one page button per module page");
static_assert (KorvaneContent::numModPages * KorvaneContent::numVisibleSlots == korvane::numModSlots,
               "the pages show every slot once");

constexpr int meterFrames = 32;
// Nine dots serve the ten pages: pages 4 and 5 light the same dot.
constexpr int pageIndicatorFrames = 9;

const juce::Colour pageFillColour (0xFF0A0A0A);
} // namespace

juce::Image KorvaneContent::loadEmbeddedImage (const void* data, int size)
{
    // The cache hands back the already decoded image while it holds it.
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image KorvaneContent::loadKnobImage (korvane::pageLayout::KnobImage image)
{
    // Pairs an embedded resource's bytes with its byte count, so the table below can be indexed by
    // KnobImage.
    struct Embedded
    {
        const char* data;
        int size;
    };

// Uses the resource name twice: as it stands for the data, and with Size appended for its byte
// count.
#define KORVANE_IMAGE(name) Embedded { BinaryData::name, BinaryData::name##Size }
    // In the order of KnobImage.
    static const std::array<Embedded, layout::numKnobImages> knobImages {
        KORVANE_IMAGE (Knob_Tune_png),  KORVANE_IMAGE (Knob_Fine_png),  KORVANE_IMAGE (Knob_Glide_png),
        KORVANE_IMAGE (Knob_Pitch_png), KORVANE_IMAGE (Knob_PTime_png), KORVANE_IMAGE (Knob_Tone_png),
        KORVANE_IMAGE (Knob_Click_png), KORVANE_IMAGE (Knob_Level_png), KORVANE_IMAGE (Knob_1Mix_png),
        KORVANE_IMAGE (Knob_1Gain_png), KORVANE_IMAGE (Knob_2Freq_png), KORVANE_IMAGE (Knob_2Reso_png),
        KORVANE_IMAGE (Knob_3Freq_png), KORVANE_IMAGE (Knob_3Gain_png), KORVANE_IMAGE (Knob_4Freq_png),
        KORVANE_IMAGE (Knob_4Gain_png)
    };
#undef KORVANE_IMAGE

    // The enum value is cast straight to an index, so the table's entries must stay in KnobImage's
    // order; more initialisers than numKnobImages would not compile.
    const auto& embedded = knobImages[(size_t) image];
    return loadEmbeddedImage (embedded.data, embedded.size);
}

void KorvaneContent::placeKnob (korvane::FilmstripKnob& knob, korvane::pageLayout::KnobImage image, juce::Rectangle<int> bounds)
{
    // Every knob strip holds 64 frames; a knob at proportion 0.5 shows frame lround(63 * 0.5) =
    // 32.
    constexpr int knobFrames = 64;
    knob.setFilmstrip (loadKnobImage (image), knobFrames);
    knob.setBounds (bounds);
    knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
KorvaneContent::KorvaneContent (PLKorvaneAudioProcessor& processor)
    : audioProcessor (processor),
      envelopeGraph (processor.apvts)
{
    auto& apvts = audioProcessor.apvts;

    // Light colour scheme for the popup menus; createMainMenu and createPresetMenu give this
    // look-and-feel to every menu they build.
    menuLnf.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFFFFFFFF));
    menuLnf.setColour (juce::PopupMenu::textColourId, juce::Colour (0xFF000000));
    menuLnf.setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFF000000));
    menuLnf.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFFE6E6E6));
    menuLnf.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF000000));

    // paint checks the image's validity, so a resource that fails to decode leaves just the dark
    // fill.
    background = loadEmbeddedImage (BinaryData::Background_png, BinaryData::Background_pngSize);

    // The background artwork draws the graph's frame and title.
    envelopeGraph.setShowTitle (false);
    envelopeGraph.setBounds (layout::envelopeGraph);
    addAndMakeVisible (envelopeGraph);

    // Each main knob gets its strip and place, then an attachment tying it to its parameter, then
    // a value label bound to the same parameter and refreshed once so it shows text before the
    // first timer tick.
    for (const auto& place : layout::mainKnobs)
    {
        auto* knob = mainKnobs.add (new korvane::FilmstripKnob());
        placeKnob (*knob, place.image, place.bounds);
        addAndMakeVisible (knob);

        mainKnobAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (apvts, place.paramId, *knob));

        auto* label = mainValueLabels.add (new ValueLabel());
        label->setBounds (place.valueBox);
        label->parameter = apvts.getParameter (place.paramId);
        label->refresh();
        addAndMakeVisible (label);
    }

    // The strips receive the flat look for their switches and keep their widgets themselves; the
    // page only adds them as children below.
    for (int j = 0; j < numVisibleSlots; ++j)
        moduleStrips[(size_t) j] = std::make_unique<ModuleStrip> (j, flatLnf);

    // Every strip's knobs lie under every strip's switch.
    for (auto& strip : moduleStrips)
        strip->addKnobsTo (*this);
    for (auto& strip : moduleStrips)
        strip->addSwitchTo (*this);

    // Shared setup for the seven text buttons; the look-and-feel is set only when the button does
    // not already use flatLnf, and the destructor clears it again.
    const auto setupButton = [this] (juce::TextButton& button, juce::Rectangle<int> bounds, std::function<void()> onClick)
    {
        if (&button.getLookAndFeel() != &flatLnf)
            button.setLookAndFeel (&flatLnf);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = std::move (onClick);
        button.setBounds (bounds);
        addAndMakeVisible (button);
    };

    setupButton (menuButton, layout::menuButton, [this] { showMainMenu(); });
    setupButton (savePresetButton, layout::saveButton, [this] { showSavePresetDialog(); });
    setupButton (presetNameButton, layout::presetNameField, [this] { showPresetMenu(); });
    setupButton (prevPresetButton, layout::prevPresetButton, [this] { stepProgram (-1); });
    setupButton (nextPresetButton, layout::nextPresetButton, [this] { stepProgram (1); });
    // Page stepping wraps around: from page 0 the previous button gives (0 + 10 - 1) % 10 = 9, and
    // from page 9 the next button gives 0.
    setupButton (prevPageButton, layout::prevPageButton, [this] { setModPage ((currentPage + numModPages - 1) % numModPages); });
    setupButton (nextPageButton, layout::nextPageButton, [this] { setModPage ((currentPage + 1) % numModPages); });

    // Each lambda captures its own k by value, so button 3 always selects page 3.
    for (int k = 0; k < numModPages; ++k)
    {
        pageButtons[(size_t) k] = std::make_unique<juce::TextButton>();
        auto& button = *pageButtons[(size_t) k];
        button.setLookAndFeel (&flatLnf);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.setBounds (layout::pageButton (k));
        button.onClick = [this, k] { setModPage (k); };
        addAndMakeVisible (button);
    }

    // The meter's glow lies under every other control.
    outputMeter.setFilmstrip (loadEmbeddedImage (BinaryData::Base_LED_png, BinaryData::Base_LED_pngSize), meterFrames);
    outputMeter.setBounds (layout::outputMeter);
    addAndMakeVisible (outputMeter);
    // toBack puts the meter beneath every child added before it as well, including the envelope
    // graph and the knobs.
    outputMeter.toBack();

    pageIndicator.setFilmstrip (loadEmbeddedImage (BinaryData::PageIndicator_LED_png, BinaryData::PageIndicator_LED_pngSize), pageIndicatorFrames);
    pageIndicator.setBounds (layout::pageIndicator);
    addAndMakeVisible (pageIndicator);

    // The preset manager exists before any menu or dialog that uses it can be opened.
    presetManager = std::make_unique<PresetManager> (audioProcessor);

    // Binds the four strips to page 0's slots and moves the page indicator to its first dot.
    bindModPage();

    presetNameButton.setButtonText (audioProcessor.getProgramName (audioProcessor.currentProgram));

    // Polling starts only after every widget the timer refreshes exists.
    startTimer (timerIntervalMs);
    setSize (layout::pageWidth, layout::pageHeight);
}

KorvaneContent::~KorvaneContent()
{
    // The timer stops first so no refresh runs while members are being torn down.
    stopTimer();
    detachFromMidiLearn();

    // No component may refer to flatLnf once it goes (the strips' switches let go of it themselves).
    for (auto& button : pageButtons)
        button->setLookAndFeel (nullptr);
    for (auto* button : { &menuButton, &savePresetButton, &presetNameButton, &prevPresetButton,
                          &nextPresetButton, &prevPageButton, &nextPageButton })
        button->setLookAndFeel (nullptr);
}

//==============================================================================
void KorvaneContent::setModPage (int page)
{
    // Out-of-range pages are limited: 12 shows page 9 and -1 shows page 0.
    currentPage = juce::jlimit (0, numModPages - 1, page);
    bindModPage();
    // The strip captions are painted by the page itself, not by child widgets, so a full repaint
    // is needed to show the new slots' names.
    repaint();
}

void KorvaneContent::bindModPage()
{
    // Every old attachment goes before the first new one is made, so no widget is ever
    // attached to two parameters and no parameter of the old page is written.
    for (auto& strip : moduleStrips)
        strip->unbind();

    // Visible strip j shows slot 4 * page + j, so strip 3 on page 2 shows slot 11.
    for (int j = 0; j < numVisibleSlots; ++j)
        moduleStrips[(size_t) j]->bind (audioProcessor.apvts, numVisibleSlots * currentPage + j);

    // Ten pages map onto nine dots: page 4 gives lroundf(8 * 4/9) = lroundf(3.56) = 4 and page 5
    // gives lroundf(4.44) = 4, while pages 0 and 9 give dots 0 and 8.
    pageIndicator.setNormalisedValue ((float) currentPage / (float) (numModPages - 1));
}

//==============================================================================
void KorvaneContent::paint (juce::Graphics& g)
{
    // The dark fill shows wherever the background image does not cover the page, or everywhere
    // when the image is not valid.
    g.fillAll (pageFillColour);

    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);

    // Captions go last so they lie over the background artwork.
    for (const auto& strip : moduleStrips)
        strip->paintCaptions (g);
}

juce::String KorvaneContent::getSlotHeaderText (int strip) const { return moduleStrips[(size_t) strip]->getHeaderText(); }

juce::String KorvaneContent::getKnobCaptionText (int knob) const
{
    // Mod knobs are numbered across strips two at a time: knob 5 is knob b (5 % 2 = 1) of strip 2
    // (5 / 2).
    return moduleStrips[(size_t) (knob / 2)]->getKnobCaption (knob % 2);
}

void KorvaneContent::resized()
{
}

void KorvaneContent::timerCallback()
{
    // The processor's peak is read atomically each tick, every 50 ms; the view limits it to 0 to 1
    // and repaints only when the frame changes.
    outputMeter.setNormalisedValue (audioProcessor.outputPeak.load());

    // Value labels are polled rather than notified; a label being edited keeps the user's text.
    for (auto* label : mainValueLabels)
        label->refresh();
    for (auto& strip : moduleStrips)
        strip->refreshValueLabels();

    // The name is polled too, so program changes made away from this page show up within one tick;
    // the button text is set only when it differs.
    const auto name = audioProcessor.getProgramName (audioProcessor.currentProgram);
    if (presetNameButton.getButtonText() != name)
        presetNameButton.setButtonText (name);
}

//==============================================================================
void KorvaneContent::stepProgram (int delta)
{
    // With no factory presets there is nothing to step to, and the modulo below would divide by
    // zero.
    const auto count = (int) getFactoryPresets().size();
    if (count == 0)
        return;

    // Adding count keeps the left operand non-negative before the modulo: with 32 presets, program
    // 0 and delta -1 give (0 + 32 - 1) % 32 = 31.
    audioProcessor.setCurrentProgram ((audioProcessor.currentProgram + count + delta) % count);
}

