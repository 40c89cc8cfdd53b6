// One module strip of the content page: its widgets, their bindings and its captions.
#include "KorvaneContent.h"

#include "ModSlotInfo.h"

namespace
{
// Caption colours, filled behind and drawn over the header and knob captions so the lettering
// never depends on the artwork beneath.
const juce::Colour captionBackgroundColour (0xFF0C0C0C);
const juce::Colour captionTextColour (0xFFE6EAF0);

// Paints an opaque box over the whole area, then centres the text in it; text too wide for the box
// is shortened with an ellipsis rather than spilling over.
void drawCaption (juce::Graphics& g, juce::Rectangle<int> area, float fontHeight, const juce::String& text)
{
    g.setColour (captionBackgroundColour);
    g.fillRect (area);
    g.setColour (captionTextColour);
    g.setFont (juce::Font (fontHeight, juce::Font::plain));
    g.drawText (text, area.toFloat(), juce::Justification::centred, true);
}
} // namespace

// Places the knobs, value labels and switch from the layout row of this strip, so index must lie
// between 0 and numStrips - 1. Nothing is tied to a parameter until bind is called.
KorvaneContent::ModuleStrip::ModuleStrip (int index, juce::LookAndFeel& switchLook) : stripIndex (index)
{
    const auto& place = korvane::pageLayout::strips[(size_t) index];

    for (size_t k = 0; k < knobs.size(); ++k)
    {
        placeKnob (knobs[k], place.knobs[k].image, place.knobs[k].bounds());
        valueLabels[k].setBounds (place.knobs[k].valueBox());
    }

    onSwitch.setLookAndFeel (&switchLook);
    onSwitch.setBounds (place.onSwitch);
    onSwitch.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

KorvaneContent::ModuleStrip::~ModuleStrip()
{
    // The switch's look belongs to the page and may go first.
    onSwitch.setLookAndFeel (nullptr);
}

void KorvaneContent::ModuleStrip::addKnobsTo (juce::Component& page)
{
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        page.addAndMakeVisible (knobs[k]);
        page.addAndMakeVisible (valueLabels[k]);
    }
}

void KorvaneContent::ModuleStrip::addSwitchTo (juce::Component& page) { page.addAndMakeVisible (onSwitch); }

// Drops the attachments, so the widgets stop following any parameter. The value labels keep their
// parameter pointers.
void KorvaneContent::ModuleStrip::unbind()
{
    switchAttachment.reset();
    for (auto& attachment : knobAttachments)
        attachment.reset();
}

void KorvaneContent::ModuleStrip::bind (juce::AudioProcessorValueTreeState& apvts, int newSlot)
{
    // The slot is stored first because the parameter IDs below, the header and the captions are
    // all derived from it.
    slot = newSlot;

    for (int k = 0; k < 2; ++k)
        knobAttachments[(size_t) k] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            apvts, modKnobParamId (slot, k), knobs[(size_t) k]);

    switchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, modOnParamId (slot), onSwitch);

    // Each label gets its parameter and is refreshed at once, so it shows the new slot's value
    // without waiting for a change.
    for (int k = 0; k < 2; ++k)
    {
        valueLabels[(size_t) k].parameter = apvts.getParameter (modKnobParamId (slot, k));
        valueLabels[(size_t) k].refresh();
    }
}

void KorvaneContent::ModuleStrip::refreshValueLabels()
{
    for (auto& label : valueLabels)
        label.refresh();
}

juce::String KorvaneContent::ModuleStrip::getHeaderText() const
{
    // Slots are counted from one on screen: slot 0 with name "Drive" reads "1 Drive". The slot
    // must index modSlotInfos.
    return juce::String (slot + 1) + " " + korvane::modSlotInfos[slot].name;
}

juce::String KorvaneContent::ModuleStrip::getKnobCaption (int knob) const
{
    const auto& info = korvane::modSlotInfos[slot];
    // Knob 0 takes labelA; any other index takes labelB.
    return knob == 0 ? info.labelA : info.labelB;
}

void KorvaneContent::ModuleStrip::paintCaptions (juce::Graphics& g) const
{
    // Uses stripIndex, the strip's place on screen, not the slot it shows, so captions stay put
    // when the slot changes.
    const auto& place = korvane::pageLayout::strips[(size_t) stripIndex];
    drawCaption (g, place.header(), 12.0f, getHeaderText());

    for (int k = 0; k < 2; ++k)
        drawCaption (g, place.knobs[(size_t) k].caption(), 10.0f, getKnobCaption (k));
}

// The widgets are children of the page, so their bounds and the position are both in page
// coordinates. Knobs are tried before the switch; an empty string means nothing here was hit.
juce::String KorvaneContent::ModuleStrip::parameterIdAt (juce::Point<int> position) const
{
    for (int k = 0; k < 2; ++k)
        if (knobs[(size_t) k].getBounds().contains (position))
            return modKnobParamId (slot, k);

    if (onSwitch.getBounds().contains (position))
        return modOnParamId (slot);

    return {};
}
