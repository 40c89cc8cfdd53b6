// Helpers for the editor tests: finding buttons by text, clicking them and pressing the mouse.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane::test
{
/** The first direct child text button showing the text, or null. */
inline juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;
    return nullptr;
}

/** Runs the button's click action at once, as a click with the mouse would. */
inline void clickButton (juce::TextButton& button)
{
    if (button.onClick != nullptr)
        button.onClick();
}

/** A left-button press at a point of the component, delivered straight to its mouseDown. */
inline void mouseDownAt (juce::Component& component, juce::Point<int> point)
{
    const auto position = point.toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position,
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &component, &component, now, position, now, 1, false);
    component.mouseDown (event);
}
} // namespace korvane::test
