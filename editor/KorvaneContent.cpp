// The plug-in's whole user interface page: layout, module pages, captions and the refresh timer.
#include "KorvaneContent.h"

#include "FactoryPresets.h"
#include "ModSlotInfo.h"

#include "BinaryData.h"

#define KORVANE_IMAGE(name) BinaryData::name, BinaryData::name##Size

//==============================================================================
// Layout in design pixels; the artwork's wells, value boxes and strips lie under these.
const KorvaneContent::MainKnobSpec KorvaneContent::mainKnobSpecs[numMainKnobs] {
    { KORVANE_IMAGE (Knob_Tune_png),  "tune",       106, 290, 63, 59 },
    { KORVANE_IMAGE (Knob_Fine_png),  "fine",       212, 290, 63, 58 },
    { KORVANE_IMAGE (Knob_Glide_png), "glide",      318, 290, 63, 59 },
    { KORVANE_IMAGE (Knob_Pitch_png), "pitch_amt",  425, 290, 63, 58 },
    { KORVANE_IMAGE (Knob_PTime_png), "pitch_time", 531, 290, 63, 59 },
    { KORVANE_IMAGE (Knob_Tone_png),  "tone",       178, 611, 72, 67 },
    { KORVANE_IMAGE (Knob_Click_png), "click",      398, 614, 72, 68 },
    { KORVANE_IMAGE (Knob_Level_png), "level",      548, 612, 71, 67 },
};

// The value boxes are drawn on their own grid, not derived from the knobs above.
const juce::Rectangle<int> KorvaneContent::mainValueLabelBounds[numMainKnobs] {
    { 106, 351, 63, 14 }, { 212, 351, 63, 14 }, { 318, 351, 63, 14 }, { 425, 351, 63, 14 },
    { 531, 351, 63, 14 }, { 177, 680, 71, 14 }, { 398, 683, 71, 14 }, { 547, 681, 71, 14 },
};

// Knobs a and b of the four visible slots. The images are only knob artwork and serve every page.
const KorvaneContent::ModKnobSpec KorvaneContent::modKnobSpecs[numModKnobs] {
    { KORVANE_IMAGE (Knob_1Mix_png),  66,  457, 58, 54 },
    { KORVANE_IMAGE (Knob_1Gain_png), 131, 457, 58, 54 },
    { KORVANE_IMAGE (Knob_2Freq_png), 214, 457, 58, 54 },
    { KORVANE_IMAGE (Knob_2Reso_png), 279, 457, 58, 54 },
    { KORVANE_IMAGE (Knob_3Freq_png), 362, 457, 58, 54 },
    { KORVANE_IMAGE (Knob_3Gain_png), 428, 457, 58, 54 },
    { KORVANE_IMAGE (Knob_4Freq_png), 510, 457, 58, 54 },
    { KORVANE_IMAGE (Knob_4Gain_png), 576, 457, 58, 54 },
};

const juce::Rectangle<int> KorvaneContent::modToggleBounds[numVisibleSlots] {
    { 167, 414, 27, 25 }, { 315, 414, 27, 25 }, { 464, 414, 27, 25 }, { 612, 414, 27, 25 },
};

const int KorvaneContent::slotHeaderX[numVisibleSlots] { 63, 208, 353, 498 };

namespace
{
constexpr int knobFrames = 64;
constexpr int meterFrames = 32;
// Nine dots serve the ten pages: pages 4 and 5 light the same dot.
constexpr int pageIndicatorFrames = 9;

constexpr int modValueLabelY = 522;
constexpr int modValueLabelHeight = 13;

const juce::Rectangle<int> envelopeGraphBounds { 86, 90, 528, 146 };
const juce::Rectangle<int> outputMeterBounds { 49, 66, 602, 482 };
const juce::Rectangle<int> pageIndicatorBounds { 255, 555, 190, 10 };
const juce::Rectangle<int> menuButtonBounds { 221, 32, 28, 26 };
const juce::Rectangle<int> savePresetButtonBounds { 250, 32, 28, 26 };
const juce::Rectangle<int> presetNameButtonBounds { 289, 32, 128, 26 };
const juce::Rectangle<int> prevPresetButtonBounds { 423, 33, 24, 24 };
const juce::Rectangle<int> nextPresetButtonBounds { 450, 33, 24, 24 };
const juce::Rectangle<int> prevPageButtonBounds { 605, 401, 20, 17 };
const juce::Rectangle<int> nextPageButtonBounds { 627, 401, 20, 17 };

// Page buttons sit side by side, one per page, under the page indicator.
constexpr int pageButtonX = 255;
constexpr int pageButtonY = 549;
constexpr int pageButtonWidth = 19;
constexpr int pageButtonHeight = 22;

// Slot captions: the header strip above each strip and the caption strip above each knob.
constexpr int slotHeaderY = 422;
constexpr int slotHeaderWidth = 105;
constexpr int slotHeaderHeight = 14;
constexpr int knobCaptionY = 443;
constexpr int knobCaptionHeight = 12;
constexpr int knobCaptionOverhang = 4;

const juce::Colour pageFillColour (0xFF0A0A0A);
const juce::Colour captionBackgroundColour (0xFF0C0C0C);
const juce::Colour captionTextColour (0xFFE6EAF0);

juce::Image loadImage (const void* data, int size)
{
    // The cache hands back the already decoded image while it holds it.
    return juce::ImageCache::getFromMemory (data, size);
}

juce::String slotParamId (int slot, const char* field)
{
    return "mod" + juce::String (slot) + "_" + field;
}
} // namespace

