// quarn-render run as a user runs it: a separate process, on the built bundle, with MIDI files
// made here. Sound comes from the plug-in, so these tests also watch what a host hears.

#include <vst3host/Module.h>
#include <vst3host/PluginInstance.h>

#include "ToolRun.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** quarn-render with the given arguments, on the bundle built with it. */
    ToolRun render (juce::StringArray arguments)
    {
        // The tool's path goes in front, since runTool takes the command as the first item of its
        // list. The list is passed by value, so a caller can go on using its own copy, as the
        // tests that reuse their options do.
        arguments.insert (0, QUARN_RENDER);
        return runTool (arguments);
    }

    //==============================================================================
    struct TestNote
    {
        // Times are in beats, that is quarter notes, so their length in seconds depends on the
        // tempo: at 120 beats per minute a note from 0.5 to 1.5 starts at 0.25 s and ends at 0.75
        // s.
        double startBeat, endBeat;
        int pitch, velocity;
    };

    // A tempo that holds from its beat until the next change.
    struct TempoChange
    {
        double beat, beatsPerMinute;
    };

    // A controller change on MIDI channel 1, the channel the notes use too.
    struct TestController
    {
        double beat;
        // Both are raw MIDI numbers from 0 to 127. Number 64 is the sustain pedal, with 127 for
        // down and 0 for up.
        int number, value;
    };

    // The beats used in these tests fall on whole ticks at this resolution, beat 0.5 on tick 240
    // for example, so writing the file does not move a note.
    constexpr int ticksPerBeat = 480;

    // Builds a Standard MIDI File in memory, with the tempi, notes and controllers all in one
    // track. With the default tempo a beat lasts half a second, which the expected lengths in the
    // tests rely on. An empty note list gives a valid file that holds only its tempo.
    juce::MemoryBlock createMidiData (const std::vector<TestNote>& notes, const std::vector<TempoChange>& tempi = { { 0.0, 120.0 } },
                                      const std::vector<TestController>& controllers = {})
    {
        juce::MidiMessageSequence track;

        // A tempo event stores microseconds per quarter note: 120 beats per minute is 500000, and
        // 60 is 1000000. The second argument of addEvent is added to the message's own time, which
        // is 0 here, so it becomes the event's position in ticks.
        for (const auto& tempo : tempi)
            track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / tempo.beatsPerMinute)), tempo.beat * ticksPerBeat);

        for (const auto& note : notes)
        {
            // The cast picks the overload that takes a velocity from 0 to 127. JUCE has another
            // that takes a float from 0 to 1, and a plain int would be ambiguous between the two.
            track.addEvent (juce::MidiMessage::noteOn (1, note.pitch, (juce::uint8) note.velocity), note.startBeat * ticksPerBeat);
            track.addEvent (juce::MidiMessage::noteOff (1, note.pitch), note.endBeat * ticksPerBeat);
        }

        // The sequence keeps itself in time order, and puts an event after those already at the
        // same tick. A pedal pressed at beat 0 therefore follows a note-on at beat 0 in the file.
        for (const auto& controller : controllers)
            track.addEvent (juce::MidiMessage::controllerEvent (1, controller.number, controller.value), controller.beat * ticksPerBeat);

        // Links each note-on to its note-off in the sequence.
        track.updateMatchedPairs();

        juce::MidiFile midiFile;
        midiFile.setTicksPerQuarterNote (ticksPerBeat);
        midiFile.addTrack (track);

        juce::MemoryOutputStream stream;
        // The 1 is the MIDI file format: tracks that are played together.
        midiFile.writeTo (stream, 1);
        return stream.getMemoryBlock();
    }

    // Writes the file, replacing one that is there, and returns it, so that a call can stand
    // directly where a file is wanted, as in the table of bad inputs.
    juce::File writeMidiFile (const juce::File& file, const std::vector<TestNote>& notes, const std::vector<TempoChange>& tempi = { { 0.0, 120.0 } },
                              const std::vector<TestController>& controllers = {})
    {
        const auto data = createMidiData (notes, tempi, controllers);
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    //==============================================================================
    struct WavFile
    {
        // What a reader reports about a sound file, with its samples as floats. The defaults, a
        // rate of 0 and no samples, are what a test receives when the file could not be read. FLAC
        // files are returned in this type too.
        double sampleRate = 0.0;
        unsigned int bitsPerSample = 0;
        bool isFloatingPoint = false;
        juce::AudioBuffer<float> audio;
    };

    // Reads a whole file through the given format. The rvalue reference lets a caller pass a
    // temporary format object, which is needed only until the reader has been made.
    WavFile readSoundFile (juce::AudioFormat&& format, const juce::File& file)
    {
        // The reader takes over the input stream and deletes it. The final true has the stream
        // deleted as well when no reader can be made, so it does not leak on that path.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));

        if (reader == nullptr)
        {
            // This marks the test as failed but lets it run on, because the ASSERT macros cannot
            // be used in a function that returns a value. The caller then gets an empty WavFile.
            ADD_FAILURE() << "not a " << format.getFormatName() << ": " << file.getFullPathName();
            return {};
        }

        WavFile wav { reader->sampleRate, reader->bitsPerSample, reader->usesFloatingPointData,
                      juce::AudioBuffer<float> ((int) reader->numChannels, (int) reader->lengthInSamples) };
        // Integer samples are scaled to floats here. A float holds 24 significant bits, so 16 and
        // 24-bit samples convert without loss, and tests may compare the results with == instead
        // of a tolerance.
        reader->read (&wav.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return wav;
    }

    WavFile readWav (const juce::File& file)
    {
        return readSoundFile (juce::WavAudioFormat(), file);
    }

    // The largest absolute sample value of one channel, so a negative peak counts like a positive
    // one.
    float peakOf (const juce::AudioBuffer<float>& audio, int channel)
    {
        return audio.getMagnitude (channel, 0, audio.getNumSamples());
    }

    // The same over all channels. A buffer without channels gives 0, so a file that could not be
    // read fails the checks that a render is louder than some level.
    float peakOf (const juce::AudioBuffer<float>& audio)
    {
        return audio.getMagnitude (0, audio.getNumSamples());
    }

    /** The level a voice gives a MIDI velocity: 0.02 to 0.06. */
    double voiceLevel (int velocity)
    {
        // Velocity 127 gives 0.06, 100 gives about 0.0515 and 32 about 0.0301. The slope does not
        // pass through 0, so a quarter of the velocity still gives half the level.
        return velocity / 127.0 * 0.04 + 0.02;
    }

    // With `space` at 0 the framework's reverb passes the dry signal at twice its level, and the
    // voice's clipper never exceeds 4/3: so one voice can reach at most this, times its level
    // (a hair more for single-precision rounding, as loud notes do reach the clipper's ceiling).
    constexpr double dryVoiceCeiling = 2.0 * 4.0 / 3.0 * (1.0 + 1.0e-6);

    //==============================================================================
    using NormalisedValues = std::vector<std::pair<std::string, double>>;

    /** The changes that set parameters, found by their titles, to normalised values. */
    std::vector<quarn::vst3host::ParameterChange> findChanges (const quarn::vst3host::PluginInstance& plugIn,
                                                               const NormalisedValues& normalisedByTitle)
    {
        // Titles are compared exactly, including upper and lower case: the callers pass "Spread"
        // but "master". The changes come out in the plug-in's parameter order, not the caller's,
        // all at sample offset 0.
        std::vector<quarn::vst3host::ParameterChange> changes;

        for (const auto& info : plugIn.getParameterInfos())
            for (const auto& [title, value] : normalisedByTitle)
                if (info.title == title)
                    changes.push_back ({ info.id, 0, value });

        // A title that matches no parameter would otherwise be dropped silently, and the test
        // would go on with the plug-in's default for it.
        EXPECT_EQ (changes.size(), normalisedByTitle.size());
        return changes;
    }

    /** What the bundle plays for notes and controllers at 120 beats per minute, driven here block
        by block as a host plays a project, without quarn-render.
    */
    juce::AudioBuffer<float> playThroughTheBundle (const std::vector<TestNote>& notes, const std::vector<TestController>& controllers,
                                                   const NormalisedValues& normalisedByTitle, int numSamples)
    {
        using quarn::vst3host::NoteEvent;
        // The rate at which the tool renders when no --sample-rate is given. The caller compares
        // positions in this output with the length of such a render, so the two must agree.
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;

        // The module is declared before the instance, and so outlives it: C++ destroys locals in
        // reverse order, and the instance's code lives in the library that the module holds.
        quarn::vst3host::Module module (QUARN_BUNDLE);
        quarn::vst3host::PluginInstance plugIn (module);
        const auto settings = findChanges (plugIn, normalisedByTitle);

        // Gives a beat's position within the block that starts at blockStart, or -1 when it falls
        // in another block, so each event is sent in exactly one block. Beat 4.5 is 2.25 s, or
        // sample 108000: the block starting at 107520 gets offset 480, the one before it 992,
        // which is out of range and becomes -1.
        const auto offsetIn = [] (int blockStart, double beat)
        {
            const auto position = juce::roundToInt (beat * 0.5 * sampleRate) - blockStart;
            return juce::isPositiveAndBelow (position, blockSize) ? position : -1;
        };

        juce::AudioBuffer<float> output (2, numSamples);
        std::vector<float> left (blockSize), right (blockSize);
        // The VST3 order matters: a processor is set up while inactive, then made active, then
        // told that processing starts. The end of this function undoes the last two steps in
        // reverse.
        plugIn.setupProcessing (sampleRate, blockSize);
        plugIn.setActive (true);
        plugIn.setProcessing (true);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            std::vector<NoteEvent> events;
            // The settings travel with the first block only, at offset 0, and the parameters keep
            // those values afterwards. Later blocks start from an empty list and carry just the
            // controllers.
            auto changes = start == 0 ? settings : std::vector<quarn::vst3host::ParameterChange>();

            for (const auto& note : notes)
            {
                // VST3 note velocities run from 0 to 1, so the MIDI value is divided by 127.
                // Channel 0 here is MIDI channel 1, which the files use.
                if (const auto offset = offsetIn (start, note.startBeat); offset >= 0)
                    events.push_back ({ NoteEvent::Type::noteOn, offset, 0, (Steinberg::int16) note.pitch, (float) note.velocity / 127.0f });

                if (const auto offset = offsetIn (start, note.endBeat); offset >= 0)
                    events.push_back ({ NoteEvent::Type::noteOff, offset, 0, (Steinberg::int16) note.pitch, 0.0f });
            }

            for (const auto& controller : controllers)
            {
                Steinberg::Vst::ParamID id = 0;

                // VST3 sends a plug-in no controller events. The host asks which parameter stands
                // for the controller on this bus and channel, then changes that parameter. A
                // controller without an assigned parameter is left out.
                if (const auto offset = offsetIn (start, controller.beat);
                    offset >= 0 && plugIn.getMidiMapping()->getMidiControllerAssignment (0, 0, (Steinberg::Vst::CtrlNumber) controller.number, id) == Steinberg::kResultTrue)
                    changes.push_back ({ id, offset, controller.value / 127.0 });
            }

            // Events were added note by note, each note's end right after its start, so those of a
            // chord are out of time order within a block. The stable sort leaves events at the
            // same sample in the order in which the notes were listed.
            std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.sampleOffset < b.sampleOffset; });
            plugIn.process (blockSize, events, changes, left.data(), right.data());

            // The plug-in is always given a full block. When numSamples is no multiple of 512, the
            // last block runs past the end and only its first part is copied, which keeps the copy
            // inside the output buffer.
            const auto kept = juce::jmin (blockSize, numSamples - start);
            output.copyFrom (0, start, left.data(), kept);
            output.copyFrom (1, start, right.data(), kept);
        }

        plugIn.setProcessing (false);
        plugIn.setActive (false);
        return output;
    }

    /** A saved component state with some parameters set, made by a host that sends the changes
        to the processor and asks for the state, as a DAW saving a project does.
    */
    std::vector<std::uint8_t> createState (const NormalisedValues& normalisedByTitle)
    {
        // As in playThroughTheBundle, the module must outlive the instance, so it is declared
        // first.
        quarn::vst3host::Module module (QUARN_BUNDLE);
        quarn::vst3host::PluginInstance plugIn (module);
        const auto changes = findChanges (plugIn, normalisedByTitle);

        std::vector<float> left (64), right (64);
        plugIn.setupProcessing (48000.0, 64);
        plugIn.setActive (true);
        plugIn.setProcessing (true);
        // One short block without notes is enough to deliver the changes, because parameter
        // changes reach a VST3 processor through its process call. With an empty list of changes,
        // the state that follows is that of the defaults.
        plugIn.process (64, {}, changes, left.data(), right.data());
        plugIn.setProcessing (false);
        plugIn.setActive (false);
        return plugIn.getState();
    }

    /** A processor state block as the plug-in writes one: magic number, length, XML, a zero byte. */
    juce::MemoryBlock stateBlockFor (const juce::String& document)
    {
        juce::MemoryOutputStream stream;
        // JUCE writes integers with the lowest byte first. The magic number fills bytes 0 to 3 and
        // the length bytes 4 to 7, so the XML starts at byte 8. The state test reads a saved state
        // back by the same offsets.
        stream.writeInt (0x21324356);
        // The length counts the UTF-8 bytes of the XML and leaves out the zero byte that ends the
        // block.
        stream.writeInt ((int) document.getNumBytesAsUTF8());
        stream << document;
        // Streaming a String writes its characters without a terminator, so the zero is added by
        // hand.
        stream.writeByte (0);
        return stream.getMemoryBlock();
    }

}

