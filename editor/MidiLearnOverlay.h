// The panel laid over the whole page while a MIDI controller is being learned.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "MidiLearnManager.h"

/** Guides the user through learning a controller: it shows what to do next, takes the click
    that picks the target control and offers "Cancel" while waiting and "OK" once mapped.

    It covers the page and takes every click, so nothing else on the page reacts during a learn.
    Its coordinates are those of the page it covers, so a click position is handed to
    parameterIdAt unchanged. The manager owns the learn state; the overlay only reads it and
    calls startLearn's counterparts (assignPendingTo, cancelLearn).
*/
class MidiLearnOverlay : public juce::Component
{
public:
    MidiLearnOverlay (MidiLearnManager& managerToUse,
                      std::function<juce::String (juce::Point<int>)> parameterIdAtPoint,
                      std::function<juce::String (const juce::String&)> parameterNameOfId);
    ~MidiLearnOverlay() override;

    /** In the state waitingForControl, a click outside the panel maps the pending controller
        to the control under the mouse, if there is one. */
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the button that fits the learn state, places the buttons and repaints. */
    void refresh();

    /** What the panel says in the current learn state; empty when idle. */
    juce::String getStatusText() const;

    /** The centred message panel, in whole pixels, from the overlay's size. */
    juce::Rectangle<int> getPanelBounds() const;

    void styleButton (juce::TextButton& button);

private:
    void placeButtons();
    void overlayCloseClick();

    MidiLearnManager& manager;
    std::function<juce::String (juce::Point<int>)> parameterIdAt;
    std::function<juce::String (const juce::String&)> parameterNameOf;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };
    juce::Font font { juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnOverlay)
};
