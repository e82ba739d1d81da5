#pragma once

#include "UnisonBankKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <limits>

/*  The supersaw: every note is a bank of 4 to 64 unison oscillators, each detuned at random
    around the note's frequency and panned to its own place between left and right. Each
    oscillator blends a table sine (-cos of its phase) with a sawtooth pushed away from zero
    by the shape amount and clipped to +-1. The bank's left and right sums are driven into a
    cubic soft clipper and scaled by the note's level and an attack/release envelope.

    All synthesis is single precision, with 2 pi taken as the float 6.2831855 wherever a
    phase is computed, so that every platform renders the same samples.
*/

/** One unison oscillator, as the bank hands it out. */
struct Oscillator
{
    float phase = 0.0f;            // radians, 0 to 2 pi; never negative
    float frequency = 440.0f;      // detuned frequency, Hz
    float phaseIncrement = 0.0f;   // radians per output sample
    float pan = 0.0f;              // -1 left only, +1 right only
};

/** The cubic soft clipper: 2 (x - x^3 / 3) inside [-1, 1], +-4/3 outside, meeting them with
    zero slope. Its slope at 0 is 2, so at the lowest drive of 0.5 small signals pass at unit gain.
*/
float softClip (float x) noexcept;

//==============================================================================
/** A voice's bank of unison oscillators and its sine table.

    Only the first getUnisonCount() oscillators are retuned and rendered; the others keep
    whatever they last held, and a change of count is always followed by a retuning with phase
    reset. The oscillators' fields are kept as one array per field, so that the per-sample step
    can take several oscillators at once (see UnisonBankKernels.h).
*/
class UnisonBank
{
public:
    static constexpr int maxOscillators = 64;
    static constexpr int sineTableSize = 512;

    UnisonBank();

    /** Gives the oscillators in use a new frequency and a fresh random detuning of
        +-spread/2 around it, drawn from a newly seeded generator; optionally restarts their
        phases evenly around the cycle.
    */
    void updateOscillators (float frequency, float spread, bool resetPhases, double sampleRate);

    /** The same retuning with its random draws taken from the given generator, one per
        oscillator in index order; lets tests make the detuning reproducible.
    */
    void updateOscillators (float frequency, float spread, bool resetPhases, double sampleRate,
                            juce::Random& generator) noexcept;

    /** Sets how many oscillators are in use, kept within 2 and maxOscillators. */
    void setUnisonCount (int newCount) noexcept;

    int getUnisonCount() const noexcept                     { return unisonCount; }
    float getCurrentFrequency() const noexcept              { return currentFrequency; }
    Oscillator getOscillator (int index) const;
    float getSineTableEntry (int index) const               { return sineTable[index]; }

    /** Runs the per-sample step numSamples times with the fastest kernel this CPU has for the
        count: for each output sample, the sums of all oscillators in use, weighted by their
        pans, go to leftSums and rightSums, and every oscillator advances by one sample.

        shape is the saw's shaping amount (0 to 1); toneMix blends the sine (0) into the shaped
        saw (1).
    */
    void renderSums (float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept;

    /** The same step with the given kernel, for comparing the kernels. */
    void renderSums (UnisonKernel kernel, float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept;

private:
    using Field = std::array<float, maxOscillators>;

    alignas (32) Field phases {};
    alignas (32) Field frequencies {};
    alignas (32) Field phaseIncrements {};
    alignas (32) Field pans {};
    int unisonCount = 32;
    float currentFrequency = 440.0f;

    // One cycle of a sine. It is the same for every bank and never changes, so all banks share
    // one copy: eight voices' oscillators then read 2 KiB of table instead of 16.
    const float* sineTable;
    const UnisonKernelChoice& kernels;
    UnisonKernel kernel;
};

//==============================================================================
/** The synthesiser's voice: one note at a time through its unison bank, envelope and clipper.

    Changes of spread, attack, release and unison may arrive on any thread. The listener only
    records them; the voice applies them on the rendering thread at the start of its next
    block, note start or note stop, so nothing that rendering reads is ever written from
    elsewhere, and a change that comes with a block governs the notes that the block starts
    and stops, from its first sample on.
*/
class SuperSawVoice  : public juce::SynthesiserVoice,
                       public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Listens to the tree for the rest of its life: the tree must be destroyed first. */
    explicit SuperSawVoice (juce::AudioProcessorValueTreeState& treeState);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using SynthesiserVoice::renderNextBlock;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    const UnisonBank& getBank() const noexcept              { return bank; }

    /** The most a voice adds to a channel: the clipper's ceiling at the level of full velocity. */
    static constexpr float loudestOutput = 4.0f / 3.0f * 0.06f;

    /** The longest a release of this many seconds can take at this rate. The envelope counts
        down in single precision by its value over release x rate samples at every sample, and
        each step may round off up to 2^-24 of the value it started from, so the count may take
        up to 1 / (1 - 2^-24 x release x rate) times as long (1.3 % longer was seen at 192 kHz
        and 5 s).
    */
    static double getLongestReleaseSeconds (float release, double sampleRate) noexcept;

    /** Draws every detuning from now on from this generator instead of a freshly seeded one:
        two instances whose voices draw from equally seeded generators render the same samples,
        which lets tests compare renders. The generator must outlive the voice.
    */
    void drawDetuningFrom (juce::Random& generator) noexcept  { detuningSource = &generator; }

private:
    struct PendingChanges
    {
        float spread, attack, release;
        int unisonCount;
    };

    PendingChanges takePendingChanges() noexcept;
    void applyPendingChanges() noexcept;
    void retune (float frequency, float spread, bool resetPhases);

    UnisonBank bank;
    float level = 0.0f;
    juce::AudioProcessorValueTreeState& treeState;
    juce::ADSR adsr;
    juce::ADSR::Parameters adsrParameters;
    juce::Random* detuningSource = nullptr;

    // The bank's sums and the envelope for one stretch of the block, before the output stage.
    static constexpr int chunkSize = 64;
    std::array<float, chunkSize> leftSums {}, rightSums {}, envelope {};

    // Changes recorded by the listener on any thread, waiting for the rendering thread.
    // NaN (or a count of 0) means nothing is waiting.
    static constexpr float noValue = std::numeric_limits<float>::quiet_NaN();
    std::atomic<float> pendingSpread { noValue }, pendingAttack { noValue }, pendingRelease { noValue };
    std::atomic<int> pendingUnisonCount { 0 };

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperSawVoice)
};

//==============================================================================
/** The one sound: every note on every channel, played by every voice. */
class SuperSawSound  : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;
};

//==============================================================================
/** The framework's voice manager with one change: choosing a voice to steal allocates nothing.

    The framework's own choice empties and refills a list of candidates with every stolen note,
    which allocates on the audio thread. This one makes the same choice by scanning the voices:
    the oldest voice already playing the note, else the oldest released voice, else the oldest
    without a key down, else the oldest; the lowest and highest held notes are spared until
    only they are left, and then the highest is taken.
*/
class VoiceManager  : public juce::Synthesiser
{
public:
    /** True while any voice plays a note, its release included. */
    bool isSounding() const noexcept;

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber) const override;
};
