#pragma once

#include <juce_core/juce_core.h>

/** The help text printed by --help. */
juce::String getUsage();

/** The same text as a manual page, quarn-render(1) in roff, printed by --help-man: the options,
    the exit codes and the folders from the same tables, with the user's home folder as ~ and
    without the build tree's bundle, so that the page describes the tool wherever it is installed.
*/
juce::String getManualPage();
