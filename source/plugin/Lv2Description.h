#pragma once

#include <juce_core/juce_core.h>

/*  What the LV2 description says beyond what the framework's LV2 client knows of the plug-in
    (patched, see cmake/patches/lv2-client-host-input.patch). The VST3 plug-in shows neither: its
    parameters carry no unit text.
*/

/** The licence of the plug-in, as doap:license names it. */
constexpr const char* lv2LicenseUri = "https://spdx.org/licenses/GPL-3.0-only";

/** The LV2 unit of the parameter with this ID (such as "units:s"), or nullptr for none. */
const char* getLv2Unit (const juce::String& parameterId);
