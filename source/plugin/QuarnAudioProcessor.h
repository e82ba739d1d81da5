#pragma once

#include "../dsp/CurrentValue.h"
#include "../dsp/ReceivedMidi.h"
#include "../dsp/ReverbTailEnd.h"
#include "../dsp/SuperSawVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>

/** The plug-in's processor: nine parameters in one tree state, eight supersaw voices,
    a stereo reverb behind them and a master gain.

    Every block is cleared, rendered by the voices from the block's MIDI (screened first, see
    ReceivedMidi), passed through the reverb in place and scaled by the master gain. Once the voices are silent and the reverb's tail has died
    away, the tail is ended in exact silence (see ReverbTailEnd), and from then on a block in
    which the voices stay silent does no reverb or gain work at all: the cleared block is
    exactly what that work would give.
*/
class QuarnAudioProcessor  : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener
{
public:
    QuarnAudioProcessor();
    ~QuarnAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** True when setStateInformation takes this block; changes nothing. */
    bool takesState (const void* data, int sizeInBytes) const;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Maps one `space` amount onto the reverb's room size, damping and wet/dry balance,
        and tells the tail's end of the new wet level. Call it only where no block can be
        running at the same time (audio thread, or while the host is not processing).
    */
    void updateReverb (float space);

    /** Whether silent blocks after the tail's end skip the reverb and the gain (the default).
        Without it every block does the whole work, as a reference for tests and benchmarks.
        Call it only while the host is not processing.
    */
    void setSkipsSilentBlocks (bool shouldSkip) noexcept    { skipsSilentBlocks = shouldSkip; }

    /** True when the last block did no reverb or gain work. */
    bool skippedLastBlock() const noexcept                  { return lastBlockSkipped; }

    VoiceManager synth;
    juce::Reverb reverb;
    int numVoices = 8;
    juce::AudioProcessorValueTreeState treeState;

private:
    /** The tree a saved block loads as, or an invalid tree for a block that is refused. */
    juce::ValueTree readState (const void* data, int sizeInBytes) const;

    /** updateReverb with no glide: the reverb starts at the new settings, emptied. Only before
        the first block after prepareToPlay, where the reverb holds nothing yet.
    */
    void setReverbAtOnce (float space);

    // A `space` change made on any thread waits here until the next block applies it,
    // so the reverb's settings are only ever written on the thread that runs it.
    std::atomic<float> pendingSpace { std::numeric_limits<float>::quiet_NaN() };

    ReverbTailEnd reverbTailEnd;
    ReceivedMidi receivedMidi;

    bool skipsSilentBlocks = true, lastBlockSkipped = false, processedSincePrepare = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarnAudioProcessor)
};