//==============================================================================
KorvaneContent::KorvaneContent (PLKorvaneAudioProcessor& processor)
    : audioProcessor (processor),
      envelopeGraph (processor.apvts)
{
    auto& apvts = audioProcessor.apvts;

    menuLnf.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFFFFFFFF));
    menuLnf.setColour (juce::PopupMenu::textColourId, juce::Colour (0xFF000000));
    menuLnf.setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFF000000));
    menuLnf.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFFE6E6E6));
    menuLnf.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF000000));

    background = loadImage (KORVANE_IMAGE (Background_png));

    // The background artwork draws the graph's frame and title.
    envelopeGraph.setShowTitle (false);
    envelopeGraph.setBounds (envelopeGraphBounds);
    addAndMakeVisible (envelopeGraph);

    for (int i = 0; i < numMainKnobs; ++i)
    {
        const auto& spec = mainKnobSpecs[i];

        auto* knob = mainKnobs.add (new korvane::FilmstripKnob());
        knob->setFilmstrip (loadImage (spec.imageData, spec.imageSize), knobFrames);
        knob->setBounds (spec.x, spec.y, spec.width, spec.height);
        knob->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (knob);

        mainKnobAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (apvts, spec.paramId, *knob));

        auto* label = mainValueLabels.add (new ValueLabel());
        label->setBounds (mainValueLabelBounds[i]);
        label->parameter = apvts.getParameter (spec.paramId);
        label->refresh();
        addAndMakeVisible (label);
    }

    for (int k = 0; k < numModKnobs; ++k)
    {
        const auto& spec = modKnobSpecs[k];

        modKnobs[(size_t) k] = std::make_unique<korvane::FilmstripKnob>();
        auto& knob = *modKnobs[(size_t) k];
        knob.setFilmstrip (loadImage (spec.imageData, spec.imageSize), knobFrames);
        knob.setBounds (spec.x, spec.y, spec.width, spec.height);
        knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (knob);

        modValueLabels[(size_t) k] = std::make_unique<ValueLabel>();
        modValueLabels[(size_t) k]->setBounds (spec.x, modValueLabelY, spec.width, modValueLabelHeight);
        addAndMakeVisible (*modValueLabels[(size_t) k]);
    }

    for (int j = 0; j < numVisibleSlots; ++j)
    {
        modToggles[(size_t) j] = std::make_unique<juce::ToggleButton>();
        auto& toggle = *modToggles[(size_t) j];
        toggle.setLookAndFeel (&flatLnf);
        toggle.setBounds (modToggleBounds[j]);
        toggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (toggle);
    }

    const auto setupButton = [this] (juce::TextButton& button, juce::Rectangle<int> bounds, std::function<void()> onClick)
    {
        if (&button.getLookAndFeel() != &flatLnf)
            button.setLookAndFeel (&flatLnf);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = std::move (onClick);
        button.setBounds (bounds);
        addAndMakeVisible (button);
    };

    setupButton (menuButton, menuButtonBounds, [this] { showMainMenu(); });
    setupButton (savePresetButton, savePresetButtonBounds, [this] { showSavePresetDialog(); });
    setupButton (presetNameButton, presetNameButtonBounds, [this] { showPresetMenu(); });
    setupButton (prevPresetButton, prevPresetButtonBounds, [this] { stepProgram (-1); });
    setupButton (nextPresetButton, nextPresetButtonBounds, [this] { stepProgram (1); });
    setupButton (prevPageButton, prevPageButtonBounds, [this] { setModPage ((currentPage + numModPages - 1) % numModPages); });
    setupButton (nextPageButton, nextPageButtonBounds, [this] { setModPage ((currentPage + 1) % numModPages); });

    for (int k = 0; k < numModPages; ++k)
    {
        pageButtons[(size_t) k] = std::make_unique<juce::TextButton>();
        auto& button = *pageButtons[(size_t) k];
        button.setLookAndFeel (&flatLnf);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.setBounds (pageButtonX + pageButtonWidth * k, pageButtonY, pageButtonWidth, pageButtonHeight);
        button.onClick = [this, k] { setModPage (k); };
        addAndMakeVisible (button);
    }

    // The meter's glow lies under every other control.
    outputMeter.setFilmstrip (loadImage (KORVANE_IMAGE (Base_LED_png)), meterFrames);
    outputMeter.setBounds (outputMeterBounds);
    addAndMakeVisible (outputMeter);
    outputMeter.toBack();

    pageIndicator.setFilmstrip (loadImage (KORVANE_IMAGE (PageIndicator_LED_png)), pageIndicatorFrames);
    pageIndicator.setBounds (pageIndicatorBounds);
    addAndMakeVisible (pageIndicator);

    presetManager = std::make_unique<PresetManager> (audioProcessor);

    bindModPage();

    presetNameButton.setButtonText (audioProcessor.getProgramName (audioProcessor.currentProgram));

    startTimer (timerIntervalMs);
    setSize (pageWidth, pageHeight);
}

