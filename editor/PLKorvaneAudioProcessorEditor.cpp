// The plug-in's editor window: shows the content page scaled to the window's width.
#include "PLKorvaneAudioProcessorEditor.h"

#include "KorvaneContent.h"

PLKorvaneAudioProcessorEditor::PLKorvaneAudioProcessorEditor (PLKorvaneAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      audioProcessor (processor)
{
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    // The resized() call this triggers finds no page yet.
    setSize (designWidth, designHeight);
    createContent();
}

PLKorvaneAudioProcessorEditor::~PLKorvaneAudioProcessorEditor()
{
    // The page goes first: it stops its timer and lets go of its look-and-feels before the
    // window around it disappears.
    content.reset();
}

void PLKorvaneAudioProcessorEditor::createContent()
{
    content = std::make_unique<KorvaneContent> (audioProcessor);
    content->setBounds (0, 0, designWidth, designHeight);
    addAndMakeVisible (*content);
    applyPageScale();
}

void PLKorvaneAudioProcessorEditor::applyPageScale()
{
    // Only the width counts: the fixed aspect ratio keeps the scaled page covering the window,
    // and where a host briefly disagrees the black fill shows around it.
    const auto scale = (float) getWidth() / (float) designWidth;
    content->setTransform (juce::AffineTransform::scale (scale));
}

void PLKorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF000000));
}

void PLKorvaneAudioProcessorEditor::resized()
{
    if (content != nullptr)
        applyPageScale();
}
