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

    /** A path from the folder that holds this program (as the build writes it, with forward
        slashes), which the framework reads only with the platform's own separator.
    */
    juce::File getFileFromTheToolsFolder (const juce::String& relativePath)
    {
        return getToolFile().getParentDirectory()
                            .getChildFile (relativePath.replaceCharacter ('/', juce::File::getSeparatorChar()));
    }

    /** Whether this program runs from the build tree it was built in: the tree's root lies where
        the build put it, seen from the program's folder, and holds the tree's CMake cache.
    */
    bool runsFromItsBuildTree()
    {
        return getFileFromTheToolsFolder (QUARN_BUILD_DIR_FROM_TOOL).getChildFile ("CMakeCache.txt").existsAsFile();
    }
}

juce::File getBuiltBundle()
{
    return getFileFromTheToolsFolder (QUARN_BUILT_BUNDLE_FROM_TOOL);
}

juce::File getBundleBesideTheTool()
{
    return getToolFile().getSiblingFile ("Quarn.vst3");
}

juce::Array<juce::File> getDefaultBundles()
{
    juce::Array<juce::File> bundles { getBundleBesideTheTool() };

    if (runsFromItsBuildTree())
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
