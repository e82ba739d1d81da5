#pragma once

#include "PendingFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Writes stereo audio as a WAV file: 16 or 24-bit integer, or 32-bit floating point.
    Throws RenderError (output) if writing fails.
*/
void writeWav (const PendingFile& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitDepth);
