#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

/** The settings of one held note for the model below. */
struct HeldNote
{
    double sampleRate;
    int note, velocity, unison;
    float tone, shape, dirt, master;
};

/** One held note written out from the synthesis formulas, independently of the plug-in, for
    spread 0 (every oscillator at the note frequency), attack 0 (envelope 1 throughout) and
    space 0 (the reverb passes its input at its fixed dry gain of 2, once its gains have
    settled). Gives the left and right output of each sample from the note's start.
*/
inline std::vector<std::pair<float, float>> modelHeldNote (const HeldNote& held, int numSamples)
{
    const float twoPi = 6.2831855f;
    const auto frequency = (float) (440.0 * std::pow (2.0, (held.note - 69) / 12.0));
    const auto increment = (float) ((double) frequency / held.sampleRate) * twoPi;
    const auto toneMix = held.tone / 100.0f;
    const auto drive = held.dirt * 10.0f + 0.5f;
    const auto level = (float) held.velocity * (1.0f / 127.0f) * 0.04f + 0.02f;
    const auto gain = (float) std::pow (10.0, (double) (held.master / 10.0f));

    const auto clip = [] (float x)
    {
        return x <= -1.0f ? -4.0f / 3.0f : x >= 1.0f ? 4.0f / 3.0f : 2.0f * x - 2.0f * (x * x * x / 3.0f);
    };

    std::vector<float> phases;

    for (int i = 0; i < held.unison; ++i)
        phases.push_back ((float) i / (float) held.unison * twoPi);

    std::vector<std::pair<float, float>> output;

    for (int n = 0; n < numSamples; ++n)
    {
        float left = 0.0f, right = 0.0f;

        for (int i = 0; i < held.unison; ++i)
        {
            const auto p = phases[(size_t) i];
            const auto saw = 2.0f * p / twoPi - 1.0f;
            const auto shaped = std::clamp (saw >= 0.0f ? saw + held.shape : saw - held.shape, -1.0f, 1.0f);
            const auto k = (int) ((p + 4.712389f) * 512.0f / twoPi);
            const auto sine = std::sin ((float) (k % 512) * twoPi * 0.001953125f);
            const auto x = (1.0f - toneMix) * sine + shaped * toneMix;

            const auto t = (float) i / (float) (held.unison - 1);
            left += x * (1.0f - t);
            right += x * t;

            phases[(size_t) i] = p + increment > twoPi ? p + increment - twoPi : p + increment;
        }

        output.emplace_back (clip (drive * left) * level * 2.0f * gain,
                             clip (drive * right) * level * 2.0f * gain);
    }

    return output;
}
