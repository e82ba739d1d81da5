/*
    quarn-editor-snapshot BUNDLE

    Draws Quarn's editor, as it opens on a fresh instance, into the two pictures by which VST3
    hosts show a plug-in before loading it: Contents/Resources/Snapshots/<ID>_snapshot.png at its
    size and <ID>_snapshot_2.0x.png at twice its size in the bundle, where <ID> is the processor's
    class ID as the bundle's factory reports it. The editor is the plug-in's own, built from the
    plug-in's code in this process and drawn off screen, so no display is needed, and none is
    used, whatever DISPLAY names.
*/

#include "../../source/editor/QuarnEditor.h"

#include <vstpreset/PresetHost.h>

#include <iostream>
#include <memory>

#if JUCE_LINUX
namespace juce
{
    // The framework's window system never opens the X display while this is set
    // (cmake/patches/linux-off-screen-drawing.patch).
    extern bool juce_xDisplayDisabled;
}
#endif

namespace
{
    void writePng (const juce::Image& image, const juce::File& file)
    {
        const auto partial = file.getSiblingFile (file.getFileName() + ".partial");
        partial.deleteFile();

        {
            juce::FileOutputStream stream (partial);
            juce::PNGImageFormat format;

            if (! stream.openedOk() || ! format.writeImageToStream (image, stream))
                throw std::runtime_error ("cannot write " + partial.getFullPathName().toStdString());

            stream.flush();

            if (stream.getStatus().failed())
                throw std::runtime_error ("cannot write " + partial.getFullPathName().toStdString());
        }

        if (! partial.moveFileTo (file))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: quarn-editor-snapshot BUNDLE" << std::endl;
        return 2;
    }

   #if JUCE_LINUX
    // Before anything of the framework's: the editor's controls need its Desktop, which would
    // otherwise connect to the display and ask the desktop for its dark mode through a child
    // process.
    juce::juce_xDisplayDisabled = true;
   #endif

    try
    {
        const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
        const juce::String classId (quarn::vstpreset::getProcessorClassId (quarn::vst3host::Module (argv[1])));
        const auto folder = bundle.getChildFile ("Contents").getChildFile ("Resources").getChildFile ("Snapshots");

        const juce::ScopedJuceInitialiser_GUI juceInitialiser;

        if (! folder.createDirectory())
            throw std::runtime_error ("cannot create " + folder.getFullPathName().toStdString());

        // The editor that createEditor makes, without the connection to the display that it opens
        // first for an editor on screen.
        QuarnAudioProcessor processor;
        const auto editor = std::make_unique<QuarnEditor> (processor);

        for (const auto& [scale, suffix] : { std::pair { 1.0f, "" }, std::pair { 2.0f, "_2.0x" } })
            writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, scale),
                      folder.getChildFile (classId + "_snapshot" + suffix + ".png"));

        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "quarn-editor-snapshot: " << error.what() << std::endl;
        return 1;
    }
}
