// quarn-render on files that are not what they claim to be, and on renders that cannot finish:
// every kind of file the tool reads that is not a regular file of a sensible size, and output
// that fails or is interrupted. Each must end quickly, with its own message and exit code, and
// leave no file behind.

#include "ToolRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
    /** quarn-render with the given arguments, killed if it has not ended after 20 s: a tool
        that blocks on a file must fail the test rather than hang it.
    */
    ToolRun render (const juce::StringArray& arguments)
    {
        juce::StringArray command { "timeout", "-s", "KILL", "20", QUARN_RENDER };
        command.addArray (arguments);
        return runTool (command);
    }

    /** quarn-render run as render() does, under strace, which writes every file the tool and its
        threads open into the trace. LeakSanitizer (in a sanitizer build) cannot stop the threads
        of a process that is already traced, so it is off here.
    */
    ToolRun renderTracingOpens (const juce::StringArray& arguments, const juce::File& trace, const juce::String& home = {})
    {
        const auto sanitizerOptions = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
        juce::StringArray command { "env", "ASAN_OPTIONS=" + sanitizerOptions + (sanitizerOptions.isEmpty() ? "" : ":") + "detect_leaks=0" };

        if (home.isNotEmpty())
            command.add ("HOME=" + home);

        command.addArray ({ "timeout", "-s", "KILL", "20",
                            "strace", "-f", "-qq", "-s", "4096", "-e", "trace=open,openat,openat2,creat",
                            "-o", trace.getFullPathName(), QUARN_RENDER });
        command.addArray (arguments);
        return runTool (command);
    }

    /** The lines of the trace that open the file by the given path. */
    juce::StringArray findOpens (const juce::File& trace, const juce::File& file)
    {
        juce::StringArray lines, opens;
        lines.addLines (trace.loadFileAsString());

        for (const auto& line : lines)
            if (line.contains ("\"" + file.getFullPathName() + "\""))
                opens.add (line);

        return opens;
    }

    /** A MIDI file of one note held for the given time at 120 beats per minute. */
    juce::File writeMidiFile (const juce::File& file, double seconds)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), seconds * 960.0);

        juce::MidiFile midiFile;
        midiFile.setTicksPerQuarterNote (480);
        midiFile.addTrack (track);

        juce::MemoryOutputStream stream;
        midiFile.writeTo (stream, 1);
        file.replaceWithData (stream.getData(), stream.getDataSize());
        return file;
    }

    juce::File makeFifo (const juce::File& file)
    {
        EXPECT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0) << std::strerror (errno);
        return file;
    }

    juce::File makeLink (const juce::File& file, const char* target)
    {
        EXPECT_EQ (symlink (target, file.getFullPathName().toRawUTF8()), 0) << std::strerror (errno);
        return file;
    }

    /** A file of the given size that takes no room on the disk. */
    juce::File makeSparse (const juce::File& file, juce::int64 size)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.create());
        EXPECT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0) << std::strerror (errno);
        return file;
    }

    constexpr juce::int64 mebibyte = 1024 * 1024;

    //==============================================================================
    /** One of the files the tool reads whole: how it is given, what the tool calls it, how large
        it may be, and the exit code it gives.
    */
    struct InputRole
    {
        const char* name;
        const char* extension;
        std::function<juce::StringArray (const juce::File& folder, const juce::File& input)> arguments;
        const char* description;
        juce::int64 maxBytes;
        int exitCode;
    };

    juce::StringArray renderArguments (const juce::File& folder, const juce::File& midi, const juce::StringArray& extra = {})
    {
        juce::StringArray arguments { midi.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName(),
                                      "--bundle", QUARN_BUNDLE };
        arguments.addArray (extra);
        return arguments;
    }

    juce::File goodMidi (const juce::File& folder)
    {
        return writeMidiFile (folder.getChildFile ("good.mid"), 0.5);
    }

    const InputRole roles[] =
    {
        { "MidiFile", "mid", [] (const juce::File& f, const juce::File& input) { return renderArguments (f, input); },
          "MIDI file", 16 * mebibyte, 3 },
        { "StateFile", "state", [] (const juce::File& f, const juce::File& input)
          {
              return renderArguments (f, goodMidi (f), { "--state", input.getFullPathName() });
          }, "State file", 16 * mebibyte, 4 },
        { "Preset", "vstpreset", [] (const juce::File& f, const juce::File& input)
          {
              return renderArguments (f, goodMidi (f), { "--preset", input.getFullPathName() });
          }, "Preset", 16 * mebibyte, 7 },
    };

    /** A kind of file that is not a regular file of a sensible size: it makes one in the folder
        (or gives a device of the system's), gives the problem the tool must name, and says
        whether the tool must refuse it without opening it: all but regular files, since opening
        a device can act by itself.
    */
    struct HostileKind
    {
        const char* name;
        std::function<juce::File (const juce::File& file, juce::int64 maxBytes)> make;
        std::function<std::string (juce::int64 maxBytes)> problem;
        bool refusedUnopened;
    };

    const HostileKind kinds[] =
    {
        // Blocks a plain open for ever, since no one writes to it.
        { "Fifo", [] (const juce::File& file, juce::int64) { return makeFifo (file); },
          [] (juce::int64) { return std::string ("is a FIFO (named pipe), not a file"); }, true },
        // Never ends; through a link, as a name that looks like a file's.
        { "EndlessDevice", [] (const juce::File& file, juce::int64) { return makeLink (file, "/dev/zero"); },
          [] (juce::int64) { return std::string ("is a character device, not a file"); }, true },
        // Devices by their own names; opening a terminal can make it the tool's own.
        { "Terminal", [] (const juce::File&, juce::int64) { return juce::File ("/dev/tty"); },
          [] (juce::int64) { return std::string ("is a character device, not a file"); }, true },
        { "NullDevice", [] (const juce::File&, juce::int64) { return juce::File ("/dev/null"); },
          [] (juce::int64) { return std::string ("is a character device, not a file"); }, true },
        { "Folder", [] (const juce::File& file, juce::int64) { file.createDirectory(); return file; },
          [] (juce::int64) { return std::string ("is a folder, not a file"); }, true },
        { "OverTheLimit", [] (const juce::File& file, juce::int64 maxBytes) { return makeSparse (file, maxBytes + 1); },
          [] (juce::int64 maxBytes)
          {
              return "is " + std::to_string (maxBytes + 1) + " bytes, more than the " + std::to_string (maxBytes / mebibyte)
                     + " MiB that quarn-render reads of it";
          }, false },
        // The system reports the files of /proc as empty, and they give bytes when read: what a
        // file being written shows between its open and its read.
        { "GrowsWhileRead", [] (const juce::File& file, juce::int64) { return makeLink (file, "/proc/self/status"); },
          [] (juce::int64) { return std::string ("changed while it was read (it had 0 bytes when it was opened)"); }, false },
    };

    /** Each file the tool reads whole, as each hostile kind of file. */
    struct FileKindCase
    {
        const InputRole& role;
        const HostileKind& kind;
    };

    void PrintTo (const FileKindCase& fileKind, std::ostream* stream)
    {
        *stream << fileKind.role.name << fileKind.kind.name;
    }

    std::vector<FileKindCase> makeFileKindCases()
    {
        std::vector<FileKindCase> cases;

        for (const auto& role : roles)
            for (const auto& kind : kinds)
                cases.push_back ({ role, kind });

        return cases;
    }

    /** The bundle is a folder, and the system loads the module in it: that is the file checked. */
    juce::StringArray withBundle (const juce::File& folder, const juce::File& bundle)
    {
        auto arguments = renderArguments (folder, goodMidi (folder));
        arguments.set (4, bundle.getFullPathName());
        return arguments;
    }

    juce::File moduleIn (const juce::File& bundle)
    {
        return bundle.getChildFile ("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
    }

    const BadToolInput bundleCases[] =
    {
        { "BundleFifo", [] (const juce::File& f) { return withBundle (f, makeFifo (f.getChildFile ("Quarn.vst3"))); }, 5,
          "Cannot load the plug-in: its module " },
        { "BundleModuleFifo", [] (const juce::File& f)
          {
              const auto bundle = f.getChildFile ("Quarn.vst3");
              moduleIn (bundle).getParentDirectory().createDirectory();
              makeFifo (moduleIn (bundle));
              return withBundle (f, bundle);
          }, 5, "Quarn.so is a FIFO (named pipe), not a file" },
        { "BundleEndlessDevice", [] (const juce::File& f) { return withBundle (f, makeLink (f.getChildFile ("Quarn.vst3"), "/dev/zero")); }, 5,
          "is a character device, not a file" },
        { "BundleFolderWithoutModule", [] (const juce::File& f)
          {
              f.getChildFile ("Quarn.vst3").createDirectory();
              return withBundle (f, f.getChildFile ("Quarn.vst3"));
          }, 5, "Plug-in binary not found: " },
        { "BundleModuleOverTheLimit", [] (const juce::File& f)
          {
              makeSparse (moduleIn (f.getChildFile ("Quarn.vst3")), 1024 * mebibyte + 1);
              return withBundle (f, f.getChildFile ("Quarn.vst3"));
          }, 5, "Quarn.so is 1073741825 bytes, more than the 1024 MiB that quarn-render reads of it" },
        { "BundleModuleGrowsWhileRead", [] (const juce::File& f)
          {
              const auto bundle = f.getChildFile ("Quarn.vst3");
              moduleIn (bundle).getParentDirectory().createDirectory();
              makeLink (moduleIn (bundle), "/proc/self/status");
              return withBundle (f, bundle);
          }, 5, "Cannot load the plug-in " },
        // Renaming the finished render over a device would replace the device.
        { "OutputIsADevice", [] (const juce::File& f)
          {
              auto arguments = renderArguments (f, goodMidi (f));
              arguments.set (2, "/dev/null");
              return arguments;
          }, 6, "Cannot write /dev/null: it is a device, a FIFO or a socket, not a file" },
    };
}

