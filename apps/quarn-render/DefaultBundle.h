#pragma once

#include <juce_core/juce_core.h>

/** The bundles tried without --bundle, in order: Quarn.vst3 beside the tool, as the release
    archives hold them; the one built with the tool, when it runs from its build tree; then the
    folders where the platform's VST3 hosts look, in the order they search them (on Linux the
    user's ~/.vst3, then /usr/lib/vst3 and /usr/local/lib/vst3; on Windows Common Files\VST3).
*/
juce::Array<juce::File> getDefaultBundles();

/** The bundle built with the tool, listed by getDefaultBundles() only in its build tree. */
juce::File getBuiltBundle();

/** The bundle beside the tool, the first that getDefaultBundles() lists. */
juce::File getBundleBesideTheTool();

/** The first of getDefaultBundles() that exists; throws RenderError (plug-in) naming them all if
    none does.
*/
juce::File findDefaultBundle();
