#pragma once

#include "PendingFile.h"
#include "PictureSummary.h"

#include <juce_graphics/juce_graphics.h>

/** The number of rows of the picture's spectrogram, which its summary gathers. */
int getSpectrogramRows();

/** Draws a render from its summary: the waveform of each channel over time, scaled to the
    render's peak, and under them a spectrogram of the two channels' mix in dBFS on a logarithmic
    frequency axis in Hz, all sharing one time axis.
*/
juce::Image drawPicture (const PictureSummary& summary, const juce::String& title);

/** Writes a picture as PNG; throws RenderError (output) if that fails. */
void writePng (const PendingFile& file, const juce::Image& picture);
