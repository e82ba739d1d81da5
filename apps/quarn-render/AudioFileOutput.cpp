#include "AudioFileOutput.h"

#include "NumberText.h"
#include "RenderError.h"

#include <cstdlib>

namespace
{
    // A WAV file's RIFF size field counts its data and a header of under 128 bytes in 32 bits.
    constexpr juce::int64 largestWavData = 0xffffffffLL - 128;

    /** How much sample data a WAV file may hold. QUARN_RENDER_TEST_WAV_LIMIT lowers it, so that
        the tests can reach the limit without writing gigabytes.
    */
    juce::int64 getWavDataLimit()
    {
        const auto testLimit = juce::SystemStats::getEnvironmentVariable ("QUARN_RENDER_TEST_WAV_LIMIT", {});
        return testLimit.isNotEmpty() ? juce::jmin (largestWavData, testLimit.getLargeIntValue()) : largestWavData;
    }

    juce::String describeSize (juce::int64 bytes)
    {
        if (bytes >= 1000000000)
            return juce::String ((double) bytes / 1.0e9, 2) + " GB";

        if (bytes >= 1000000)
            return juce::String ((double) bytes / 1.0e6, 2) + " MB";

        return juce::String (bytes) + " bytes";
    }

    bool isFlac (const juce::File& file)
    {
        return file.hasFileExtension ("flac");
    }

    std::unique_ptr<juce::AudioFormat> createFormat (const juce::File& file)
    {
       #if JUCE_USE_FLAC
        if (isFlac (file))
            return std::make_unique<juce::FlacAudioFormat>();
       #else
        juce::ignoreUnused (file);
       #endif

        return std::make_unique<juce::WavAudioFormat>();
    }

    /** The writer's view of the file's stream: the writer deletes its stream when it is done,
        and the file's own stream must outlive it, to show whether the last bytes were written.
    */
    class BorrowedStream  : public juce::OutputStream
    {
    public:
        explicit BorrowedStream (juce::OutputStream& streamToUse)  : stream (streamToUse) {}

        void flush() override                                   { stream.flush(); }
        bool setPosition (juce::int64 position) override        { return stream.setPosition (position); }
        juce::int64 getPosition() override                      { return stream.getPosition(); }
        bool write (const void* data, size_t numBytes) override { return stream.write (data, numBytes); }

    private:
        juce::OutputStream& stream;
    };
}

void AudioFileOutput::checkFormat (const juce::File& target, int bitDepth)
{
    if (! isFlac (target))
        return;

   #if JUCE_USE_FLAC
    if (bitDepth == 32)
        throw RenderError (ExitCode::usage, "FLAC holds 16 or 24-bit samples, not the 32-bit floating point of --bits 32;"
                                            " use --bits 16 or 24, or write a WAV file (see quarn-render --help)");
   #else
    juce::ignoreUnused (bitDepth);
    throw RenderError (ExitCode::usage, "This build of quarn-render writes no FLAC files; write a WAV file instead"
                                        " (see quarn-render --help)");
   #endif
}

AudioFileOutput::AudioFileOutput (const PendingFile& fileToWrite, double sampleRate, int bitDepth, juce::int64 longestLength)
    : file (fileToWrite)
{
    const auto flac = isFlac (file.getTarget());
    const auto largestData = longestLength * 2 * (bitDepth / 8);

    if (! flac && largestData > getWavDataLimit())
        file.fail ("a WAV file holds at most " + describeSize (getWavDataLimit()) + " of samples, and this render could need "
                   + describeSize (largestData) + " (up to " + describeDuration ((double) longestLength / sampleRate) + " at "
                   + juce::String (sampleRate) + " Hz, " + juce::String (bitDepth) + " bits); write FLAC instead (-o NAME.flac),"
                   + " or lower --bits or --sample-rate");

    stream = file.openStream();
    auto borrowed = std::make_unique<BorrowedStream> (*stream);

    // JUCE's WAV writer stores 32-bit samples as floating point; FLAC at its default compression.
    const auto format = createFormat (file.getTarget());
    writer.reset (format->createWriterFor (borrowed.get(), sampleRate, 2, bitDepth, {}, flac ? 5 : 0));

    if (writer == nullptr)
        file.fail ("no " + format->getFormatName() + " writer for " + juce::String (bitDepth) + "-bit audio at "
                   + juce::String (sampleRate) + " Hz");

    borrowed.release();  // the writer owns it now
}

AudioFileOutput::~AudioFileOutput() = default;

void AudioFileOutput::write (const float* left, const float* right, int numSamples)
{
    const float* const channels[] { left, right, nullptr };

    if (! writer->writeFromFloatArrays (channels, 2, numSamples))
        file.fail (stream->getStatus().failed() ? stream->getStatus().getErrorMessage() : juce::String ("writing the samples failed"));
}

void AudioFileOutput::finish()
{
    // The writers complete their headers as they close; the stream buffers, so a full disk may
    // only show as it closes.
    writer.reset();
    file.close (*stream);
}
