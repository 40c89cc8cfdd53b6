// The plug-in's editor window: shows the content page scaled to the window's width.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "PLKorvaneAudioProcessor.h"
#include "PageLayout.h"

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

    static constexpr int designWidth = korvane::pageLayout::pageWidth;
    static constexpr int designHeight = korvane::pageLayout::pageHeight;
    // 70 % and 200 % of the design size.
    static constexpr int minWidth = designWidth * 7 / 10;
    static constexpr int minHeight = designHeight * 7 / 10;
    static constexpr int maxWidth = designWidth * 2;
    static constexpr int maxHeight = designHeight * 2;

private:
    void createContent();
    void applyPageScale();

    PLKorvaneAudioProcessor& audioProcessor;
    std::unique_ptr<KorvaneContent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PLKorvaneAudioProcessorEditor)
};
