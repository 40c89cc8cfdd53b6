// The plug-in's editor window: shows the content page scaled to the window's width.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "PLKorvaneAudioProcessor.h"

class KorvaneContent;

/** Holds one content page, laid out once at its design size of 700 x 750, and scales it
    uniformly to the window. The window keeps the page's aspect ratio between 70 % and 200 %
    of the design size; a resize changes only the page's transform, nothing is laid out again.
*/
class PLKorvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit PLKorvaneAudioProcessorEditor (PLKorvaneAudioProcessor& processor);
    ~PLKorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The page, for tools and tests that look at it; null only during construction. */
    KorvaneContent* getContent() const noexcept { return content.get(); }

    static constexpr int designWidth = 700;
    static constexpr int designHeight = 750;
    static constexpr int minWidth = 490;
    static constexpr int minHeight = 525;
    static constexpr int maxWidth = 1400;
    static constexpr int maxHeight = 1500;

private:
    void createContent();
    void applyPageScale();

    PLKorvaneAudioProcessor& audioProcessor;
    std::unique_ptr<KorvaneContent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PLKorvaneAudioProcessorEditor)
};
