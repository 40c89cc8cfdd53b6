// The amplitude envelope drawn as a curve with draggable handles, over a faint pitch envelope.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace korvane
{
/** Shows the attack, decay, sustain and release stages as a filled curve with three handles
    and the pitch envelope as a thin line behind it, and writes the four values as text.

    Dragging a handle writes "attack", "decay" and "sustain" together, or "release", inside a
    change gesture. The graph listens to nothing: a 33 ms timer polls the six parameters and
    repaints when they have moved, so automation, programs and presets show up by themselves.
    Geometry uses the normalised (skewed) values, so each stage's width follows its knob
    position rather than its time.
*/
class EnvelopeGraph : public juce::Component,
                      public juce::Timer
{
public:
    enum Handle : std::int32_t
    {
        none = 0,
        attack = 1,        // the attack peak
        decaySustain = 2,  // the end of the decay
        release = 3        // the end of the release
    };

    /** The corners of the envelope in component pixels: start, attack peak, end of the decay,
        end of the sustain, end of the release. */
    struct EnvelopePoints
    {
        juce::Point<float> p0, p1, p2, p3, p4;
    };

    /** The tree must outlive the graph. */
    explicit EnvelopeGraph (juce::AudioProcessorValueTreeState& parameterTree);
    ~EnvelopeGraph() override;

    /** The rounded box and its title; off where the surrounding artwork already draws them. */
    void setShowTitle (bool shouldShowTitle);

    /** The line of text under the curve: attack, decay, sustain and release in their units. */
    juce::String getValueLineText() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    void timerCallback() override;

    static constexpr int timerIntervalMs = 33;

private:
    juce::Rectangle<float> getPlotArea() const;
    EnvelopePoints computePoints (juce::Rectangle<float> plot) const;
    Handle hitTestHandle (juce::Point<float> position) const;
    void drawHandle (juce::Graphics& g, juce::Point<float> centre, bool highlighted) const;
    juce::String formatTime (const juce::String& paramId) const;
    juce::StringArray parametersForHandle (Handle handle) const;

    float getNormalised (const juce::String& paramId) const;
    float getPlain (const juce::String& paramId) const;
    void setNormalised (const juce::String& paramId, float value);

    juce::AudioProcessorValueTreeState& apvts;
    Handle dragHandle = none;
    Handle hoverHandle = none;
    // The six watched values at the last repaint that the timer decided; -1 forces the first one.
    std::array<float, 6> lastParamValues { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    bool showTitle = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeGraph)
};
} // namespace korvane
