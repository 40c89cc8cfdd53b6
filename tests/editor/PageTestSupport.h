// Helpers for the page and window tests: synthetic mouse events, parameter event logs, child lookup.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace korvane::pagetest
{
/** A left-button mouse event at a position in the component's own coordinates. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}

/** Records, in order, every gesture start, gesture end and value change of the parameters it
    listens to, so tests can check that values change only inside gestures. */
struct ParameterEventLog : juce::AudioProcessorParameter::Listener
{
    enum Kind { begin, value, end };

    struct Event
    {
        Kind kind;
        juce::String paramId;
    };

    explicit ParameterEventLog (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ParameterEventLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { events.push_back ({ value, idOf (index) }); }
    void parameterGestureChanged (int index, bool starting) override { events.push_back ({ starting ? begin : end, idOf (index) }); }

    int count (Kind kind) const
    {
        int n = 0;
        for (const auto& event : events)
            n += event.kind == kind ? 1 : 0;
        return n;
    }

    juce::String idOf (int index) const
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return withId->getParameterID();
        return {};
    }

    juce::AudioProcessor& processor;
    std::vector<Event> events;
};

/** The direct children of a component that are of type T, in stacking order (bottom first). */
template <typename T>
std::vector<T*> childrenOfType (juce::Component& parent)
{
    std::vector<T*> found;
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child))
            found.push_back (typed);
    return found;
}

/** Every parameter's normalised value, in the processor's order. */
inline std::vector<float> allParameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}
} // namespace korvane::pagetest
