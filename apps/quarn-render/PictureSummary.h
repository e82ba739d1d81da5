#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** What the picture of a render shows, gathered block by block while it renders, in memory that
    does not grow with the render's length, since that length is known only once its tail ends.

    Waveforms: each channel's lowest and highest sample per bucket of samples. Spectrogram: frames
    of the two channels' mix, each a Blackman-Harris window of 4096 samples centred on a multiple
    of the frame step, reduced at once to the level (in dBFS) of each of the picture's rows.
    Both start fine (a bucket of one sample, a frame every 128 samples); when either is full, its
    neighbours are merged in pairs (every other frame is dropped) and its step doubles. A picture
    column then reads the buckets it covers and the frame nearest its centre.
*/
class PictureSummary
{
public:
    /** Lowest and highest frequency that the spectrogram's rows show, in Hz; the top one is
        limited to half the sample rate.
    */
    static constexpr double lowestFrequency = 20.0, highestFrequency = 20000.0;

    /** The level the spectrogram shows for silence. */
    static constexpr float floorDecibels = -120.0f;

    /** How many buckets and frames the summary holds at most. */
    static constexpr size_t bucketCapacity = 1 << 16, frameCapacity = 4096;

    PictureSummary (double sampleRate, int numSpectrogramRows);

    /** Takes the next samples of the render. */
    void add (const float* left, const float* right, int numSamples);

    /** Ends the render: the frames that reach past its end are taken with silence there. */
    void finish();

    double getSampleRate() const noexcept                 { return sampleRate; }
    juce::int64 getLength() const noexcept                { return length; }
    double getTopFrequency() const noexcept               { return topFrequency; }

    /** The largest magnitude of any sample on either channel. */
    float getPeak() const noexcept                        { return peak; }

    /** The lowest and highest samples of a channel from sample `first` up to (not including) `last`,
        widened to the buckets that hold them.
    */
    juce::Range<float> getRange (int channel, juce::int64 first, juce::int64 last) const;

    /** The levels in dBFS of the spectrogram's rows, top (highest frequency) first, of the frame
        nearest a position. Only after finish().
    */
    const float* getSpectrum (juce::int64 centre) const;

    int getNumSpectrogramRows() const noexcept            { return numRows; }

    /** How many samples a bucket and a frame step span now: the summary's resolution. */
    juce::int64 getBucketSize() const noexcept            { return bucketSize; }
    juce::int64 getFrameStep() const noexcept             { return frameStep; }

private:
    void addToBuckets (float left, float right);
    void addToFrames (float mix);
    void takeFrame (juce::int64 centre, juce::int64 available);

    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;

    const double sampleRate, topFrequency;
    const int numRows;

    juce::int64 length = 0;
    float peak = 0.0f;

    // Waveforms: complete buckets, then the one being filled.
    std::array<std::vector<juce::Range<float>>, 2> buckets;
    std::array<juce::Range<float>, 2> partialBucket;
    juce::int64 bucketSize = 1, inPartialBucket = 0;

    // Spectrogram: the last fftSize samples of the mix, and the frames taken so far.
    std::vector<float> window, history, fftData, frames;
    std::vector<int> lowBins, highBins;
    juce::dsp::FFT fft { fftOrder };
    float fullScale = 1.0f;
    juce::int64 frameStep = 128, nextFrameCentre = 0;
    size_t numFrames = 0;
};