KorvaneContent::~KorvaneContent()
{
    stopTimer();
    detachFromMidiLearn();

    // No component may refer to flatLnf once it goes.
    for (auto& toggle : modToggles)
        toggle->setLookAndFeel (nullptr);
    for (auto& button : pageButtons)
        button->setLookAndFeel (nullptr);
    for (auto* button : { &menuButton, &savePresetButton, &presetNameButton, &prevPresetButton,
                          &nextPresetButton, &prevPageButton, &nextPageButton })
        button->setLookAndFeel (nullptr);
}

//==============================================================================
void KorvaneContent::setModPage (int page)
{
    currentPage = juce::jlimit (0, numModPages - 1, page);
    bindModPage();
    repaint();
}

void KorvaneContent::bindModPage()
{
    auto& apvts = audioProcessor.apvts;

    // Every old attachment goes before the first new one is made, so no widget is ever
    // attached to two parameters and no parameter of the old page is written.
    for (int j = 0; j < numVisibleSlots; ++j)
    {
        modToggleAttachments[(size_t) j].reset();
        modKnobAttachments[(size_t) (2 * j)].reset();
        modKnobAttachments[(size_t) (2 * j + 1)].reset();
    }

    for (int j = 0; j < numVisibleSlots; ++j)
    {
        const auto slot = numVisibleSlots * currentPage + j;
        const auto a = (size_t) (2 * j);
        const auto b = (size_t) (2 * j + 1);

        modKnobAttachments[a] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, slotParamId (slot, "a"), *modKnobs[a]);
        modKnobAttachments[b] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, slotParamId (slot, "b"), *modKnobs[b]);
        modToggleAttachments[(size_t) j] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, slotParamId (slot, "on"), *modToggles[(size_t) j]);

        modValueLabels[a]->parameter = apvts.getParameter (slotParamId (slot, "a"));
        modValueLabels[a]->refresh();
        modValueLabels[b]->parameter = apvts.getParameter (slotParamId (slot, "b"));
        modValueLabels[b]->refresh();
    }

    pageIndicator.setNormalisedValue ((float) currentPage / 9.0f);
}

//==============================================================================
void KorvaneContent::paint (juce::Graphics& g)
{
    g.fillAll (pageFillColour);

    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);

    drawSlotCaptions (g);
}

juce::String KorvaneContent::getSlotHeaderText (int strip) const
{
    const auto slot = numVisibleSlots * currentPage + strip;
    return juce::String (slot + 1) + " " + korvane::modSlotInfos[slot].name;
}

juce::String KorvaneContent::getKnobCaptionText (int knob) const
{
    const auto& info = korvane::modSlotInfos[numVisibleSlots * currentPage + knob / 2];
    return knob % 2 == 0 ? info.labelA : info.labelB;
}

void KorvaneContent::drawSlotCaptions (juce::Graphics& g) const
{
    const auto drawCaption = [&g] (juce::Rectangle<int> area, float fontHeight, const juce::String& text)
    {
        g.setColour (captionBackgroundColour);
        g.fillRect (area);
        g.setColour (captionTextColour);
        g.setFont (juce::Font (fontHeight, juce::Font::plain));
        g.drawText (text, area.toFloat(), juce::Justification::centred, true);
    };

    for (int j = 0; j < numVisibleSlots; ++j)
    {
        drawCaption ({ slotHeaderX[j], slotHeaderY, slotHeaderWidth, slotHeaderHeight }, 12.0f, getSlotHeaderText (j));

        for (int k = 2 * j; k <= 2 * j + 1; ++k)
        {
            const auto& knob = modKnobSpecs[k];
            drawCaption ({ knob.x - knobCaptionOverhang, knobCaptionY, knob.width + 2 * knobCaptionOverhang, knobCaptionHeight },
                         10.0f, getKnobCaptionText (k));
        }
    }
}

void KorvaneContent::resized()
{
}

void KorvaneContent::timerCallback()
{
    outputMeter.setNormalisedValue (audioProcessor.outputPeak.load());

    for (auto* label : mainValueLabels)
        label->refresh();
    for (auto& label : modValueLabels)
        label->refresh();

    const auto name = audioProcessor.getProgramName (audioProcessor.currentProgram);
    if (presetNameButton.getButtonText() != name)
        presetNameButton.setButtonText (name);
}

//==============================================================================
void KorvaneContent::stepProgram (int delta)
{
    const auto count = (int) getFactoryPresets().size();
    if (count == 0)
        return;

    audioProcessor.setCurrentProgram ((audioProcessor.currentProgram + count + delta) % count);
}