//==============================================================================
class HostileFile  : public ::testing::Test
{
protected:
    void SetUp() override       { ASSERT_TRUE (directory.createDirectory()); }
    void TearDown() override    { directory.deleteRecursively(); }

    const juce::File directory = juce::File::createTempFile ("quarn-hostile-file-test");
};

class HostileInputFile  : public HostileFile,
                          public ::testing::WithParamInterface<FileKindCase>
{
};

TEST_P (HostileInputFile, IsRefusedAtOnceWithItsMessageAndWritesNothing)
{
    const auto& role = GetParam().role;
    const auto& kind = GetParam().kind;
    const auto input = kind.make (directory.getChildFile (juce::String ("input.") + role.extension), role.maxBytes);
    const auto trace = juce::File::createTempFile ("quarn-hostile-file-trace");

    const BadToolInput badInput { std::string (role.name) + kind.name,
                                  [&] (const juce::File& folder) { return role.arguments (folder, input); },
                                  role.exitCode,
                                  role.description + (" " + input.getFullPathName().toStdString()) + " " + kind.problem (role.maxBytes) };

    expectRefusedLeavingNothing (badInput, directory, [&] (const auto& arguments) { return renderTracingOpens (arguments, trace); });

    if (kind.refusedUnopened)
        EXPECT_EQ (findOpens (trace, input), juce::StringArray()) << "the tool opened " << input.getFullPathName();
    else
        EXPECT_NE (findOpens (trace, input), juce::StringArray()) << "the trace shows no open of " << input.getFullPathName();

    trace.deleteFile();
}

