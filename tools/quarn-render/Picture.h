#pragma once

#include "PendingFile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

/** Draws a render: the waveform of each channel over time, scaled to the render's peak, and
    under them a spectrogram of the two channels' mix in dBFS on a logarithmic frequency axis
    in Hz, all sharing one time axis.
*/
juce::Image drawPicture (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& title);

/** Writes a picture as PNG; throws RenderError (output) if that fails. */
void writePng (const PendingFile& file, const juce::Image& picture);