//==============================================================================
class RenderTool  : public ::testing::Test
{
protected:
    // createTempFile only picks an unused name, so the folder has to be made here. An ASSERT that
    // fails in SetUp stops the test before its body runs.
    void SetUp() override       { ASSERT_TRUE (directory.createDirectory()); }
    // Runs after a test that failed as well, and takes all the files the test made with it.
    void TearDown() override    { directory.deleteRecursively(); }

    juce::File file (const char* name) const    { return directory.getChildFile (name); }

    juce::String path (const char* name) const  { return file (name).getFullPathName(); }

    /** Renders one file with the given options and reads the WAV back. */
    WavFile renderToWav (const std::vector<TestNote>& notes, const juce::StringArray& options)
    {
        // Reuses the same two file names on each call, so a test may render several times but has
        // to keep the returned samples, not the files.
        writeMidiFile (file ("in.mid"), notes);
        // Without this, a render that failed would leave the file of an earlier call, and the test
        // would compare that one instead.
        file ("out.wav").deleteFile();

        // 32-bit floating point keeps the samples from being rounded to an integer step, which
        // matters to tests that compare levels within 1.0e-4.
        juce::StringArray arguments { path ("in.mid"), "-o", path ("out.wav"), "--bundle", QUARN_BUNDLE, "--bits", "32" };
        arguments.addArray (options);

        const auto result = render (arguments);
        // EXPECT and not ASSERT, since this function returns a value. After a failure readWav
        // finds no file, reports that too, and returns an empty WavFile.
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return readWav (file ("out.wav"));
    }

