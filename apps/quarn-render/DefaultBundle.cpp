#include "DefaultBundle.h"

#include "RenderError.h"

namespace
{
    /** This program's own file: on Linux through /proc, since the framework's answer is argv[0],
        which names no folder when the tool was found on the PATH.
    */
    juce::File getToolFile()
    {
       #if JUCE_LINUX
        return juce::File ("/proc/self/exe").getLinkedTarget();
       #else
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
       #endif
    }
}

juce::File getBuiltBundle()
{
    return juce::File (QUARN_BUILT_BUNDLE);
}

juce::File getBundleBesideTheTool()
{
    return getToolFile().getSiblingFile ("Quarn.vst3");
}

juce::Array<juce::File> getDefaultBundles()
{
    juce::Array<juce::File> bundles { getBundleBesideTheTool() };

    if (getToolFile().isAChildOf (juce::File (QUARN_BUILD_DIR)))
        bundles.add (getBuiltBundle());

   #if JUCE_WINDOWS
    const auto commonFiles = juce::SystemStats::getEnvironmentVariable ("CommonProgramFiles", "C:\\Program Files\\Common Files");
    bundles.add (juce::File (commonFiles).getChildFile ("VST3\\Quarn.vst3"));
   #else
    bundles.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Quarn.vst3"));
    bundles.add (juce::File ("/usr/lib/vst3/Quarn.vst3"));
    bundles.add (juce::File ("/usr/local/lib/vst3/Quarn.vst3"));
   #endif

    return bundles;
}

juce::File findDefaultBundle()
{
    const auto bundles = getDefaultBundles();

    for (const auto& bundle : bundles)
        if (bundle.exists())
            return bundle;

    juce::StringArray tried;

    for (const auto& bundle : bundles)
        tried.add (bundle.getFullPathName());

    throw RenderError (ExitCode::plugIn, "No Quarn bundle found in " + tried.joinIntoString (", ") + "; give one with --bundle");
}
