#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** True when the processor takes this block through setStateInformation; changes nothing.

    setStateInformation gives no answer, so the framework's VST3 and LV2 clients (patched, see
    cmake/patches/) ask this to tell a host whether a state was loaded or refused. A processor
    that is not Quarn's takes every block, as the framework assumes.
*/
bool takesState (juce::AudioProcessor& processor, const void* data, int sizeInBytes);
