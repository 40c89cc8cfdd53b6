// "Clone from Sample...": reads the start of an audio file, analyses it and sets the voice.
#pragma once

#include "CloneAnalysis.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PLKorvaneAudioProcessor;

/** Reads at most the first 4 seconds of the chooser's file, mixes them to mono, analyses them and
    applies the result; shows an alert when the file holds no usable kick. A cancelled chooser, a
    missing or unreadable file, one shorter than 4096 samples, or one whose reading and analysis
    would exceed a CloneBudget does nothing. Message thread. */
void cloneFromSampleFile (PLKorvaneAudioProcessor& processor, const juce::FileChooser& chooser);

/** The same for a file already chosen. */
void cloneFromSampleFile (PLKorvaneAudioProcessor& processor, const juce::File& file);

/** Returns every parameter to its default, then sets the measured ones. */
void applyCloneResult (juce::AudioProcessorValueTreeState& apvts, const CloneResult& result);