    // GoogleTest builds a new fixture object for each test, so each test gets a folder of its own
    // and tests can run side by side.
    const juce::File directory = juce::File::createTempFile ("quarn-render-test");
};

TEST_F (RenderTool, RendersToTheLastNoteOffPlusTheTail)
{
    // 120 beats per minute for two beats, then 60: the last note-off, at beat 3, is at 2 s.
    writeMidiFile (file ("in.mid"), { { 0.5, 1.5, 60, 100 }, { 1.0, 3.0, 67, 100 } }, { { 0.0, 120.0 }, { 2.0, 60.0 } });

    // No --bundle: the bundle built with the tool is the default.
    const auto result = render ({ path ("in.mid"), "-o", path ("out.wav"), "--sample-rate", "44100", "--bits", "32",
                                  "--set", "space=0", "--set", "release=0.25" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto wav = readWav (file ("out.wav"));
    EXPECT_EQ (wav.sampleRate, 44100.0);
    EXPECT_EQ (wav.bitsPerSample, 32u);
    EXPECT_TRUE (wav.isFloatingPoint);
    ASSERT_EQ (wav.audio.getNumChannels(), 2);

    // The tail the plug-in reports at space 0: the release, and a few samples for the envelope's
    // rounding.
    EXPECT_GE (wav.audio.getNumSamples(), 2 * 44100 + 11025);
    // That is 99225 to 99237 samples: 2 s up to the note-off is 88200, and the release of 0.25 s
    // is 11025. A render that used one tempo throughout would miss this range.
    EXPECT_LE (wav.audio.getNumSamples(), 2 * 44100 + 11025 + 12);

    // Nothing sounds before the first note-on at 0.25 s, and it sounds at once after it.
    const auto firstNote = 11025;
    // An exact 0 is expected, not just a low level: with no note sounding yet, the output has to
    // be true silence.
    EXPECT_EQ (wav.audio.getMagnitude (0, firstNote), 0.0f);
    // 441 samples are 10 ms at this rate, so a note that started noticeably late would fail here.
    EXPECT_GT (wav.audio.getMagnitude (firstNote, 441), 0.0f);

    // Both channels sound, and differently: the unison is spread across the stereo field.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_GT (peakOf (wav.audio, channel), 1.0e-3f) << "channel " << channel;

    // A copy of the render, from whose left channel the right one is then subtracted. Had both
    // channels been equal, the result would be 0 throughout.
    auto difference = wav.audio;
    difference.addFrom (0, 0, wav.audio, 1, 0, wav.audio.getNumSamples(), -1.0f);
    EXPECT_GT (peakOf (difference, 0), 1.0e-4f);

    // The two notes overlap from beat 1 to 1.5, so two voices can add up. The limit is 2 times
    // 2.667 times 0.0515, about 0.275.
    EXPECT_LE (peakOf (wav.audio), 2.0 * dryVoiceCeiling * voiceLevel (100));

    // The length is checked as the tool prints it, with two decimals: the few samples the envelope
    // may add are under 0.3 ms and do not show.
    EXPECT_TRUE (result.output.startsWith ("Wrote " + path ("out.wav") + ": 2.25 s in ")) << result.output;
    EXPECT_TRUE (result.output.contains ("left peak") && result.output.contains ("right peak")) << result.output;
}

// Nothing the bundle plays after the render's end rises above -120 dBFS, whether the tail
// outlasts the one the plug-in reports or a pedal holds the notes beyond their note-offs.
TEST_F (RenderTool, HoldsTheWholeTail)
{
    // Each case is played twice, once by the tool and once by playThroughTheBundle, and the
    // render's length is judged by what the second one plays after it.
    struct TailCase
    {
        const char* name;
        std::vector<TestNote> notes;
        std::vector<TestController> controllers;
        // The same settings in two forms, which have to agree: options with parameter ids for the
        // tool, and normalised values with parameter titles for the direct playback. A setting
        // changed in one list only would compare two different sounds.
        juce::StringArray options;
        NormalisedValues normalised;
    };

    // In the second case the note-off is at beat 0.5, or 0.25 s, and the pedal comes up at beat
    // 4.5, or 2.25 s. A render that counted its end from the note-off alone would stop while the
    // note still sounds.
    const TailCase cases[] =
    {
        { "a chord's reverb tail at space 1", { { 0.0, 1.0, 60, 100 }, { 0.0, 1.0, 64, 100 }, { 0.0, 1.0, 67, 100 } }, {},
          { "--set", "space=1", "--set", "release=0" }, { { "Space", 1.0 }, { "Release", 0.0 } } },
        { "a note held by the sustain pedal for 2 s after its note-off", { { 0.0, 0.5, 60, 100 } }, { { 0.0, 64, 127 }, { 4.5, 64, 0 } },
          { "--set", "space=0", "--set", "release=0" }, { { "Space", 0.0 }, { "Release", 0.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeMidiFile (file ("in.mid"), c.notes, { { 0.0, 120.0 } }, c.controllers);

        auto arguments = juce::StringArray { path ("in.mid"), "-o", path ("out.wav"), "--bundle", QUARN_BUNDLE, "--bits", "32" };
        arguments.addArray (c.options);
        const auto result = render (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto rendered = readWav (file ("out.wav")).audio.getNumSamples();
        // Two seconds at 48000 Hz, played on after the point where the render stopped.
        const auto afterwards = 2 * 48000;
        const auto played = playThroughTheBundle (c.notes, c.controllers, c.normalised, rendered + afterwards);

        // Checks the part that the render covers. If the direct playback were silent, because of a
        // wrong title for instance, the check below would pass without testing anything.
        EXPECT_GT (played.getMagnitude (0, rendered), 1.0e-3f) << "a silent render would prove nothing";
        // An amplitude of 1.0e-6 is -120 dBFS, as 20 times log10 of it is -120.
        EXPECT_LT (played.getMagnitude (rendered, afterwards), 1.0e-6f) << "sound after the render's end at " << rendered / 48000.0 << " s";
    }
}

TEST_F (RenderTool, PeakFollowsTheVelocityAndMaster)
{
    // With no detuning and no reverb, a voice's output is its level times a fixed waveform.
    const juce::StringArray plain { "--set", "spread=0", "--set", "space=0" };
    // Both notes have the same pitch and length, so only the level differs between the two
    // renders.
    const std::vector<TestNote> loud { { 0.0, 1.0, 69, 127 } }, soft { { 0.0, 1.0, 69, 32 } };

    const auto loudPeak = peakOf (renderToWav (loud, plain).audio);
    const auto softPeak = peakOf (renderToWav (soft, plain).audio);

    auto quieter = plain;
    quieter.addArray ({ "--set", "master=-10" });
    const auto quieterPeak = peakOf (renderToWav (loud, quieter).audio);

    ASSERT_GT (loudPeak, 1.0e-3f);
    // About 2.667 times 0.06, or 0.16.
    EXPECT_LE (loudPeak, dryVoiceCeiling * voiceLevel (127));
    // The levels are 0.0301 and 0.06, so the expected ratio is about 0.5013. Comparing a ratio
    // removes the waveform's own peak, which this test does not need to know.
    EXPECT_NEAR (softPeak / loudPeak, voiceLevel (32) / voiceLevel (127), 1.0e-4);

    // A master of -10 is a gain of 10^(-10 / 10).
    EXPECT_NEAR (quieterPeak / loudPeak, 0.1, 1.0e-4);
}

TEST_F (RenderTool, SameRenderWithSpreadZeroIsIdenticalBitForBit)
{
    // A chord with a fourth note entering over it, so that several voices sound together. The
    // order in which voices are added up would show in the last bits if it changed between runs.
    writeMidiFile (file ("in.mid"), { { 0.0, 2.0, 57, 90 }, { 0.0, 2.0, 60, 90 }, { 0.0, 2.0, 64, 90 }, { 1.0, 1.5, 76, 120 } });

    for (const auto* name : { "first", "second" })
    {
        // Each pass is a separate process writing to its own names, so nothing kept in memory can
        // carry over from the first to the second.
        const auto result = render ({ path ("in.mid"), "-o", path (name) + ".wav", "--png", path (name) + ".png",
                                      "--bundle", QUARN_BUNDLE, "--set", "spread=0" });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    ASSERT_GT (peakOf (readWav (file ("first.wav")).audio), 1.0e-3f) << "identical silence would prove nothing";

    juce::MemoryBlock first, second;
    ASSERT_TRUE (file ("first.wav").loadFileAsData (first) && file ("second.wav").loadFileAsData (second));
    // Compares the whole files, header included, so a header that changed from run to run would
    // fail as well.
    EXPECT_TRUE (first == second);
    EXPECT_TRUE (file ("first.png").hasIdenticalContentTo (file ("second.png")));
}

TEST_F (RenderTool, WritesEachBitDepth)
{
    writeMidiFile (file ("in.mid"), { { 0.0, 0.5, 64, 100 } });

    for (const auto* bits : { "16", "24", "32" })
    {
        SCOPED_TRACE (bits);
        const auto result = render ({ path ("in.mid"), "-o", path ("out.wav"), "--bundle", QUARN_BUNDLE, "--bits", bits,
                                      "--set", "release=0.1", "--set", "space=0", "--sample-rate", "32000" });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto wav = readWav (file ("out.wav"));
        // The depth is compared as text because the loop uses the same string as the option's
        // value.
        EXPECT_EQ (juce::String (wav.bitsPerSample), bits);
        // Only the 32-bit file is floating point; the other two hold integers.
        EXPECT_EQ (wav.isFloatingPoint, juce::String (bits) == "32");
        EXPECT_EQ (wav.sampleRate, 32000.0);

        // 0.25 s of note, then its release of 0.1 s: with no reverb, exact silence follows. The
        // tail the plug-in reports allows the envelope a few samples more for its rounding.
        EXPECT_GE (wav.audio.getNumSamples(), 8000 + 3200);
        // At 32000 Hz this allows 11200 to 11204 samples. A reverb tail kept in spite of space 0
        // would go past it.
        EXPECT_LE (wav.audio.getNumSamples(), 8000 + 3200 + 4);
    }
}

// The demo phrase at spread 0 (no random detuning) gives the WAV file that quarn-render wrote
// when it kept the whole render in memory, byte for byte, and that version's picture
// (tests/render/reference/demo-spread-0.png) within a small tolerance: the picture now comes from
// a summary gathered while rendering. The WAV file's SHA-256 is that version's but for the first
// 10 ms, where the reverb then glided from the framework's own settings to the current `space`'s.
// The reference's text, outside the plots, was drawn again once the text had its own typeface.
TEST_F (RenderTool, StreamedDemoMatchesTheRenderKeptInMemory)
{
    const auto result = render ({ QUARN_DEMO_MIDI, "-o", path ("demo.wav"), "--png", path ("demo.png"), "--bundle", QUARN_BUNDLE,
                                  "--set", "spread=0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // The hash covers every byte of the file, so any change in the sound, the default settings or
    // the header shows here, however small. It says that something differs, not where.
    EXPECT_EQ (juce::SHA256 (file ("demo.wav")).toHexString(), "c4881c4d06c6ecc2f5e0144360e1a9e2a1e93a2cae7677678fff70f6ebe4caa6");

    const auto reference = juce::ImageFileFormat::loadFrom (juce::File (QUARN_RENDER_REFERENCE_DIR).getChildFile ("demo-spread-0.png"));
    const auto picture = juce::ImageFileFormat::loadFrom (file ("demo.png"));
    // loadFrom gives an invalid image when a file is missing or cannot be decoded. The sizes are
    // compared next, since the loops below read both pictures at the same coordinates.
    ASSERT_TRUE (reference.isValid() && picture.isValid());
    ASSERT_EQ (picture.getBounds(), reference.getBounds());

    // At this length a waveform column reads whole buckets of 16 samples, so the edge of a
    // waveform can move by a pixel; a spectrogram column reads the frame centred nearest its
    // centre, at most 128 samples away, so its colours can shift a little. The text around the
    // plots is drawn in the embedded typeface, whatever fonts the machine has: the same pixels.
    const juce::Rectangle<int> plots (72, 40, 1108, 680);
    const auto spectrogramTop = 342;
    // Each area has its own measure: the spectrogram's is the largest colour difference, as many
    // of its pixels may shift slightly, while the waveforms and text count the pixels that differ
    // at all.
    auto largestSpectrogramDifference = 0, waveformPixelsDiffering = 0, textPixelsDiffering = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
    {
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto a = picture.getPixelAt (x, y), b = reference.getPixelAt (x, y);
            // The largest difference among red, green and blue, from 0 to 255. Adding them up
            // instead would make the limit of 16 below stricter.
            const auto difference = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                                std::abs (a.getBlue() - b.getBlue()) });

            if (! plots.contains (x, y))
                textPixelsDiffering += difference > 0 ? 1 : 0;
            else if (y >= spectrogramTop)
                largestSpectrogramDifference = std::max (largestSpectrogramDifference, difference);
            else if (difference > 0)
                ++waveformPixelsDiffering;
        }
    }

    EXPECT_EQ (textPixelsDiffering, 0);
    EXPECT_LE (largestSpectrogramDifference, 16);
    // About 0.2 % of the 288080 pixels, which leaves room for edges that move by a pixel but not
    // for a waveform of another shape.
    EXPECT_LE (waveformPixelsDiffering, 600) << "of the 1108 x 260 pixels of the waveforms";
}

TEST_F (RenderTool, FlacHoldsTheSamplesOfTheWavAtTheSameBitDepth)
{
    writeMidiFile (file ("in.mid"), { { 0.0, 1.0, 57, 100 }, { 0.5, 1.5, 64, 90 } });

    for (const auto* bits : { "16", "24" })
    {
        SCOPED_TRACE (bits);

        for (const auto* name : { "out.wav", "out.flac" })
        {
            // The output's extension selects the format; the other arguments are the same. Spread
            // 0 is needed because the two files come from separate renders, which random detuning
            // would make different.
            const auto result = render ({ path ("in.mid"), "-o", path (name), "--bundle", QUARN_BUNDLE, "--bits", bits, "--set", "spread=0" });
            ASSERT_EQ (result.exitCode, 0) << result.output;
        }

        const auto wav = readWav (file ("out.wav"));
        const auto flac = readSoundFile (juce::FlacAudioFormat(), file ("out.flac"));
        EXPECT_EQ (flac.sampleRate, 48000.0);
        EXPECT_EQ (juce::String (flac.bitsPerSample), bits);
        ASSERT_EQ (flac.audio.getNumChannels(), 2);
        ASSERT_EQ (flac.audio.getNumSamples(), wav.audio.getNumSamples());
        ASSERT_GT (peakOf (wav.audio), 1.0e-3f) << "identical silence would prove nothing";

        // Counted and checked once after the loops, so a mismatch gives a single failure with a
        // number instead of one for each sample.
        auto samplesDiffering = 0;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < wav.audio.getNumSamples(); ++i)
                samplesDiffering += wav.audio.getSample (channel, i) != flac.audio.getSample (channel, i) ? 1 : 0;

        EXPECT_EQ (samplesDiffering, 0);
        // FLAC compresses, so a file as large as the WAV would mean that the samples had been
        // stored as they are.
        EXPECT_LT (file ("out.flac").getSize(), file ("out.wav").getSize());
    }
}

// The refusal comes before rendering, from the longest the render could be: its last note-off
// (0.5 s) and the longest tail (60 s), in frames of two 24-bit samples. The limit is lowered
// for the test; a real WAV file holds up to 4 GB.
TEST_F (RenderTool, WavFileThatCouldOutgrowItsLimitIsRefused)
{
    writeMidiFile (file ("in.mid"), { { 0.0, 1.0, 64, 100 } });
    // 0.5 s is 24000 frames and 60 s is 2880000. Six bytes for each frame, two channels of three
    // bytes, make 17424000 bytes, which the tool prints as 17.42 MB.
    constexpr juce::int64 largestData = (24000 + 60 * 48000) * 6;

    const auto renderWithLimit = [&] (juce::int64 limit, const char* name)
    {
        // env sets the variable for this one process, leaving the test program and the other
        // renders with the usual limit. It has to be the first item of the command, so runTool is
        // called directly and not through render.
        return runTool ({ "/usr/bin/env", "QUARN_RENDER_TEST_WAV_LIMIT=" + juce::String (limit), QUARN_RENDER,
                      path ("in.mid"), "-o", path (name), "--bundle", QUARN_BUNDLE });
    };

    // One byte too little. The message below shows 17.42 MB twice, because a difference of one
    // byte disappears in the rounding.
    const auto refused = renderWithLimit (largestData - 1, "out.wav");
    EXPECT_EQ (refused.exitCode, 6) << refused.output;
    EXPECT_TRUE (refused.output.contains ("out.wav: a WAV file holds at most 17.42 MB of samples, and this render could need 17.42 MB"
                                          " (up to 0:01:00.5 at 48000 Hz, 24 bits); write FLAC instead")) << refused.output;
    // Only the input is left: neither the output nor a temporary file was written before the
    // refusal.
    EXPECT_EQ (listFiles (directory), juce::StringArray ({ "in.mid" }));

    // A limit equal to the largest possible size is accepted, so together with the case above this
    // pins the comparison to the exact byte.
    const auto fits = renderWithLimit (largestData, "out.wav");
    EXPECT_EQ (fits.exitCode, 0) << fits.output;
    EXPECT_GT (peakOf (readWav (file ("out.wav")).audio), 1.0e-3f);

    // The limit that refused the WAV file does not apply to FLAC, which the message recommends
    // instead.
    const auto flac = renderWithLimit (largestData - 1, "out.flac");
    EXPECT_EQ (flac.exitCode, 0) << flac.output;
}

TEST_F (RenderTool, DrawsWaveformsAndSpectrogram)
{
    // One second of silence, then A3 as sines only, each oscillator detuned by at most a tenth
    // of 220 Hz, and no reverb.
    writeMidiFile (file ("in.mid"), { { 2.0, 4.0, 57, 120 } });
    const auto result = render ({ path ("in.mid"), "-o", path ("out.wav"), "--png", path ("out.png"), "--bundle", QUARN_BUNDLE,
                                  "--set", "tone=0", "--set", "space=0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains (path ("out.png"))) << result.output;

    const auto picture = juce::ImageFileFormat::loadFrom (file ("out.png"));
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getWidth(), 1200);
    ASSERT_EQ (picture.getHeight(), 760);

    // The picture's layout: plots from x 72 to 1180; the left waveform from y 40 to 170;
    // the spectrogram from y 342 to 720, 20 Hz at its foot to 20 kHz at its top.
    const auto duration = readWav (file ("out.wav")).audio.getNumSamples() / 48000.0;
    // Turns a time into a pixel column: 0 s is x 72, and the end of the render is x 1180, just
    // past the last column.
    const auto columnAt = [&] (double seconds) { return 72 + (int) (1108 * seconds / duration); };
    const auto spectrogramTop = 342, spectrogramHeight = 378;

    // Pixels of the left panel, above its centre line, in the left waveform's colour.
    const auto countInked = [&] (double fromSeconds, double toSeconds)
    {
        auto inked = 0;

        // The panel's centre line is at y 105. Rows 45 to 99 stay clear of it and of the panel's
        // upper edge, so only a waveform of some height is counted; one drawn for silence would
        // lie on the centre line.
        for (int x = columnAt (fromSeconds); x < columnAt (toSeconds); ++x)
            for (int y = 45; y < 100; ++y)
                inked += picture.getPixelAt (x, y) == juce::Colour (0xffff7b47) ? 1 : 0;

        return inked;
    };

    // Both ranges keep 50 ms away from the note's start at 1 s, so a column on the boundary cannot
    // decide the result.
    EXPECT_EQ (countInked (0.0, 0.95), 0);
    EXPECT_GT (countInked (1.05, 2.0), 1000);

    // The brightest row of the spectrogram during the note is in the band of the oscillators.
    const auto brightness = [&] (int x, int y)
    {
        const auto colour = picture.getPixelAt (x, y);
        // A sum of the three colour parts, which serves as a measure of level as long as louder
        // parts are drawn in brighter colours.
        return colour.getRed() + colour.getGreen() + colour.getBlue();
    };

    // The search starts at the top row and moves only to a strictly brighter one, so among equally
    // bright rows the highest frequency wins.
    auto brightestRow = spectrogramTop;

    for (int y = spectrogramTop; y < spectrogramTop + spectrogramHeight; ++y)
        if (brightness (columnAt (1.6), y) > brightness (columnAt (1.6), brightestRow))
            brightestRow = y;

    // The rows are spaced evenly in the logarithm of frequency, over a factor of 1000 in 378 rows,
    // or about 1.8 % for each row. The 0.5 takes the middle of the row. For 220 Hz the nearest is
    // row 588, whose middle is at about 221 Hz.
    const auto frequency = 20000.0 * std::pow (20.0 / 20000.0, (brightestRow - spectrogramTop + 0.5) / spectrogramHeight);
    // From 187 to 253 Hz. The oscillators themselves may lie a tenth away, and the rest is for the
    // resolution of the spectrogram.
    EXPECT_NEAR (frequency, 220.0, 220.0 * 0.15);
    // The same row at 0.6 s, before the note, has to be darker. Otherwise the row found could be a
    // line that runs through the whole picture.
    EXPECT_LT (brightness (columnAt (0.6), brightestRow), brightness (columnAt (1.6), brightestRow));
}

TEST_F (RenderTool, ShowsProgressOnlyOnATerminal)
{
    writeMidiFile (file ("in.mid"), { { 0.0, 0.5, 64, 100 } });
    const juce::StringArray arguments { QUARN_RENDER, path ("in.mid"), "-o", path ("out.wav"), "--bundle", QUARN_BUNDLE };

    const auto piped = runTool (arguments);
    ASSERT_EQ (piped.exitCode, 0) << piped.output;
    // A progress display rewrites its line with carriage returns, which would clutter a log or a
    // pipe.
    EXPECT_FALSE (piped.output.containsChar ('\r')) << piped.output;
    // trimEnd removes the final line break first. Exactly one line is expected, the summary of
    // what was written.
    EXPECT_EQ (juce::StringArray::fromLines (piped.output.trimEnd()).size(), 1) << piped.output;

    // Only the terminal half is skipped. The checks of the piped run above have been made by then.
    if (! juce::File ("/usr/bin/script").existsAsFile())
        GTEST_SKIP() << "script(1) is needed to run the tool on a terminal";

    juce::StringArray quoted;

    // script takes the command as one string that a shell splits again. The quotes keep each
    // argument whole, even if the path to the build or the temporary folder contains a space.
    for (const auto& argument : arguments)
        quoted.add (argument.quoted ('\''));

    // script runs the command on a pseudo-terminal. Its options keep its own messages out of the
    // output (q), return the command's exit code (e) and give the command (c); the recording it
    // makes goes to /dev/null.
    const auto onTerminal = runTool ({ "/usr/bin/script", "-qec", quoted.joinIntoString (" "), "/dev/null" });
    ASSERT_EQ (onTerminal.exitCode, 0) << onTerminal.output;
    EXPECT_TRUE (onTerminal.output.contains ("%") && onTerminal.output.contains ("x real time")) << onTerminal.output;
    EXPECT_TRUE (onTerminal.output.contains ("Wrote ")) << onTerminal.output;
}

TEST_F (RenderTool, StateFileIsLoadedAndSetOverridesIt)
{
    // Spread is 0 in all the renders of this test, from the state or from an option, as random
    // detuning would make even equal settings differ.
    const std::vector<TestNote> notes { { 0.0, 1.0, 60, 110 }, { 0.5, 1.0, 67, 110 } };

    // Normalised 0 is the bottom of each range: spread 0 and master -12.
    const auto state = createState ({ { "Spread", 0.0 }, { "master", 0.0 } });
    ASSERT_TRUE (file ("saved.state").replaceWithData (state.data(), state.size()));

    // The first two should be equal, value by value. The third takes spread from the state and
    // master from the option, and matches the fourth because 0 is the default of master.
    const auto fromState = renderToWav (notes, { "--state", path ("saved.state") });
    const auto fromSettings = renderToWav (notes, { "--set", "spread=0", "--set", "master=-12" });
    const auto overridden = renderToWav (notes, { "--state", path ("saved.state"), "--set", "master=0" });
    const auto spreadOnly = renderToWav (notes, { "--set", "spread=0" });

    ASSERT_GT (peakOf (spreadOnly.audio), 1.0e-3f);

    // Equal length and equal samples in both channels. The length is checked first, so the loops
    // cannot read past the end of the shorter render.
    const auto sameSamples = [] (const WavFile& a, const WavFile& b)
    {
        if (a.audio.getNumSamples() != b.audio.getNumSamples())
            return false;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < a.audio.getNumSamples(); ++i)
                if (a.audio.getSample (channel, i) != b.audio.getSample (channel, i))
                    return false;

        return true;
    };

    EXPECT_TRUE (sameSamples (fromState, fromSettings));
    EXPECT_TRUE (sameSamples (overridden, spreadOnly));
    // Shows that the state does change the sound. Without it, a tool that ignored both the state
    // and the settings could pass the two checks above.
    EXPECT_FALSE (sameSamples (fromState, spreadOnly));

    // A state the plug-in takes but reads back otherwise: its unison brought into range, the
    // eight parameters it leaves out added.
    const auto block = stateBlockFor (R"(<?xml version="1.0" encoding="UTF-8"?> <state><PARAM id="unison" value="100"/></state>)");
    ASSERT_TRUE (file ("partial.state").replaceWithData (block.getData(), block.getSize()));

    const auto fromPartialState = renderToWav (notes, { "--state", path ("partial.state"), "--set", "spread=0" });
    // unison goes up to 64, so the 100 in the state should sound the same as 64.
    const auto widest = renderToWav (notes, { "--set", "unison=64", "--set", "spread=0" });
    EXPECT_TRUE (sameSamples (fromPartialState, widest));
    // Rules out that the state was ignored, which would leave unison at its default.
    EXPECT_FALSE (sameSamples (fromPartialState, spreadOnly));

    // A saved state of the defaults changes nothing, and is taken all the same.
    const auto defaults = createState ({});
    ASSERT_TRUE (file ("defaults.state").replaceWithData (defaults.data(), defaults.size()));
    EXPECT_TRUE (sameSamples (renderToWav (notes, { "--state", path ("defaults.state"), "--set", "spread=0" }), spreadOnly));

    // And so is the same state written in another form, pretty-printed, which sets every value
    // the plug-in already has.
    const auto savedLength = (int) juce::ByteOrder::littleEndianInt (defaults.data() + 4);
    const juce::String savedDocument = juce::String::fromUTF8 (reinterpret_cast<const char*> (defaults.data()) + 8, savedLength);
    const auto parsed = juce::parseXML (savedDocument);
    ASSERT_NE (parsed, nullptr);
    const auto prettyPrinted = parsed->toString();
    // If both texts were the same, the render below would only repeat the one before it.
    ASSERT_NE (prettyPrinted, savedDocument);

    const auto prettyBlock = stateBlockFor (prettyPrinted);
    ASSERT_TRUE (file ("pretty.state").replaceWithData (prettyBlock.getData(), prettyBlock.getSize()));
    EXPECT_TRUE (sameSamples (renderToWav (notes, { "--state", path ("pretty.state"), "--set", "spread=0" }), spreadOnly));
}

TEST (ToolRun, ReportsACommandEndedByASignal)
{
    // In the shell, $$ is its own process id, so the shell ends itself by the signal. The expected
    // code follows the shells' custom of 128 plus the signal's number, which keeps a crash apart
    // from the tool's own exit codes of 2 to 6.
    const auto result = runTool ({ "/bin/sh", "-c", "kill -SEGV $$" });
    EXPECT_EQ (result.exitCode, 128 + SIGSEGV) << result.output;
    // An ordinary exit code has to come through unchanged.
    EXPECT_EQ (runTool ({ "/bin/sh", "-c", "exit 3" }).exitCode, 3);
}

TEST_F (RenderTool, FailedRenderLeavesAnExistingOutputAlone)
{
    ASSERT_TRUE (file ("out.wav").replaceWithText ("the previous render"));
    writeMidiFile (file ("in.mid"), { { 0.0, 0.5, 64, 100 } });

    // The options are well formed, but 7 is outside the range of space, so the tool has to give up
    // after it has read its command line.
    const auto result = render ({ path ("in.mid"), "-o", path ("out.wav"), "--bundle", QUARN_BUNDLE, "--set", "space=7" });

    EXPECT_EQ (result.exitCode, 4) << result.output;
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "the previous render");
    // The list of files also shows that no half-written or temporary file was left next to the old
    // output.
    EXPECT_EQ (listFiles (directory), juce::StringArray ({ "in.mid", "out.wav" }));
}

//==============================================================================
class RenderToolBadInput  : public RenderTool,
                            public ::testing::WithParamInterface<BadToolInput>
{
};

namespace
{
    // One note of a quarter of a second. The cases that use it are to fail for another reason, so
    // the file itself has to be playable.
    juce::File goodMidi (const juce::File& folder)
    {
        return writeMidiFile (folder.getChildFile ("in.mid"), { { 0.0, 0.5, 64, 100 } });
    }

    /** A good render's arguments, with the given ones added. */
    juce::StringArray goodArguments (const juce::File& folder, const juce::StringArray& extra = {})
    {
        // The order is relied on below: item 2 is the output path and item 4 the bundle path, and
        // many cases replace one of them by index. Extra arguments go at the end so that these
        // positions stay the same.
        juce::StringArray arguments { goodMidi (folder).getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName(),
                                      "--bundle", QUARN_BUNDLE };
        arguments.addArray (extra);
        return arguments;
    }

    // The arguments for a MIDI file of the case's own, in the same order as in goodArguments but
    // without writing the good file.
    juce::StringArray withMidi (const juce::File& midi, const juce::File& folder)
    {
        return { midi.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName(), "--bundle", QUARN_BUNDLE };
    }

    // Writes the bytes and returns the file, so that a case can make its input and name it in one
    // expression.
    juce::File withContent (const juce::File& file, const juce::MemoryBlock& content)
    {
        file.replaceWithData (content.getData(), content.getSize());
        return file;
    }

    // Each case has a name, a function that prepares the test's folder and returns the arguments,
    // the exit code and a part of the message. The functions run when the test does, not when the
    // table is built. The codes go by the kind of trouble: 2 for the command line, 3 for the MIDI
    // file, 4 for parameters and state, 5 for the plug-in and 6 for the outputs.
    const BadToolInput badInputs[] =
    {
        // The command line.
        { "NoArguments", [] (const juce::File&) { return juce::StringArray(); }, 2, "No MIDI file given" },
        { "NoOutput", [] (const juce::File& f) { return juce::StringArray { goodMidi (f).getFullPathName() }; }, 2, "No output file given" },
        { "UnknownOption", [] (const juce::File& f) { return goodArguments (f, { "--loud" }); }, 2, "Unknown option --loud" },
        { "OptionWithoutValue", [] (const juce::File& f) { return goodArguments (f, { "--png" }); }, 2, "--png needs a value" },
        { "SampleRateTooLow", [] (const juce::File& f) { return goodArguments (f, { "--sample-rate", "100" }); }, 2, "--sample-rate must be" },
        { "SampleRateNotANumber", [] (const juce::File& f) { return goodArguments (f, { "--sample-rate=fast" }); }, 2, "--sample-rate must be" },
        { "BlockSizeZero", [] (const juce::File& f) { return goodArguments (f, { "--block-size", "0" }); }, 2, "--block-size must be" },
        { "BitDepthUnsupported", [] (const juce::File& f) { return goodArguments (f, { "--bits", "20" }); }, 2, "--bits must be 16, 24 or 32, not \"20\"" },
        { "FlacWithFloatingPoint", [] (const juce::File& f)
          {
              auto arguments = goodArguments (f, { "--bits", "32" });
              // Item 2 is the output path; its extension asks for FLAC, while --bits 32 was added
              // at the end.
              arguments.set (2, f.getChildFile ("out.flac").getFullPathName());
              return arguments;
          }, 2, "FLAC holds 16 or 24-bit samples, not the 32-bit floating point of --bits 32" },
        { "MaxSecondsZero", [] (const juce::File& f) { return goodArguments (f, { "--max-seconds", "0" }); }, 2,
          "--max-seconds must be a number of seconds above 0, up to 10000000, not \"0\"" },
        { "SettingWithoutValue", [] (const juce::File& f) { return goodArguments (f, { "--set", "space" }); }, 2, "--set needs ID=VALUE" },
        { "SettingNotANumber", [] (const juce::File& f) { return goodArguments (f, { "--set", "space=lots" }); }, 2, "--set space needs a number, not \"lots\"" },

        // The MIDI file.
        { "MidiFileMissing", [] (const juce::File& f) { return withMidi (f.getChildFile ("none.mid"), f); }, 3, "none.mid does not exist" },
        { "MidiFileIsAFolder", [] (const juce::File& f)
          {
              f.getChildFile ("songs").createDirectory();
              return withMidi (f.getChildFile ("songs"), f);
          }, 3, "songs is a folder" },
        { "NotAMidiFile", [] (const juce::File& f)
          {
              f.getChildFile ("notes.txt").replaceWithText ("C E G, then A minor");
              return withMidi (f.getChildFile ("notes.txt"), f);
          }, 3, "notes.txt is not a Standard MIDI File" },
        { "MidiFileCutShort", [] (const juce::File& f)
          {
              // A valid file loses its last 9 bytes, so its track is shorter than the length given
              // in the track's header.
              const auto whole = createMidiData ({ { 0.0, 1.0, 60, 100 }, { 1.0, 2.0, 62, 100 } });
              return withMidi (withContent (f.getChildFile ("cut.mid"), juce::MemoryBlock (whole.getData(), whole.getSize() - 9)), f);
          }, 3, "cut.mid is not a Standard MIDI File" },
        { "MidiFileWithoutNotes", [] (const juce::File& f)
          {
              return withMidi (withContent (f.getChildFile ("empty.mid"), createMidiData ({})), f);
          }, 3, "empty.mid contains no notes" },
        { "MidiFileWithZeroFrameRate", [] (const juce::File& f)
          {
              // Timed in frames of 25 per second, with 0 ticks per frame: no tick has a length.
              auto data = createMidiData ({ { 0.0, 1.0, 60, 100 } });
              // Bytes 12 and 13 of a MIDI file say how time is counted. A first byte with its top
              // bit set is a negative frame rate, 0xe7 being -25, and the second is the number of
              // ticks in a frame.
              static_cast<juce::uint8*> (data.getData())[12] = 0xe7;
              static_cast<juce::uint8*> (data.getData())[13] = 0;
              return withMidi (withContent (f.getChildFile ("frames.mid"), data), f);
          }, 3, "frames.mid has an event at a time that cannot be played" },
        { "MidiFileLongerThanTheDefaultLimit", [] (const juce::File& f)
          {
              // One note held for 36000 beats at 120 beats per minute.
              return withMidi (writeMidiFile (f.getChildFile ("long.mid"), { { 0.0, 36000.0, 60, 100 } }), f);
          }, 3, "long.mid plays for 5:00:00 to its last note-off, longer than the 14400 s (4:00:00) that --max-seconds allows;"
                " give a larger --max-seconds to render it" },
        { "MidiFileLongerThanTheGivenLimit", [] (const juce::File& f)
          {
              // One beat at 120 beats per minute is 0.5 s, just above the limit of 0.4 s given
              // here.
              auto arguments = withMidi (writeMidiFile (f.getChildFile ("in.mid"), { { 0.0, 1.0, 60, 100 } }), f);
              arguments.addArray ({ "--max-seconds", "0.4" });
              return arguments;
          }, 3, "in.mid plays for 0:00:00.5 to its last note-off, longer than the 0.4 s (0:00:00.4) that --max-seconds allows" },

        // Parameters and state.
        { "UnknownParameter", [] (const juce::File& f) { return goodArguments (f, { "--set", "loudness=1" }); }, 4,
          "Unknown parameter \"loudness\"; the parameters are spread, shape, space, dirt, attack, release, tone, unison, master" },
        { "ParameterIdsAreLowerCase", [] (const juce::File& f) { return goodArguments (f, { "--set", "Space=0.5" }); }, 4, "Unknown parameter \"Space\"" },
        { "ValueAboveRange", [] (const juce::File& f) { return goodArguments (f, { "--set", "space=1.5" }); }, 4,
          "Value 1.5 for space is out of range: space goes from 0.00 to 1.00" },
        { "ValueBelowRange", [] (const juce::File& f) { return goodArguments (f, { "--set", "unison=3" }); }, 4, "unison goes from 4 to 64" },
        { "MasterBelowRange", [] (const juce::File& f) { return goodArguments (f, { "--set", "master=-12.5" }); }, 4, "master goes from -12.00 to 3.00" },
        { "StateFileMissing", [] (const juce::File& f)
          {
              return goodArguments (f, { "--state", f.getChildFile ("none.state").getFullPathName() });
          }, 4, "none.state does not exist" },
        { "StateFileEmpty", [] (const juce::File& f)
          {
              // Creates the file with no bytes in it.
              f.getChildFile ("empty.state").create();
              return goodArguments (f, { "--state", f.getChildFile ("empty.state").getFullPathName() });
          }, 4, "empty.state is empty" },
        { "StateFileIsText", [] (const juce::File& f)
          {
              f.getChildFile ("settings.txt").replaceWithText ("space=0.8\nunison=64\n");
              return goodArguments (f, { "--state", f.getChildFile ("settings.txt").getFullPathName() });
          }, 4, "settings.txt is not a saved Quarn state: the plug-in did not take it" },
        { "StateFileOfAnotherPlugIn", [] (const juce::File& f)
          {
              // The block has the right magic number and length, and its XML is well formed. Only
              // the name of the root element, PARAMETERS where the plug-in's own is state, tells
              // it apart.
              const auto block = stateBlockFor (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="space" value="0.8"/></PARAMETERS>)");
              return goodArguments (f, { "--state", withContent (f.getChildFile ("other.state"), block).getFullPathName() });
          }, 4, "other.state is not a saved Quarn state" },
        { "StateFileClaimingMoreThanItHolds", [] (const juce::File& f)
          {
              // The framework's closing section, claiming a million bytes of private data.
              juce::MemoryOutputStream stream;
              stream << "a state";
              stream.writeInt64 (0);
              stream.writeInt64 (1000000);
              // The marker comes last, with the section's length in the 8 bytes before it. The
              // whole file has 38 bytes, far fewer than the million claimed.
              stream << "JUCEPrivateData";
              return goodArguments (f, { "--state", withContent (f.getChildFile ("lying.state"), stream.getMemoryBlock()).getFullPathName() });
          }, 4, "lying.state is not a saved Quarn state: its JUCEPrivateData section claims more bytes than the file holds" },

        // The plug-in.
        { "BundleMissing", [] (const juce::File& f)
          {
              auto arguments = goodArguments (f);
              arguments.set (4, f.getChildFile ("Nothing.vst3").getFullPathName());
              return arguments;
          }, 5, "Cannot load the plug-in" },
        { "BundleNotAPlugIn", [] (const juce::File& f)
          {
              // The folders and the name follow the layout of a VST3 bundle on Linux, so the tool
              // finds a module file and fails on its content, not on a missing path.
              const auto binary = f.getChildFile ("Fake.vst3/Contents/x86_64-linux/Fake.so");
              // create makes the missing folders above the file too, which have to exist before
              // the text can be written.
              binary.create();
              binary.replaceWithText ("not a shared library");
              auto arguments = goodArguments (f);
              arguments.set (4, f.getChildFile ("Fake.vst3").getFullPathName());
              return arguments;
          }, 5, "Cannot load the plug-in" },
        { "BundleOfALibraryThatIsNoVst3Module", [] (const juce::File& f)
          {
              juce::File (QUARN_NOT_A_PLUGIN_PATH).copyFileTo (f.getChildFile ("Other.vst3/Contents/x86_64-linux/Other.so"));
              auto arguments = goodArguments (f);
              arguments.set (4, f.getChildFile ("Other.vst3").getFullPathName());
              return arguments;
          }, 5, "Cannot load the plug-in" },
        { "BundleOfAnotherVersion", [] (const juce::File& f)
          {
              // The built bundle with its version text, "0.2.0" for example, made "9.9.9".
              const auto bundle = f.getChildFile ("Quarn.vst3");
              // The whole bundle is copied first, so the module that the other tests use stays as
              // it was built.
              juce::File (QUARN_BUNDLE).copyDirectoryTo (bundle);
              const auto binary = bundle.getChildFile ("Contents/x86_64-linux/Quarn.so");
              juce::MemoryBlock bytes;
              binary.loadFileAsData (bytes);

              // The zero bytes on both sides make the search match the version only as a complete
              // C string, not as part of a longer text. The first one is built by its length,
              // because a literal "\0" would count as an empty string.
              const std::string version = std::string (1, '\0') + QUARN_VERSION + '\0';
              auto other = version;
              // Only the digits change, each to one other digit, so the text keeps its length and
              // nothing else in the library moves.
              std::replace_if (other.begin(), other.end(), [] (char c) { return std::isdigit ((unsigned char) c) != 0; }, '9');

              std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
              auto replaced = 0;

              // Replaces each occurrence. The search goes on one character after the last match,
              // so the loop also ends if the version consisted of nines already.
              for (auto at = text.find (version); at != std::string::npos; at = text.find (version, at + 1), ++replaced)
                  text.replace (at, version.size(), other);

              // If the text were not found, the copy would be an unchanged bundle, and the failure
              // to refuse it would be hard to explain.
              EXPECT_GT (replaced, 0) << "no version text found in the module";
              binary.replaceWithData (text.data(), text.size());

              auto arguments = goodArguments (f);
              arguments.set (4, bundle.getFullPathName());
              return arguments;
          }, 5, " is Quarn 9.9.9, but this quarn-render plays Quarn " },

        // The outputs.
        { "OutputFolderMissing", [] (const juce::File& f)
          {
              auto arguments = goodArguments (f);
              // The folder in this path is never created, and the tool is expected to report that
              // and not create it.
              arguments.set (2, f.getChildFile ("missing/out.wav").getFullPathName());
              return arguments;
          }, 6, "missing/out.wav: No such file or directory" },
        { "OutputIsAFolder", [] (const juce::File& f)
          {
              f.getChildFile ("renders").createDirectory();
              auto arguments = goodArguments (f);
              arguments.set (2, f.getChildFile ("renders").getFullPathName());
              return arguments;
          }, 6, "renders: it is a folder" },
        { "PictureFolderMissing", [] (const juce::File& f)
          {
              return goodArguments (f, { "--png", f.getChildFile ("missing/out.png").getFullPathName() });
          }, 6, "missing/out.png: No such file or directory" },
        { "PictureSameAsOutput", [] (const juce::File& f)
          {
              // The picture is given the path that goodArguments already uses for the sound. This
              // counts as a mistake on the command line, hence the exit code 2 and not 6.
              return goodArguments (f, { "--png", f.getChildFile ("out.wav").getFullPathName() });
          }, 2, "cannot be the same file" },
    };
}

TEST_P (RenderToolBadInput, FailsWithItsMessageAndWritesNothing)
{
    // Takes the case, the test's folder and a way to run the tool. The lambda gives it render,
    // which puts the tool's path in front of the case's arguments.
    expectRefusedLeavingNothing (GetParam(), directory, [] (const auto& arguments) { return render (arguments); });
}

// The case's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P (Cases, RenderToolBadInput, ::testing::ValuesIn (badInputs),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (RenderTool, UnreadableMidiFileFails)
{
    // File permissions do not hold root back, so the file would be read and the render would
    // succeed.
    if (geteuid() == 0)
        GTEST_SKIP() << "root can read any file";

    writeMidiFile (file ("locked.mid"), { { 0.0, 0.5, 64, 100 } });
    // Takes all permissions from the file. TearDown can still delete it, since on Unix that
    // depends on the folder's permissions and not on the file's.
    ASSERT_EQ (chmod (path ("locked.mid").toRawUTF8(), 0), 0);

    const auto result = render ({ path ("locked.mid"), "-o", path ("out.wav"), "--bundle", QUARN_BUNDLE });
    EXPECT_EQ (result.exitCode, 3) << result.output;
    EXPECT_TRUE (result.output.contains ("locked.mid cannot be read")) << result.output;
    // The output must not exist at all, not even as an empty file.
    EXPECT_FALSE (file ("out.wav").exists());
}
