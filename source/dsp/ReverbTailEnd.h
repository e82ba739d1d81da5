#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Ends the reverb's tail in exact silence once it has died away.

    The framework's reverb rounds its filters' small values to a fixed grid (its guard against
    denormals), so a tail never dies by itself: it settles into a tiny endless cycle, up to about
    -91 dBFS at the largest room at 22.05 kHz and -88.7 dBFS at 768 kHz. So once the voices are
    silent and the tail has stayed below the end level for the longest path through the reverb's
    buffers (its longest comb and its four all-passes in series, so that every sample they hold
    has reached the output at least once and can only come round weaker), what is left fades out,
    the reverb is to be cleared, and the output stays exact silence until the voices sound again.

    The tail is judged as it is heard, after the master gain: it ends once it has fallen 6 dB
    under -80 dBFS there, where a tail still counts as audible, since the peaks of a noise-like
    tail can come back a little above a quiet stretch's. So the end level before the master gain
    follows the master down, but only to a floor above the endless cycle, else a raised master
    would keep the tail from ever ending; between that floor and the cycle's peaks at the
    largest room lie 0.7 dB at 768 kHz to 3 dB at 22.05 kHz. Where the floor leaves less than the full margin
    (a master above about +1), the fade is longer (see getFadeSeconds). Below unity master the
    end level stays at its ceiling: a quieter master does not end the tail sooner, so that a
    master raised during the fade cannot lift a tail that was faded while still loud.

    The level is judged as the tail would sound at the largest wet level, so that a later rise
    of the wet level cannot bring an audible tail back, nor lift the fade. While the reverb's
    wet gain glides to a new level, the lowest share of the glide under way is assumed. At a wet
    level of 0 the tail is not heard (the framework's reverb then passes the dry sound alone, and
    its wet gains multiply the tail by exactly 0), so its level cannot be judged: the tail is
    kept, to sound again if the level rises, until it has been left alone at that level for as
    long as any tail needs to die away there (getUnheardTailSeconds). Then it ends at once, with
    no fade, since the output is exact silence anyway.

    Nothing here depends on when a parameter is read: the end follows the sound and the master
    gain applied to the same block.
*/
class ReverbTailEnd
{
public:
    /** The level after the master gain below which the tail may end: 6 dB under -80 dBFS. */
    static constexpr float endLevel = 5.0e-5f;

    /** The lowest end level before the master gain, a little above the reverb's endless cycle
        at any rate: -88 dBFS.
    */
    static constexpr float lowestEndLevel = 3.98e-5f;

    /** How long the tail fades out where the end level gives the full margin. */
    static constexpr double fadeSeconds = 0.02;

    /** Sets the lengths for a new sample rate and starts afresh (the reverb is cleared then too).
        unheardTailSeconds is how long a tail must be left alone at a wet level of 0 before it
        ends (getUnheardTailSeconds for the reverb's settings there).
    */
    void prepare (double sampleRate, double unheardTailSeconds) noexcept;

    /** Starts afresh at the same rate, as prepare does: the reverb has been set to its rate again,
        which cleared it and put its gains at their targets.
    */
    void restart() noexcept;

    /** The reverb's wet level has been set to this share of the largest; its gain now glides
        there linearly over the reverb's smoothing time, from wherever it stands.
    */
    void wetShareChanged (float newShare) noexcept;

    /** Looks at a block that has just passed through the reverb, and fades or clears its tail.
        silentFrom is where the voices' sound in this block ended: from there on the block is
        the reverb's tail alone. masterGain is the gain the block gets after this. Returns true
        when the tail has ended in this block and the reverb must be cleared.
    */
    bool process (juce::AudioBuffer<float>& buffer, int silentFrom, float masterGain) noexcept;

    /** True from the block in which the tail ended until the voices sound again: the reverb
        holds nothing and the output is exact silence.
    */
    bool hasEnded() const noexcept               { return ended; }

    /** True while the reverb's gains glide to the settings last given (over its smoothing time). */
    bool isGliding() const noexcept              { return glideSamplesLeft > 0; }

    int getQuietSamplesNeeded() const noexcept   { return quietSamplesNeeded; }

    /** The length of a fade that starts at this master gain. */
    int getFadeSamples (float masterGain) const noexcept;

    /** The level before the master gain below which the tail may end, as it would sound at the
        largest wet level.
    */
    static float getEndLevel (float masterGain) noexcept;

    /** The length of the fade at a master gain, for a tail whose quiet stretch lasts
        quietSeconds. Where the end level gives the full 6 dB it is fadeSeconds. Where the floor
        leaves less, a peak coming back 6 dB above the quiet stretch may stand above -80 dBFS at
        the output in the fade's first part, until the fade's gain has come down to endLevel
        over the stretch's level there. The fade is made long enough that what follows that
        point still lasts a quiet stretch and a full-margin fade: the tail stays below -80 dBFS
        for as long before its end as it does at the full margin.
    */
    static double getFadeSeconds (float masterGain, double quietSeconds) noexcept;

    /** The samples a tail must stay quiet for at this rate: the reverb's longest path. */
    static int getQuietSamplesNeeded (double sampleRate) noexcept;

    /** Seconds from the moment the voices fall silent within which the tail has ended, for a
        tail fed at most loudestInput on each channel, a room size, a largest wet level and a
        master gain that hold still over the tail.

        The bound follows the framework's reverb: each comb holds at most its input over one
        minus its feedback (roomSize x 0.28 + 0.7), the eight combs are summed, each all-pass
        at most triples its input, and the wet gain is three times the wet level. From there
        every sample in a comb comes round weaker by the feedback at least once per pass through
        the longest comb, so the level falls by that much each pass until it is under the end
        level. Then the quiet stretch and the fade follow.
    */
    static double getLongestTailSeconds (double sampleRate, float loudestInput, float roomSize,
                                         float largestWetLevel, float masterGain) noexcept;

    /** Seconds at a wet level of 0, in a room of this size, after which whatever the reverb
        holds lies under lowestEndLevel as it would sound at the largest wet level, and has
        passed through the reverb's longest path since, as it does at the end of a heard tail.
        The same bound as getLongestTailSeconds, for a tail fed at most loudestInput in the
        largest room the framework takes, which holds the most, and dying away in this one.
    */
    static double getUnheardTailSeconds (double sampleRate, float loudestInput, float roomSize, float largestWetLevel) noexcept;

private:
    // Seconds within which a tail fed at most loudestInput in a room of size roomSizeFed falls
    // under the level (as it would sound at the largest wet level) in a room of size roomSize.
    static double getDecaySeconds (double sampleRate, float loudestInput, float roomSizeFed, float roomSize,
                                   float largestWetLevel, float level) noexcept;

    int quietSamplesNeeded = 1, unheardSamplesNeeded = 1, fadeSamples = 1, smoothingSamples = 0;
    double sampleRate = 44100.0;

    // The share of the largest wet level that the reverb's gain glides to, where it stands now,
    // and the lowest share of the glide under way.
    float wetShare = 0.0f, currentWetShare = 0.0f, lowestWetShare = 0.0f;
    int glideSamplesLeft = 0;

    int quietSamples = 0, unheardSamples = 0;
    int fadePosition = -1;   // samples into the fade; -1 before it starts
    bool ended = false;
};
