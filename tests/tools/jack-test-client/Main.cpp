/*
    quarn-jack-test-client: plays MIDI into a JACK client's MIDI input with sample-exact offsets
    and records its two outputs, then compares the recording with a WAV file sample for sample.

    quarn-jack-test-client --target CLIENT --expect EXPECTED.wav [--midi FILE.mid] [--offset FRAMES]
                           [--event FRAME:HEX ...] [--compare-from FRAMES] [--write RECORDING.wav]

    Two clients of its own, one that sends (`<name>-send:midi_out`) and one that records
    (`<name>-record:in_left`, `in_right`), so that the server runs them before and after the target
    in every cycle. The events are timed from the cycle in which the sending starts (frame 0 there):
    the MIDI file's notes and controllers as quarn-render schedules them, moved on by --offset, and
    --event messages (such as 0:c005, program 5 at frame 0), which go first at a frame they share.
    The recording starts in that same cycle and is --compare-from + the expected file's length long;
    its frames from --compare-from on must equal the expected file's frames, bit for bit.

    Exit codes: 0 identical, 1 different, 2 usage, 3 JACK or file problem.
*/

#include <MidiSchedule.h>
#include <RenderError.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    struct TimedEvent
    {
        std::int64_t frame;
        std::vector<std::uint8_t> bytes;
    };

    struct Session
    {
        jack_client_t* sender = nullptr;
        jack_client_t* recorder = nullptr;
        jack_port_t* midiOut = nullptr;
        jack_port_t* inputs[2] {};

        std::vector<TimedEvent> events;
        size_t nextEvent = 0;
        std::vector<float> recorded[2];
        std::int64_t framesToRecord = 0;

        std::atomic<bool> startRequested { false }, started { false }, recorderMissedTheStart { false };
        std::atomic<jack_nframes_t> startFrame { 0 };
        std::atomic<std::int64_t> framesRecorded { 0 };
        std::atomic<int> xruns { 0 };
    };

    int send (jack_nframes_t numFrames, void* arg)
    {
        auto& session = *static_cast<Session*> (arg);
        auto* buffer = jack_port_get_buffer (session.midiOut, numFrames);
        jack_midi_clear_buffer (buffer);

        const auto cycleStart = jack_last_frame_time (session.sender);

        if (! session.started.load() && session.startRequested.load())
        {
            session.startFrame.store (cycleStart);
            session.started.store (true);
        }

        if (! session.started.load())
            return 0;

        const auto position = (std::int64_t) (jack_nframes_t) (cycleStart - session.startFrame.load());

        for (; session.nextEvent < session.events.size() && session.events[session.nextEvent].frame < position + numFrames; ++session.nextEvent)
        {
            const auto& event = session.events[session.nextEvent];
            jack_midi_event_write (buffer, (jack_nframes_t) (event.frame - position), event.bytes.data(), event.bytes.size());
        }

        return 0;
    }

    int record (jack_nframes_t numFrames, void* arg)
    {
        auto& session = *static_cast<Session*> (arg);

        if (! session.started.load())
            return 0;

        const auto position = (std::int64_t) (jack_nframes_t) (jack_last_frame_time (session.recorder) - session.startFrame.load());
        const auto recorded = session.framesRecorded.load();

        // The recording must begin in the cycle the sending began in: else the server ran this
        // client first, and the recording would be a cycle late.
        if (recorded == 0 && position != 0)
            session.recorderMissedTheStart.store (true);

        const auto count = std::min ((std::int64_t) numFrames, session.framesToRecord - recorded);

        for (int channel = 0; channel < 2 && count > 0; ++channel)
        {
            const auto* input = static_cast<const float*> (jack_port_get_buffer (session.inputs[channel], numFrames));
            std::copy (input, input + count, session.recorded[channel].begin() + recorded);
        }

        if (count > 0)
            session.framesRecorded.store (recorded + count);

        return 0;
    }

    int countXrun (void* arg)
    {
        static_cast<Session*> (arg)->xruns.fetch_add (1);
        return 0;
    }

    [[noreturn]] void fail (int code, const juce::String& message)
    {
        std::fprintf (stderr, "quarn-jack-test-client: %s\n", message.toRawUTF8());
        std::exit (code);
    }

    jack_client_t* openClient (const juce::String& name)
    {
        jack_status_t status {};
        auto* client = jack_client_open (name.toRawUTF8(), (jack_options_t) (JackNoStartServer | JackUseExactName), &status);

        if (client == nullptr)
            fail (3, "cannot open the JACK client " + name + " (status 0x" + juce::String::toHexString ((int) status) + ")");

        return client;
    }

    /** Tries for 10 s: the target's ports exist before it is active, and only then connect. */
    void connect (jack_client_t* client, const juce::String& from, const juce::String& to)
    {
        for (int i = 0; i < 200; ++i)
        {
            if (jack_connect (client, from.toRawUTF8(), to.toRawUTF8()) == 0)
                return;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        fail (3, "cannot connect " + from + " to " + to);
    }

    void waitForPort (jack_client_t* client, const juce::String& name)
    {
        for (int i = 0; i < 200; ++i)
        {
            if (jack_port_by_name (client, name.toRawUTF8()) != nullptr)
                return;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        fail (3, "no port " + name + " appeared within 10 s");
    }

    TimedEvent parseEvent (const juce::String& text)
    {
        const auto frame = text.upToFirstOccurrenceOf (":", false, false);
        const auto hex = text.fromFirstOccurrenceOf (":", false, false);

        if (! text.containsChar (':') || ! frame.containsOnly ("0123456789") || hex.isEmpty() || hex.length() % 2 != 0
            || ! hex.containsOnly ("0123456789abcdefABCDEF"))
            fail (2, "--event needs FRAME:HEX, such as 0:c005, not \"" + text + "\"");

        TimedEvent event { frame.getLargeIntValue(), {} };

        for (int i = 0; i < hex.length(); i += 2)
            event.bytes.push_back ((std::uint8_t) hex.substring (i, i + 2).getHexValue32());

        return event;
    }
}

int main (int argc, char* argv[])
{
    juce::String target, name = "quarn-test";
    juce::File midiFile, expectedFile, writeFile;
    std::int64_t offset = 0, compareFrom = 0;
    std::vector<TimedEvent> givenEvents;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String option (argv[i]);
        const auto value = [&] { if (i + 1 >= argc) fail (2, option + " needs a value"); return juce::String (argv[++i]); };
        const auto file = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (value()); };

        if (option == "--target")              target = value();
        else if (option == "--name")           name = value();
        else if (option == "--midi")           midiFile = file();
        else if (option == "--expect")         expectedFile = file();
        else if (option == "--write")          writeFile = file();
        else if (option == "--offset")         offset = value().getLargeIntValue();
        else if (option == "--compare-from")   compareFrom = value().getLargeIntValue();
        else if (option == "--event")          givenEvents.push_back (parseEvent (value()));
        else                                   fail (2, "unknown option " + option);
    }

    if (target.isEmpty() || expectedFile == juce::File())
        fail (2, "usage: quarn-jack-test-client --target CLIENT --expect EXPECTED.wav [--midi FILE.mid] [--offset FRAMES] "
                 "[--event FRAME:HEX ...] [--compare-from FRAMES] [--write RECORDING.wav]");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (expectedFile.createInputStream().release(), true));

    if (reader == nullptr || reader->numChannels != 2)
        fail (3, "cannot read " + expectedFile.getFullPathName() + " as a stereo WAV file");

    const auto expectedLength = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> expected (2, expectedLength);
    reader->read (&expected, 0, expectedLength, 0, true, true);

    Session session;
    session.sender = openClient (name + "-send");
    session.recorder = openClient (name + "-record");
    const auto sampleRate = (double) jack_get_sample_rate (session.sender);

    if (sampleRate != reader->sampleRate)
        fail (3, "the server runs at " + juce::String (sampleRate) + " Hz, the expected file is at " + juce::String (reader->sampleRate) + " Hz");

    session.events = givenEvents;

    if (midiFile != juce::File())
    {
        try
        {
            for (const auto& scheduled : readMidiSchedule (midiFile, sampleRate, 3600.0).messages)
                session.events.push_back ({ scheduled.position + offset, { scheduled.message.getRawData(),
                                                                           scheduled.message.getRawData() + scheduled.message.getRawDataSize() } });
        }
        catch (const RenderError& error)
        {
            fail (3, error.what());
        }
    }

    std::stable_sort (session.events.begin(), session.events.end(), [] (const auto& a, const auto& b) { return a.frame < b.frame; });

    session.framesToRecord = compareFrom + expectedLength;

    for (auto& channel : session.recorded)
        channel.assign ((size_t) session.framesToRecord, 0.0f);

    session.midiOut = jack_port_register (session.sender, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    session.inputs[0] = jack_port_register (session.recorder, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    session.inputs[1] = jack_port_register (session.recorder, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    jack_set_process_callback (session.sender, send, &session);
    jack_set_process_callback (session.recorder, record, &session);
    jack_set_xrun_callback (session.sender, countXrun, &session);

    if (jack_activate (session.sender) != 0 || jack_activate (session.recorder) != 0)
        fail (3, "cannot activate the test clients");

    waitForPort (session.sender, target + ":midi_in");
    waitForPort (session.sender, target + ":out_right");
    connect (session.sender, name + "-send:midi_out", target + ":midi_in");
    connect (session.sender, target + ":out_left", name + "-record:in_left");
    connect (session.sender, target + ":out_right", name + "-record:in_right");

    // Connections take effect from a later cycle.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    session.startRequested.store (true);

    const auto seconds = (double) session.framesToRecord / sampleRate;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * (2.0 * seconds + 10.0);

    while (session.framesRecorded.load() < session.framesToRecord)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            fail (3, "the recording did not complete in time: " + juce::String (session.framesRecorded.load()) + " of "
                     + juce::String (session.framesToRecord) + " frames");

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    jack_deactivate (session.sender);
    jack_deactivate (session.recorder);
    jack_client_close (session.sender);
    jack_client_close (session.recorder);

    if (session.recorderMissedTheStart.load())
        fail (3, "the recorder ran before the sender in the first cycle; the recording is not aligned");

    if (writeFile != juce::File())
    {
        writeFile.deleteFile();
        const float* channels[] { session.recorded[0].data(), session.recorded[1].data() };
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (writeFile.createOutputStream().release(), sampleRate, 2, 32, {}, 0));

        if (writer != nullptr)
            writer->writeFromFloatArrays (channels, 2, (int) session.framesToRecord);
    }

    std::int64_t differing = 0, firstDifference = -1;
    float peak = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < expectedLength; ++i)
        {
            const auto got = session.recorded[channel][(size_t) (compareFrom + i)];
            const auto wanted = expected.getSample (channel, i);
            peak = std::max (peak, std::abs (wanted));

            if (got != wanted)
            {
                ++differing;

                if (firstDifference < 0 || i < firstDifference)
                    firstDifference = i;
            }
        }
    }

    std::printf ("Recorded %lld frames, %d xruns; the expected file's peak is %.6f\n",
                 (long long) session.framesToRecord, session.xruns.load(), (double) peak);

    if (peak == 0.0f)
        fail (1, "the expected file is silent: identical silence would prove nothing");

    if (differing > 0)
    {
        const auto i = (size_t) firstDifference;
        std::printf ("DIFFERENT: %lld of %d samples differ; the first at frame %lld: got %.9g %.9g, expected %.9g %.9g\n",
                     (long long) differing, 2 * expectedLength, (long long) (compareFrom + firstDifference),
                     (double) session.recorded[0][(size_t) compareFrom + i], (double) session.recorded[1][(size_t) compareFrom + i],
                     (double) expected.getSample (0, (int) i), (double) expected.getSample (1, (int) i));
        return 1;
    }

    std::printf ("IDENTICAL: %d frames from frame %lld on, bit for bit\n", expectedLength, (long long) compareFrom);
    return 0;
}
