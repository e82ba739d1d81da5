/*  Quarn as a program of its own: the framework's standalone holder and window around the
    plug-in's processor and editor, playing through the computer's audio and MIDI devices. The
    window's Options menu adds the factory bank (the same preset files the plug-ins install,
    compiled in, in the bank's order) and the loading and saving of `.vstpreset` files to the
    framework's own items. On its first run it plays through JACK where a JACK server (or
    PipeWire's JACK service) runs, else through the framework's first choice. The audio and MIDI devices chosen, the window's place and the last
    settings are kept in the framework's per-user settings file (~/.config/Quarn.settings on
    Linux, %APPDATA%\Quarn\Quarn.settings on Windows).
*/

#include "PresetFiles.h"
#include "EmbeddedPresets.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <vector>

namespace quarn::standalone
{

namespace
{
    struct FactoryPreset
    {
        juce::String name;
        vstpreset::Bytes file;
    };

    /** The compiled-in factory presets, in the bank's order. */
    const std::vector<FactoryPreset>& getFactoryPresets()
    {
        static const auto presets = []
        {
            std::vector<FactoryPreset> list;

            for (const auto& embedded : getEmbeddedFactoryPresets())
            {
                vstpreset::Bytes file (embedded.data, embedded.data + embedded.size);

                if (const auto reading = vstpreset::readPreset (file); reading.preset)
                    list.push_back ({ juce::String (reading.preset->info.name), std::move (file) });
            }

            return list;
        }();

        return presets;
    }

    /** The processor class ID that preset files name, as the factory presets carry it. */
    std::string getClassId()
    {
        const auto& presets = getFactoryPresets();

        if (presets.empty())
            return {};

        return vstpreset::readPreset (presets.front().file).preset->classId;
    }

    enum MenuItem
    {
        audioSettingsItem = 1,
        loadPresetItem,
        savePresetItem,
        resetItem,
        firstFactoryPresetItem = 100
    };
}

class QuarnWindow  : public juce::StandaloneFilterWindow
{
public:
    QuarnWindow (const juce::String& title, juce::PropertySet* settings)
        : StandaloneFilterWindow (title,
                                  juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                  settings, false)
    {
    }

    /** Plays through JACK where a JACK server (or PipeWire's JACK service) answers. The
        framework's first choice is the first device type that lists any device, ALSA, whose
        list always has the system's configured devices, even with no sound card.
    */
    void playThroughJackIfServed()
    {
        auto& devices = getDeviceManager();

        for (auto* type : devices.getAvailableDeviceTypes())
        {
            if (type->getTypeName() == "JACK")
            {
                type->scanForDevices();

                if (! type->getDeviceNames (false).isEmpty())
                    devices.setCurrentAudioDeviceType (type->getTypeName(), true);
            }
        }
    }

    /** Says so when no audio device is open, naming the device and the system's reason; the
        framework's holder starts silently without one. Where JACK was chosen before (or is the
        device type left), it says how to start a JACK server.
    */
    void tellIfNoAudioDevice (const juce::String& typeChosenBefore)
    {
        auto& devices = getDeviceManager();

        if (devices.getCurrentAudioDevice() != nullptr)
            return;

        // Tried again for the reason, which the holder does not keep: the device chosen, else the
        // type's default one.
        auto setup = devices.getAudioDeviceSetup();

        if (auto* type = devices.getCurrentDeviceTypeObject(); type != nullptr && setup.outputDeviceName.isEmpty())
        {
            const auto names = type->getDeviceNames (false);

            if (! names.isEmpty())
                setup.outputDeviceName = names[juce::jmax (0, type->getDefaultDeviceIndex (false))];
        }

        auto reason = setup.outputDeviceName.isNotEmpty() ? devices.setAudioDeviceSetup (setup, false) : juce::String();

        if (devices.getCurrentAudioDevice() != nullptr)
            return;

        if (reason.isEmpty())
            reason = TRANS ("the system lists no such device");

        auto device = devices.getCurrentAudioDeviceType();

        if (setup.outputDeviceName.isNotEmpty())
            device << " " << setup.outputDeviceName.quoted();

        auto advice = TRANS ("Choose one in Options > Audio/MIDI Settings...");

        if (typeChosenBefore == "JACK" || devices.getCurrentAudioDeviceType() == "JACK")
            advice = TRANS ("No JACK server answers: start one (such as \"jackd -d alsa\", or PipeWire's JACK service) and then Quarn again, or choose another device in Options > Audio/MIDI Settings...");

        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Quarn: no audio output"),
                                                TRANS ("Quarn plays nothing: the audio device") + " " + device + " "
                                                    + TRANS ("could not be opened") + " (" + reason + ").\n\n" + advice);
    }

private:
    QuarnAudioProcessor* getQuarn() const
    {
        return dynamic_cast<QuarnAudioProcessor*> (getAudioProcessor());
    }

