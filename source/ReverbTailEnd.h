#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Ends the reverb's tail in exact silence once it has died away.

    The framework's reverb rounds its filters' small values to a fixed grid (its guard against
    denormals), so a tail never dies by itself: it settles into a tiny endless cycle, up to about
    -91 dBFS at the largest room. So once the voices are silent and the tail has stayed below
    -86 dBFS for the longest path through the reverb's buffers (its longest comb and its four
    all-passes in series, so that every sample they hold has reached the output at least once
    and can only come round weaker), what is left fades out over 20 ms, the reverb is to be
    cleared, and the output stays exact silence until the voices sound again. The level lies
    6 dB under -80 dBFS, where a tail still counts as audible, since the peaks of a noise-like
    tail can come back a little above a quiet stretch's; and above the endless cycle's.

    The level is judged as the tail would sound at the largest wet level, so that a later rise
    of the wet level cannot bring an audible tail back, nor lift the fade. While the reverb's
    wet gain glides to a new level, the lower of the two is assumed. At a wet level of 0 the
    output is exact silence anyway, and the tail is kept: it sounds again if the level rises.

    Nothing here depends on when a parameter is read: the end follows the sound alone.
*/
class ReverbTailEnd
{
public:
    /** The level below which the tail may end, as the tail would sound at the largest wet level. */
    static constexpr float endLevel = 5.0e-5f;
    static constexpr double fadeSeconds = 0.02;

    /** Sets the lengths for a new sample rate and starts afresh (the reverb is cleared then too). */
    void prepare (double sampleRate) noexcept;

    /** The reverb's wet level has been set to this share of the largest; its gain now glides
        there over the reverb's smoothing time.
    */
    void wetShareChanged (float newShare) noexcept;

    /** Looks at a block that has just passed through the reverb, and fades or clears its tail.
        silentFrom is where the voices' sound in this block ended: from there on the block is
        the reverb's tail alone. Returns true when the tail has ended in this block and the
        reverb must be cleared.
    */
    bool process (juce::AudioBuffer<float>& buffer, int silentFrom) noexcept;

    /** True from the block in which the tail ended until the voices sound again: the reverb
        holds nothing and the output is exact silence.
    */
    bool hasEnded() const noexcept               { return ended; }

    int getQuietSamplesNeeded() const noexcept   { return quietSamplesNeeded; }
    int getFadeSamples() const noexcept          { return fadeSamples; }

private:
    int quietSamplesNeeded = 1, fadeSamples = 1, smoothingSamples = 0;

    // The wet level's share of the largest, and the lowest share its glide may be at.
    float wetShare = 0.0f, lowestWetShare = 0.0f;
    int glideSamplesLeft = 0;

    int quietSamples = 0;
    int fadePosition = -1;   // samples into the fade; -1 before it starts
    bool ended = false;
};