INSTANTIATE_TEST_SUITE_P (EachFileTheToolReads, HostileInputFile, ::testing::ValuesIn (makeFileKindCases()),
                          [] (const auto& testCase) { return std::string (testCase.param.role.name) + testCase.param.kind.name; });

class HostileBundleOrOutput  : public HostileFile,
                               public ::testing::WithParamInterface<BadToolInput>
{
};

TEST_P (HostileBundleOrOutput, IsRefusedAtOnceWithItsMessageAndWritesNothing)
{
    expectRefusedLeavingNothing (GetParam(), directory, [] (const auto& arguments) { return render (arguments); });
}

INSTANTIATE_TEST_SUITE_P (Cases, HostileBundleOrOutput, ::testing::ValuesIn (bundleCases),
                          [] (const auto& testCase) { return testCase.param.name; });

/** Opening a device can act by itself: the plug-in's module and the presets in the preset folders
    that are devices, FIFOs or folders are refused, or passed over, without being opened.
*/
TEST_F (HostileFile, ModuleThatIsNoFileIsRefusedUnopened)
{
    const std::pair<const char*, const char*> modules[] = { { "Fifo", nullptr }, { "Terminal", "/dev/tty" }, { "NullDevice", "/dev/null" } };

    for (const auto& [name, device] : modules)
    {
        SCOPED_TRACE (name);
        const auto folder = directory.getChildFile (name);
        const auto bundle = folder.getChildFile ("Quarn.vst3");
        const auto module = moduleIn (bundle);
        module.getParentDirectory().createDirectory();

        if (device != nullptr)
            makeLink (module, device);
        else
            makeFifo (module);

        const auto trace = folder.getChildFile ("trace");
        const auto result = renderTracingOpens (withBundle (folder, bundle), trace);

        EXPECT_EQ (result.exitCode, 5) << result.output;
        EXPECT_TRUE (result.output.contains ("Quarn.so is " + juce::String (device != nullptr ? "a character device" : "a FIFO (named pipe)")
                                             + ", not a file")) << result.output;
        EXPECT_EQ (findOpens (trace, module), juce::StringArray()) << "the tool opened " << module.getFullPathName();
    }
}

