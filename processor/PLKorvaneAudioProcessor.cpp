#include "PLKorvaneAudioProcessor.h"

PLKorvaneAudioProcessor::PLKorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PLKorvaneAudioProcessor(); }
