// Helpers for the menu and MIDI-learn tests: clicking buttons as the framework does and running the message loop.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korvane::learntest
{
/** The first child text button of a component that shows this text, or null. */
inline juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;
    return nullptr;
}

/** Runs the message loop until the condition holds or a generous deadline passes; returns whether
    it holds. */
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int maxMilliseconds = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

/** Delivers the messages posted so far, however slowly the loop runs on a busy machine: a marker
    posted behind them arrives after them. The loop stops soon after, so timers (a menu's, which
    closes it once it sees no window of the test process focused) get no extra time to run. */
inline bool deliverPostedMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpMessagesUntil ([delivered] { return *delivered; });
}

/** Clicks a button as the framework does for a click: through its posted command message, so
    the button's own click handling runs around the action. */
inline void clickButton (juce::Button& button)
{
    button.triggerClick();
    deliverPostedMessages();
}

/** A small window of the test's own that holds the keyboard focus while it lives. A popup menu
    closes itself from its timer once it sees no window of its process focused (on Linux, once
    the process is not the active application), and on a busy machine that check could run before
    the test looked at the menu. With this window in front the menu stays open until the test
    dismisses it. */
class FocusedTestWindow
{
public:
    FocusedTestWindow()
    {
        window.setWantsKeyboardFocus (true);
        window.setBounds (0, 0, 40, 40);
        window.addToDesktop (0);
        window.setVisible (true);

        inFront = pumpMessagesUntil ([this]
        {
            if (! window.hasKeyboardFocus (false))
            {
                window.toFront (true);
                window.grabKeyboardFocus();
            }

            return juce::Process::isForegroundProcess();
        });
    }

    ~FocusedTestWindow() { window.removeFromDesktop(); }

    /** True once the process counts as the one in front (on Linux: once the window took the focus). */
    bool isInFront() const { return inFront; }

private:
    juce::Component window;
    bool inFront = false;
};

/** Sends a left-button press at a point of the component's own coordinates straight to it. */
inline void mouseDownAt (juce::Component& component, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                  juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY,
                                  &component, &component, now, position.toFloat(), now, 1, false);
    component.mouseDown (event);
}
} // namespace korvane::learntest
