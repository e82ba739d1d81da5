#include "SuperSawVoice.h"

#include "CurrentValue.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float twoPi = 6.2831855f;
    constexpr float fourThirds = 1.3333334f;
}

float softClip (float x) noexcept
{
    if (x < -1.0f)
        return -fourThirds;

    if (x > 1.0f)
        return fourThirds;

    return 2.0f * (x - x * x * x / 3.0f);
}

//==============================================================================
namespace
{
    // Filled once, on first use (a bank's construction), and only read from then on.
    //
    // Each entry is the correctly rounded single-precision sine of its single-precision phase:
    // the platforms' sinf differ from it in the last place at a few entries, so it is worked out
    // in double precision and rounded once, which gives every platform the same bits. No phase
    // lies near a rounding tie: a double sine off by up to a thousand units in its last place
    // still rounds to the same float.
    const float* sharedSineTable()
    {
        alignas (64) static const auto table = []
        {
            std::array<float, UnisonBank::sineTableSize> entries;

            for (size_t j = 0; j < entries.size(); ++j)
                entries[j] = (float) std::sin ((double) ((float) j * twoPi * 0.001953125f));

            return entries;
        }();

        return table.data();
    }
}

UnisonBank::UnisonBank()
    : sineTable (sharedSineTable()),
      kernels (UnisonKernelChoice::forThisCpu()),
      kernel (kernels.forCount (unisonCount))
{
    frequencies.fill (440.0f);
}

void UnisonBank::updateOscillators (float frequency, float spread, bool resetPhases, double sampleRate)
{
    juce::Random generator;
    updateOscillators (frequency, spread, resetPhases, sampleRate, generator);
}

void UnisonBank::updateOscillators (float frequency, float spread, bool resetPhases, double sampleRate,
                                    juce::Random& generator) noexcept
{
    currentFrequency = frequency;

    for (size_t i = 0; i < (size_t) unisonCount; ++i)
    {
        const auto r = generator.nextFloat();
        frequencies[i] = ((r * spread + 1.0f) - spread * 0.5f) * frequency;

        if (resetPhases)
            phases[i] = ((float) i / (float) unisonCount) * twoPi;

        const auto t = (float) i / (float) (unisonCount - 1);
        pans[i] = t + t - 1.0f;
        phaseIncrements[i] = (float) ((double) frequencies[i] / sampleRate) * twoPi;
    }
}

void UnisonBank::setUnisonCount (int newCount) noexcept
{
    unisonCount = juce::jlimit (2, maxOscillators, newCount);
    kernel = kernels.forCount (unisonCount);
}

Oscillator UnisonBank::getOscillator (int index) const
{
    const auto i = (size_t) index;
    return { phases[i], frequencies[i], phaseIncrements[i], pans[i] };
}

void UnisonBank::renderSums (float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept
{
    renderSums (kernel, shape, toneMix, leftSums, rightSums, numSamples);
}

void UnisonBank::renderSums (UnisonKernel kernelToUse, float shape, float toneMix,
                             float* leftSums, float* rightSums, int numSamples) noexcept
{
    const UnisonBankArrays arrays { phases.data(), phaseIncrements.data(), pans.data(), sineTable, unisonCount };
    kernelToUse (arrays, shape, toneMix, leftSums, rightSums, numSamples);
}

//==============================================================================
SuperSawVoice::SuperSawVoice (juce::AudioProcessorValueTreeState& state)
    : treeState (state)
{
    for (const auto* id : { "spread", "attack", "release", "unison" })
        treeState.addParameterListener (id, this);

    adsrParameters = { getCurrentValue (treeState, "attack"), 0.1f, 1.0f, getCurrentValue (treeState, "release") };
}

bool SuperSawVoice::canPlaySound (juce::SynthesiserSound*)
{
    return true;
}

void SuperSawVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    // A note start rereads spread and the envelope times anyway; only a new count must be taken
    // over. Taking the pending changes before reading the tree loses none made meanwhile.
    if (const auto pending = takePendingChanges(); pending.unisonCount > 0)
        bank.setUnisonCount (pending.unisonCount);

    adsr.setSampleRate (getSampleRate());
    adsrParameters = { getCurrentValue (treeState, "attack"), 0.1f, 1.0f, getCurrentValue (treeState, "release") };
    adsr.setParameters (adsrParameters);

    const auto frequency = (float) juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber, 440.0);
    retune (frequency, getCurrentValue (treeState, "spread"), true);

    level = velocity * 0.04f + 0.02f;
    adsr.noteOn();
}

double SuperSawVoice::getLongestReleaseSeconds (float release, double sampleRate) noexcept
{
    if (release <= 0.0f)
        return 0.0;   // no release stage: the voice falls silent at once

    const auto steps = (double) release * sampleRate;
    return (steps / (1.0 - std::ldexp (steps, -24)) + 1.0) / sampleRate;
}

void SuperSawVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // A release change that came with the block governs this release too, even at the
        // block's first sample, where the voice manager stops the note before rendering it.
        applyPendingChanges();
        adsr.noteOff();
        return;
    }

    level = 0.0f;
    adsr.reset();
    clearCurrentNote();
}

