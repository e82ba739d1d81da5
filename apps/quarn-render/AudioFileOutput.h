#pragma once

#include "PendingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The sound file that a render streams into, block by block: a WAV file (16 or 24-bit integer,
    or 32-bit floating point), or FLAC (16 or 24-bit) if its name ends in .flac.
*/
class AudioFileOutput
{
public:
    /** Throws RenderError (usage) if the file's format cannot hold the bit depth, or this build
        cannot write that format: before anything else is done.
    */
    static void checkFormat (const juce::File& target, int bitDepth);

    /** Starts the file's temporary copy. Throws RenderError (output) if it cannot be written, or
        if it is a WAV file and a render of longestLength samples would not fit in one.
    */
    AudioFileOutput (const PendingFile& file, double sampleRate, int bitDepth, juce::int64 longestLength);
    ~AudioFileOutput();

    /** Appends stereo samples; throws RenderError (output) if writing fails. */
    void write (const float* left, const float* right, int numSamples);

    /** Completes the file, so that it can be committed; throws RenderError (output) if that fails. */
    void finish();

private:
    const PendingFile& file;
    std::unique_ptr<OutputFileStream> stream;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
