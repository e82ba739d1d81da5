/*  The framework's core header, as every program here reads it (the build puts this folder ahead
    of the framework's modules, see CMakeLists.txt): the installed header, and then one definition
    of the denormal guard that the framework's reverb applies to its filters' feedback.

    The framework adds and takes away 0.1 (JUCE_UNDENORMALISE) only on x86, and elsewhere leaves
    the macro empty, which keeps other bits in the feedback, so that the tail sounds different in
    its last bits. Here every CPU adds and takes away 0.1, as x86 does, so that 64-bit ARM gives
    the bits x86-64 does. Each of the framework's modules reaches its core through this header,
    so every source that compiles the reverb (the plug-in's, the framework's, its tests') gets the
    same definition; the core's own source, which includes its header directly, has no reverb.
*/
#pragma once

#include_next <juce_core/juce_core.h>

#undef JUCE_UNDENORMALISE
#define JUCE_UNDENORMALISE(x)   { (x) += 0.1f; (x) -= 0.1f; }