void SuperSawVoice::pitchWheelMoved (int)
{
}

void SuperSawVoice::controllerMoved (int, int)
{
}

void SuperSawVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    applyPendingChanges();

    if (! adsr.isActive())
    {
        clearCurrentNote();
        return;
    }

    auto* left = outputBuffer.getWritePointer (0);
    auto* right = outputBuffer.getWritePointer (1);

    const auto drive = getCurrentValue (treeState, "dirt") * 10.0f + 0.5f;
    const auto shape = getCurrentValue (treeState, "shape");
    const auto toneMix = getCurrentValue (treeState, "tone") / 100.0f;

    for (int chunkStart = startSample; chunkStart < startSample + numSamples; chunkStart += chunkSize)
    {
        const auto chunkLength = juce::jmin (chunkSize, startSample + numSamples - chunkStart);
        bank.renderSums (shape, toneMix, leftSums.data(), rightSums.data(), chunkLength);

        // The envelope is stepped on its own, so that the output stage below can take
        // several samples at once.
        for (size_t i = 0; i < (size_t) chunkLength; ++i)
            envelope[i] = adsr.getNextSample();

        auto* chunkLeft = left + chunkStart;
        auto* chunkRight = right + chunkStart;

        for (size_t i = 0; i < (size_t) chunkLength; ++i)
        {
            chunkLeft[i] += softClip (drive * leftSums[i]) * level * envelope[i];
            chunkRight[i] += softClip (drive * rightSums[i]) * level * envelope[i];
        }
    }

    if (! adsr.isActive())
        clearCurrentNote();
}

void SuperSawVoice::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "spread")
        pendingSpread.store (newValue);
    else if (parameterID == "attack")
        pendingAttack.store (newValue);
    else if (parameterID == "release")
        pendingRelease.store (newValue);
    else if (parameterID == "unison")
        pendingUnisonCount.store ((int) newValue);
}

SuperSawVoice::PendingChanges SuperSawVoice::takePendingChanges() noexcept
{
    return { pendingSpread.exchange (noValue),
             pendingAttack.exchange (noValue),
             pendingRelease.exchange (noValue),
             pendingUnisonCount.exchange (0) };
}

void SuperSawVoice::applyPendingChanges() noexcept
{
    const auto pending = takePendingChanges();

    // A new count restarts the phases and draws a new detuning from the current spread, which
    // covers any spread change that came with it; a spread change alone keeps the phases.
    if (pending.unisonCount > 0)
    {
        bank.setUnisonCount (pending.unisonCount);
        retune (bank.getCurrentFrequency(), getCurrentValue (treeState, "spread"), true);
    }
    else if (! std::isnan (pending.spread))
    {
        retune (bank.getCurrentFrequency(), pending.spread, false);
    }

    if (! std::isnan (pending.attack) || ! std::isnan (pending.release))
    {
        if (! std::isnan (pending.attack))
            adsrParameters.attack = pending.attack;

        if (! std::isnan (pending.release))
            adsrParameters.release = pending.release;

        adsr.setParameters (adsrParameters);
    }
}

void SuperSawVoice::retune (float frequency, float spread, bool resetPhases)
{
    if (detuningSource != nullptr)
        bank.updateOscillators (frequency, spread, resetPhases, getSampleRate(), *detuningSource);
    else
        bank.updateOscillators (frequency, spread, resetPhases, getSampleRate());
}

//==============================================================================
bool SuperSawSound::appliesToNote (int)     { return true; }
bool SuperSawSound::appliesToChannel (int)  { return true; }

//==============================================================================
bool VoiceManager::isSounding() const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [] (const auto* voice) { return voice->isVoiceActive(); });
}

juce::SynthesiserVoice* VoiceManager::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int, int midiNoteNumber) const
{
    // The lowest and highest notes still held (by a key or a pedal), first in voice order on ties.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (voice->canPlaySound (soundToPlay) && ! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();

            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    const auto oldestWhere = [&] (auto qualifies) -> juce::SynthesiserVoice*
    {
        juce::SynthesiserVoice* oldest = nullptr;

        for (auto* voice : voices)
            if (voice->canPlaySound (soundToPlay) && qualifies (*voice) && (oldest == nullptr || voice->wasStartedBefore (*oldest)))
                oldest = voice;

        return oldest;
    };

    const auto unprotected = [&] (const juce::SynthesiserVoice& voice) { return &voice != low && &voice != top; };

    if (auto* voice = oldestWhere ([&] (const auto& v) { return v.getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;

    if (auto* voice = oldestWhere ([&] (const auto& v) { return unprotected (v) && v.isPlayingButReleased(); }))
        return voice;

    if (auto* voice = oldestWhere ([&] (const auto& v) { return unprotected (v) && ! v.isKeyDown(); }))
        return voice;

    if (auto* voice = oldestWhere (unprotected))
        return voice;

    // Only the lowest and highest held notes are left.
    return top;
}