    // The framework's window builds its Options menu here; this one has the presets too.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu factory;
        const auto& presets = getFactoryPresets();

        for (size_t i = 0; i < presets.size(); ++i)
            factory.addItem (firstFactoryPresetItem + (int) i, presets[i].name);

        juce::PopupMenu menu;
        menu.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addSubMenu (TRANS ("Factory presets"), factory);
        menu.addItem (loadPresetItem, TRANS ("Load preset..."));
        menu.addItem (savePresetItem, TRANS ("Save preset..."));
        menu.addSeparator();
        menu.addItem (resetItem, TRANS ("Reset to default state"));

        menu.showMenuAsync (juce::PopupMenu::Options(),
                            juce::ModalCallbackFunction::forComponent (chosen, this));
    }

    static void chosen (int result, QuarnWindow* window)
    {
        if (window != nullptr)
            window->handleChoice (result);
    }

    void handleChoice (int result)
    {
        const auto& presets = getFactoryPresets();

        if (result >= firstFactoryPresetItem && result < firstFactoryPresetItem + (int) presets.size())
            loadFile (presets[(size_t) (result - firstFactoryPresetItem)].file, presets[(size_t) (result - firstFactoryPresetItem)].name);
        else if (result == audioSettingsItem)
            handleMenuResult (1);
        else if (result == resetItem)
            handleMenuResult (4);
        else if (result == loadPresetItem)
            askForPresetToLoad();
        else if (result == savePresetItem)
            askWhereToSavePreset();
    }

    void loadFile (const vstpreset::Bytes& file, const juce::String& what)
    {
        if (auto* quarn = getQuarn())
        {
            const auto problem = loadPreset (*quarn, file, getClassId());

            if (problem.isNotEmpty())
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Quarn"),
                                                        what + " was not loaded: " + problem + ".");
        }
    }

    static juce::File getPresetFolder()
    {
       #if JUCE_WINDOWS
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("VST3 Presets/Osterin/Quarn");
       #else
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/presets/Osterin/Quarn");
       #endif
    }

    // Preset files are read with the same bound as quarn-render's, far beyond any Quarn writes.
    static constexpr juce::int64 largestPresetFile = 16 * 1024 * 1024;

    void askForPresetToLoad()
    {
        chooser = std::make_unique<juce::FileChooser> (TRANS ("Load a preset"), getPresetFolder(), "*.vstpreset");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& fc)
                              {
                                  const auto file = fc.getResult();

                                  if (file == juce::File())
                                      return;

                                  juce::MemoryBlock data;

                                  if (! file.existsAsFile() || file.getSize() > largestPresetFile || ! file.loadFileAsData (data))
                                  {
                                      juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Quarn"),
                                                                              file.getFullPathName() + " could not be read.");
                                      return;
                                  }

                                  const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
                                  loadFile (vstpreset::Bytes (bytes, bytes + data.getSize()), file.getFileName());
                              });
    }

    void askWhereToSavePreset()
    {
        chooser = std::make_unique<juce::FileChooser> (TRANS ("Save a preset"), getPresetFolder(), "*.vstpreset");
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [this] (const juce::FileChooser& fc)
                              {
                                  auto file = fc.getResult();
                                  auto* quarn = getQuarn();

                                  if (file == juce::File() || quarn == nullptr)
                                      return;

                                  file = file.withFileExtension ("vstpreset");
                                  const auto bytes = savePreset (*quarn, getClassId(), file.getFileNameWithoutExtension().toStdString());

                                  if (! file.getParentDirectory().createDirectory()
                                      || ! file.replaceWithData (bytes.data(), bytes.size()))
                                      juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Quarn"),
                                                                              file.getFullPathName() + " could not be written.");
                              });
    }

    std::unique_ptr<juce::FileChooser> chooser;
};

/** The framework's standalone application, with Quarn's window. */
class QuarnApplication  : public juce::JUCEApplication
{
public:
    QuarnApplication()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #else
        options.folderName = "";
       #endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override       { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override    { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override             { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto* settings = properties.getUserSettings();
        const auto devicesChosenBefore = settings->containsKey ("audioSetup");
        juce::String typeChosenBefore;

        if (const auto setup = settings->getXmlValue ("audioSetup"))
            typeChosenBefore = setup->getStringAttribute ("deviceType");

        window = std::make_unique<QuarnWindow> (getApplicationName(), settings);

        // On the first run, JACK where it is served; from then on the devices last chosen.
        if (! devicesChosenBefore)
            window->playThroughJackIfServed();

        window->setVisible (true);
        window->tellIfNoAudioDevice (typeChosenBefore);
    }

    void shutdown() override
    {
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<QuarnWindow> window;
};

} // namespace quarn::standalone

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new quarn::standalone::QuarnApplication();
}