TEST_F (HostileFile, InstalledPresetsThatAreNoFilesArePassedOverUnopened)
{
    const auto home = directory.getChildFile ("home");
    const auto folder = home.getChildFile (".vst3/presets/Osterin/Quarn");
    ASSERT_TRUE (folder.createDirectory());

    const auto factoryPresets = juce::File (QUARN_PRESETS_DIR).findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    ASSERT_FALSE (factoryPresets.isEmpty());
    const auto preset = folder.getChildFile ("Kept.vstpreset");
    ASSERT_TRUE (factoryPresets[0].copyFileTo (preset));

    const juce::File hostile[] = { makeFifo (folder.getChildFile ("Fifo.vstpreset")),
                                   makeLink (folder.getChildFile ("Terminal.vstpreset"), "/dev/tty"),
                                   makeLink (folder.getChildFile ("Endless.vstpreset"), "/dev/zero") };

    const auto trace = directory.getChildFile ("trace");
    const auto result = renderTracingOpens ({ "--list-presets" }, trace, home.getFullPathName());

    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains (preset.getFullPathName())) << result.output;
    EXPECT_NE (findOpens (trace, preset), juce::StringArray()) << "the trace shows no open of the preset";

    for (const auto& file : hostile)
    {
        EXPECT_FALSE (result.output.contains (file.getFullPathName())) << result.output;
        EXPECT_EQ (findOpens (trace, file), juce::StringArray()) << "the tool opened " << file.getFullPathName();
    }
}

//==============================================================================
namespace
{
    /** A render that would take minutes, of nearly four hours of one note, with its picture: a
        failed write must stop it at once rather than go on rendering sound that is not kept.
    */
    juce::StringArray longRenderArguments (const juce::File& folder, const juce::File& output)
    {
        return { writeMidiFile (folder.getChildFile ("long.mid"), 14000.0).getFullPathName(), "-o", output.getFullPathName(),
                 "--png", output.withFileExtension ("png").getFullPathName(), "--bits", "16", "--bundle", QUARN_BUNDLE };
    }

    /** Starts quarn-render with the given arguments and its output thrown away. SIGINT, SIGTERM
        and SIGHUP take their default action in it, whatever they do in the test (a job started
        in the background by a script ignores SIGINT).
    */
    pid_t startTool (const juce::StringArray& arguments)
    {
        std::vector<std::string> strings { QUARN_RENDER };

        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());

        std::vector<char*> argv;

        for (auto& string : strings)
            argv.push_back (string.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults, none;
        sigemptyset (&defaults);
        sigemptyset (&none);

        for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
            sigaddset (&defaults, signalNumber);

        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        pid_t pid = -1;
        const auto result = posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);

