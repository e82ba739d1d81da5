#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The figures of the summary line: how long the sound is, how long it took to render, and the
    peak and RMS level of each channel in dBFS.
*/
juce::String summarise (const juce::AudioBuffer<float>& audio, double sampleRate, double wallSeconds);
