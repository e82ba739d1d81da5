#include "PlugInLoading.h"

#include "InputFile.h"
#include "RenderError.h"

#include <vst3host/HostError.h>
#include <vst3host/SharedLibrary.h>

namespace
{
    /** Refuses a module that is not Quarn, or a Quarn other than the one the tool was made with:
        its parameters and presets are the ones this version knows.
    */
    void checkIsThisQuarn (const quarn::vst3host::Module& module, const juce::File& bundle, const juce::String& tool)
    {
        const auto plugIn = module.findClass (kVstAudioEffectClass);

        if (plugIn.name != "Quarn")
            throw RenderError (ExitCode::plugIn, bundle.getFullPathName() + " is not Quarn but \"" + juce::String (plugIn.name) + "\"");

        if (plugIn.version != QUARN_VERSION)
            throw RenderError (ExitCode::plugIn, bundle.getFullPathName() + " is Quarn " + juce::String (plugIn.version)
                                                 + ", but this " + tool + " plays Quarn " + QUARN_VERSION
                                                 + "; give the bundle of that version with --bundle");
    }

    void checkIsInstrument (const quarn::vst3host::PluginInstance& plugIn, const juce::File& bundle)
    {
        using namespace Steinberg::Vst;

        const auto hasStereoOutput = plugIn.getBusCount (kAudio, kOutput) > 0
                                  && plugIn.getBusInfo (kAudio, kOutput, 0).channelCount == 2;

        if (! hasStereoOutput || plugIn.getBusCount (kEvent, kInput) == 0)
            throw RenderError (ExitCode::plugIn, bundle.getFullPathName() + " is not an instrument with MIDI input and a stereo output");
    }
}

void loadQuarn (const juce::File& bundle, const juce::String& tool,
                std::optional<quarn::vst3host::Module>& module,
                std::optional<quarn::vst3host::PluginInstance>& plugIn)
{
    // A missing module is left to the loading, which names the machines that a bundle for
    // others is built for.
    const juce::File moduleFile (quarn::vst3host::SharedLibrary::findBinaryInBundle (bundle.getFullPathName().toStdString()).string());

    if (moduleFile.exists() || moduleFile.isSymbolicLink())
        checkInputFile (moduleFile, InputFileKinds::plugInModule);

    try
    {
        module.emplace (bundle.getFullPathName().toStdString());
        checkIsThisQuarn (*module, bundle, tool);
        plugIn.emplace (*module);
    }
    catch (const quarn::vst3host::HostError& error)
    {
        throw RenderError (ExitCode::plugIn, "Cannot load the plug-in " + bundle.getFullPathName() + ": " + error.what());
    }

    checkIsInstrument (*plugIn, bundle);
}
