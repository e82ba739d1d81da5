#include "SuperSawVoice.h"

#include "QuarnAudioProcessor.h"

#include <cmath>

namespace
{
    constexpr float twoPi = 6.2831855f;
    constexpr float threeHalvesPi = 4.712389f;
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
UnisonBank::UnisonBank()
{
    for (size_t j = 0; j < sineTable.size(); ++j)
        sineTable[j] = std::sin ((float) j * twoPi * 0.001953125f);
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

    for (int i = 0; i < unisonCount; ++i)
    {
        auto& oscillator = oscillators[(size_t) i];
        const auto r = generator.nextFloat();

        oscillator.frequency = ((r * spread + 1.0f) - spread * 0.5f) * frequency;

        if (resetPhases)
            oscillator.phase = ((float) i / (float) unisonCount) * twoPi;

        const auto t = (float) i / (float) (unisonCount - 1);
        oscillator.pan = t + t - 1.0f;
        oscillator.phaseIncrement = (float) ((double) oscillator.frequency / sampleRate) * twoPi;
    }
}

void UnisonBank::setUnisonCount (int newCount) noexcept
{
    unisonCount = juce::jlimit (2, maxOscillators, newCount);
}

void UnisonBank::renderSums (float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        auto leftSum = 0.0f;
        auto rightSum = 0.0f;

        for (int i = 0; i < unisonCount; ++i)
        {
            auto& oscillator = oscillators[(size_t) i];
            const auto p = oscillator.phase;

            const auto saw = (p + p) / twoPi - 1.0f;

            const auto rightWeight = (oscillator.pan + 1.0f) * 0.5f;
            const auto leftWeight = 1.0f - rightWeight;

            const auto pushed = saw + std::copysign (shape, saw);
            const auto shaped = pushed < -1.0f ? -1.0f : (pushed > 1.0f ? 1.0f : pushed);

            // The table holds sin; reading it a quarter cycle early gives -cos, which starts
            // the cycle at -1 like the saw. Phases are never negative, so neither is the index.
            const auto index = (int) ((p + threeHalvesPi) * 512.0f / twoPi) % sineTableSize;
            const auto sine = sineTable[(size_t) index];

            const auto x = (1.0f - toneMix) * sine + shaped * toneMix;
            rightSum += x * rightWeight;
            leftSum += x * leftWeight;

            auto next = p + oscillator.phaseIncrement;

            if (next > twoPi)
                next -= twoPi;

            oscillator.phase = next;
        }

        leftSums[n] = leftSum;
        rightSums[n] = rightSum;
    }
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
    bank.updateOscillators (frequency, getCurrentValue (treeState, "spread"), true, getSampleRate());

    level = velocity * 0.04f + 0.02f;
    adsr.noteOn();
}

void SuperSawVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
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

    auto* left = outputBuffer.getWritePointer (0);
    auto* right = outputBuffer.getWritePointer (1);

    const auto dirt = getCurrentValue (treeState, "dirt");
    const auto shape = getCurrentValue (treeState, "shape");
    const auto toneMix = getCurrentValue (treeState, "tone") / 100.0f;

    if (! adsr.isActive())
    {
        clearCurrentNote();
        return;
    }

    const auto drive = dirt * 10.0f + 0.5f;

    for (int chunkStart = startSample; chunkStart < startSample + numSamples; chunkStart += sumsChunkSize)
    {
        const auto chunkLength = juce::jmin (sumsChunkSize, startSample + numSamples - chunkStart);
        bank.renderSums (shape, toneMix, leftSums.data(), rightSums.data(), chunkLength);

        for (int i = 0; i < chunkLength; ++i)
        {
            const auto envelope = adsr.getNextSample();
            left[chunkStart + i] += softClip (drive * leftSums[(size_t) i]) * level * envelope;
            right[chunkStart + i] += softClip (drive * rightSums[(size_t) i]) * level * envelope;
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
        bank.updateOscillators (bank.getCurrentFrequency(), getCurrentValue (treeState, "spread"), true, getSampleRate());
    }
    else if (! std::isnan (pending.spread))
    {
        bank.updateOscillators (bank.getCurrentFrequency(), pending.spread, false, getSampleRate());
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

//==============================================================================
bool SuperSawSound::appliesToNote (int)     { return true; }
bool SuperSawSound::appliesToChannel (int)  { return true; }

//==============================================================================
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