        EXPECT_EQ (result, 0) << std::strerror (result);
        return result == 0 ? pid : -1;
    }

    /** Waits until a hidden file in the folder (the render's temporary file) has grown past
        100 kB: the render is under way. False if that takes over a minute.
    */
    bool waitForRenderUnderWay (const juce::File& folder)
    {
        for (int i = 0; i < 6000; ++i)
        {
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*"))
                if (file.getSize() > 100000)
                    return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return false;
    }

    struct Interruption
    {
        const char* name;
        int signalNumber;
        int exitCode;
    };

    void PrintTo (const Interruption& interruption, std::ostream* stream)
    {
        *stream << interruption.name;
    }

    const Interruption interruptions[] =
    {
        { "Sigint", SIGINT, 130 },
        { "Sigterm", SIGTERM, 143 },
        { "Sighup", SIGHUP, 129 },
    };
}

class InterruptedRender  : public HostileFile,
                           public ::testing::WithParamInterface<Interruption>
{
};

TEST_P (InterruptedRender, LeavesNoFileAndExitsWithTheSignalsCode)
{
    const auto pid = startTool (longRenderArguments (directory, directory.getChildFile ("out.flac")));
    ASSERT_GT (pid, 0);

    const auto underWay = waitForRenderUnderWay (directory);
    EXPECT_TRUE (underWay) << "no temporary file grew";
    ASSERT_EQ (kill (pid, underWay ? GetParam().signalNumber : SIGKILL), 0);

    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);

    ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), GetParam().exitCode);
    EXPECT_EQ (listFiles (directory), juce::StringArray ({ "long.mid" })) << "files were left behind";
}

INSTANTIATE_TEST_SUITE_P (Signals, InterruptedRender, ::testing::ValuesIn (interruptions),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
namespace
{
    /** A 1 MiB file system of its own in the folder, for as long as this exists; mounting needs
        root (or CAP_SYS_ADMIN), which a build machine or container may not give.
    */
    struct SmallFileSystem
    {
        explicit SmallFileSystem (const juce::File& folder)
            : mountPoint (folder)
        {
            mountPoint.createDirectory();
            mounted = mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m") == 0;
            problem = mounted ? "" : std::strerror (errno);
        }

        ~SmallFileSystem()
        {
            if (mounted)
                umount (mountPoint.getFullPathName().toRawUTF8());
        }

        const juce::File mountPoint;
        bool mounted = false;
        std::string problem;
    };
}

TEST_F (HostileFile, FullDiskStopsTheRenderWithTheSystemsReason)
{
    const SmallFileSystem full (directory.getChildFile ("full"));

    if (! full.mounted)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << full.problem << "); FileSizeLimitStopsTheRenderWithTheSystemsReason"
                        " fails a write in the same way";

    // The sound fills the disk at once; the picture would be written last.
    for (const auto* name : { "out.wav", "out.flac" })
    {
        const auto output = full.mountPoint.getChildFile (name);
        const auto result = render (longRenderArguments (directory, output));

        EXPECT_EQ (result.exitCode, 6) << result.output;
        EXPECT_TRUE (result.output.contains ("Cannot write " + output.getFullPathName() + ": No space left on device")) << result.output;
        EXPECT_EQ (listFiles (full.mountPoint), juce::StringArray()) << "files were left behind";
    }
}

TEST_F (HostileFile, FileSizeLimitStopsTheRenderWithTheSystemsReason)
{
    // A limit of about a megabyte on the size of any file the tool writes, with SIGXFSZ ignored so that a
    // write beyond it fails as a write to a full disk does, giving "File too large"; and of 10 s
    // of processor time, far more than stopping takes and far less than the whole render.
    const auto output = directory.getChildFile ("out.wav");
    juce::StringArray command { "/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2048; ulimit -t 10; exec \"$0\" \"$@\"", QUARN_RENDER };
    command.addArray (longRenderArguments (directory, output));
    const auto result = runTool (command);

    EXPECT_EQ (result.exitCode, 6) << result.output;
    EXPECT_TRUE (result.output.contains ("Cannot write " + output.getFullPathName() + ": File too large")) << result.output;
    EXPECT_EQ (listFiles (directory), juce::StringArray ({ "long.mid" })) << "files were left behind";
}
