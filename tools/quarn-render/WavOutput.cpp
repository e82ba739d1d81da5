#include "WavOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

void writeWav (const PendingFile& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitDepth)
{
    auto stream = file.openStream();

    // JUCE's WAV writer stores 32-bit samples as floating point.
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate,
                                                                                              (unsigned int) audio.getNumChannels(),
                                                                                              bitDepth, {}, 0));
    if (writer == nullptr)
        file.fail ("no WAV writer for " + juce::String (bitDepth) + "-bit audio at " + juce::String (sampleRate) + " Hz");

    auto& fileStream = *stream.release();  // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        file.fail ("writing the samples failed");

    // The stream buffers, so a full disk may only show here.
    fileStream.flush();

    if (fileStream.getStatus().failed())
        file.fail (fileStream.getStatus().getErrorMessage());
}
