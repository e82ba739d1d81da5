// A host's stream may move fewer bytes per call than asked, on every call, and may fail: the
// component and the controller read each state to its end and answer alike whatever the
// chunking, and getState writes all of the state or answers a failure.

#include "HostTestFixture.h"

#include <vstpreset/PresetFile.h>
#include <vstpreset/PresetTable.h>

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

using namespace quarn::vst3host;
using Steinberg::tresult;
using Steinberg::int32;
using Steinberg::int64;

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    /** How a stream ends: at the end of its bytes; with kResultFalse for its last, short read, as
        the SDK's file stream answers; with a failure (kInternalError) part of the way through; or
        with kResultFalse and no bytes part of the way through, which reads as a shorter stream.
    */
    enum class Ending { atItsEnd, shortLastReadAnswersFalse, failsPartWay, answersFalsePartWay };

    struct StreamKind
    {
        const char* name;
        int32 bytesPerCall;
        bool sizeable;
        Ending ending;
        double partWay = 0.5;   // the share of the bytes after which a stream that stops part of the way stops
    };

    bool stopsPartWay (const StreamKind& kind)
    {
        return kind.ending == Ending::failsPartWay || kind.ending == Ending::answersFalsePartWay;
    }

    size_t partWayPoint (const StreamKind& kind, size_t size)
    {
        return (size_t) ((double) size * kind.partWay);
    }

    void PrintTo (const StreamKind& kind, std::ostream* os)
    {
        *os << kind.name;
    }

    /** A host's stream that moves at most bytesPerCall bytes per read or write, reports its size
        through ISizeableStream if it is sizeable, and ends as its kind says (part of the way: of
        the bytes it holds, or for a write of the given size of what will be written).
    */
    class HostStream final : public Steinberg::IBStream,
                             public Steinberg::ISizeableStream
    {
    public:
        HostStream (const StreamKind& k, Bytes initialData, size_t sizeToWrite = 0)
            : kind (k), data (std::move (initialData)),
              stopAt (partWayPoint (kind, sizeToWrite > 0 ? sizeToWrite : data.size()))
        {
        }

        virtual ~HostStream() = default;

        const Bytes& getData() const noexcept   { return data; }

        tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            using Steinberg::FUnknownPrivate::iidEqual;

            if (iidEqual (iid, Steinberg::IBStream::iid) || iidEqual (iid, Steinberg::FUnknown::iid))
            {
                addRef();
                *obj = static_cast<Steinberg::IBStream*> (this);
                return Steinberg::kResultOk;
            }

            if (kind.sizeable && iidEqual (iid, Steinberg::ISizeableStream::iid))
            {
                addRef();
                *obj = static_cast<Steinberg::ISizeableStream*> (this);
                return Steinberg::kResultOk;
            }

            *obj = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override   { return ++refCount; }

        Steinberg::uint32 PLUGIN_API release() override
        {
            const auto remaining = --refCount;

            if (remaining == 0)
                delete this;

            return remaining;
        }

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            if (numBytesRead != nullptr)
                *numBytesRead = 0;

            if (buffer == nullptr || numBytes < 0)
                return Steinberg::kInvalidArgument;

            auto end = data.size();

            if (stopsPartWay (kind))
            {
                if (position >= stopAt)
                    return kind.ending == Ending::failsPartWay ? Steinberg::kInternalError : Steinberg::kResultFalse;

                end = stopAt;
            }

            const auto count = (int32) std::min<size_t> ({ (size_t) numBytes, (size_t) kind.bytesPerCall,
                                                           end - std::min (position, end) });
            std::copy_n (data.begin() + (std::ptrdiff_t) position, count, static_cast<std::uint8_t*> (buffer));
            position += (size_t) count;

            if (numBytesRead != nullptr)
                *numBytesRead = count;

            return kind.ending == Ending::shortLastReadAnswersFalse && count < numBytes ? Steinberg::kResultFalse
                                                                                       : Steinberg::kResultOk;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            if (numBytesWritten != nullptr)
                *numBytesWritten = 0;

            if (buffer == nullptr || numBytes < 0)
                return Steinberg::kInvalidArgument;

            auto count = std::min (numBytes, kind.bytesPerCall);

            if (stopsPartWay (kind))
            {
                if (position >= stopAt)
                    return kind.ending == Ending::failsPartWay ? Steinberg::kInternalError : Steinberg::kResultFalse;

                count = std::min (count, (int32) (stopAt - position));
            }

            if (data.size() < position + (size_t) count)
                data.resize (position + (size_t) count);

            std::copy_n (static_cast<const std::uint8_t*> (buffer), count, data.begin() + (std::ptrdiff_t) position);
            position += (size_t) count;

            if (numBytesWritten != nullptr)
                *numBytesWritten = count;

            return Steinberg::kResultOk;
        }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) data.size();

            if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0)
                return Steinberg::kInvalidArgument;

            position = (size_t) (base + pos);

            if (result != nullptr)
                *result = (int64) position;

            return Steinberg::kResultOk;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            if (pos == nullptr)
                return Steinberg::kInvalidArgument;

            *pos = (int64) position;
            return Steinberg::kResultOk;
        }

        tresult PLUGIN_API getStreamSize (int64& size) override
        {
            size = (int64) data.size();
            return Steinberg::kResultOk;
        }

        tresult PLUGIN_API setStreamSize (int64 size) override
        {
            if (size < 0)
                return Steinberg::kInvalidArgument;

            data.resize ((size_t) size);
            return Steinberg::kResultOk;
        }

    private:
        const StreamKind kind;
        Bytes data;
        const size_t stopAt;
        size_t position = 0;
        std::atomic<Steinberg::uint32> refCount { 1 };
    };

    struct NamedState
    {
        std::string name;
        Bytes bytes;
    };

    Bytes readFile (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);

        if (! file)
            throw std::runtime_error ("cannot open " + path);

        return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
    }

    /** Every factory preset's component state, as the build wrote the presets from the table. */
    std::vector<NamedState> factoryStates()
    {
        std::vector<NamedState> states;

        for (const auto& row : quarn::vstpreset::readPresetTable (QUARN_PRESET_TABLE))
        {
            const auto path = std::string (QUARN_PRESETS_DIR) + "/" + quarn::vstpreset::toPresetFileName (row.info.name);
            const auto reading = quarn::vstpreset::readPreset (readFile (path));

            if (! reading.preset)
                throw std::runtime_error (path + ": " + reading.problem);

            states.push_back ({ row.info.name, reading.preset->componentState });
        }

        return states;
    }

    constexpr size_t trailerEndSize = 8 + 15;   // the private data's length, then "JUCEPrivateData"

    Bytes withPrivateDataLength (Bytes state, std::uint64_t length)
    {
        for (size_t i = 0; i < 8; ++i)
            state[state.size() - trailerEndSize + i] = (std::uint8_t) (length >> (8 * i));

        return state;
    }

    std::uint64_t privateDataLength (const Bytes& state)
    {
        std::uint64_t length = 0;

        for (size_t i = 8; i-- > 0;)
            length = (length << 8) | state[state.size() - trailerEndSize + i];

        return length;
    }

    /** The states that the hostile-call table has the plug-in refuse, made from a saved state:
        random bytes, another root tag, a state cut off in its document, trailers claiming more
        bytes than the state holds; and no bytes at all.
    */
    std::vector<NamedState> refusedStates (const Bytes& saved)
    {
        std::mt19937 random (26);
        Bytes randomBytes (1000);
        std::generate (randomBytes.begin(), randomBytes.end(), [&random] { return (std::uint8_t) random(); });

        const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<PARAMETERS><PARAM id=\"space\" value=\"0.9\"/></PARAMETERS>";
        const auto length = (std::uint32_t) document.size() + 1;
        Bytes anotherRootTag { 0x56, 0x43, 0x32, 0x21,
                               (std::uint8_t) length, (std::uint8_t) (length >> 8), (std::uint8_t) (length >> 16), (std::uint8_t) (length >> 24) };
        anotherRootTag.insert (anotherRootTag.end(), document.begin(), document.end());
        anotherRootTag.push_back (0);
        anotherRootTag.insert (anotherRootTag.end(), saved.end() - (std::ptrdiff_t) (8 + privateDataLength (saved) + trailerEndSize), saved.end());

        return {
            { "NoBytes", {} },
            { "RandomBytes", randomBytes },
            { "AnotherRootTag", anotherRootTag },
            { "CutOffInItsDocument", { saved.begin(), saved.begin() + (std::ptrdiff_t) saved.size() / 2 } },
            { "TrailerClaiming100MillionBytes", withPrivateDataLength (saved, 100000000) },
            { "TrailerClaiming2To31Minus1Bytes", withPrivateDataLength (saved, 0x7fffffff) },
            { "TrailerClaiming2To64Minus1Bytes", withPrivateDataLength (saved, ~(std::uint64_t) 0) },
            { "TrailerClaimingOneByteMoreThanTheStateHolds", withPrivateDataLength (saved, saved.size() - 15 - 8 - 8 + 1) }
        };
    }

    /** The controller's normalised value of every parameter it lists. */
    std::vector<double> controllerValues (const PluginInstance& instance)
    {
        std::vector<double> values;

        for (const auto& info : instance.getParameterInfos())
            values.push_back (instance.getController()->getParamNormalized (info.id));

        return values;
    }

    /** A note rendered at 48 kHz after the instance's state, with no detuning drawn (spread 0,
        the only random part), so that two instances in the same settings give the same samples.
    */
    std::vector<float> render (PluginInstance& instance)
    {
        constexpr int32 blockSize = 256;
        EXPECT_EQ (instance.setupProcessing (48000.0, blockSize), Steinberg::kResultOk);
        EXPECT_EQ (instance.setActive (true), Steinberg::kResultOk);
        EXPECT_EQ (instance.setProcessing (true), Steinberg::kResultOk);

        std::vector<float> samples, left (blockSize), right (blockSize);

        for (int block = 0; block < 40; ++block)
        {
            std::vector<NoteEvent> notes;
            std::vector<ParameterChange> changes;

            if (block == 0)
            {
                notes.push_back ({ NoteEvent::Type::noteOn, 0, 0, 57, 0.8f });
                changes.push_back ({ hashedParameterId ("spread"), 0, 0.0 });
            }
            else if (block == 25)
            {
                notes.push_back ({ NoteEvent::Type::noteOff, 0, 0, 57, 0.0f });
            }

            EXPECT_EQ (instance.process (blockSize, notes, changes, left.data(), right.data()), Steinberg::kResultOk);
            samples.insert (samples.end(), left.begin(), left.end());
            samples.insert (samples.end(), right.begin(), right.end());
        }

        instance.setProcessing (false);
        instance.setActive (false);
        return samples;
    }

    bool isTaken (tresult answer)
    {
        return answer == Steinberg::kResultOk;
    }

    const StreamKind readKinds[] =
    {
        { "OneBytePerRead",                     1,   false, Ending::atItsEnd },
        { "SevenBytesPerRead",                  7,   false, Ending::atItsEnd },
        { "Bytes256PerRead",                    256, false, Ending::atItsEnd },
        { "OneBytePerReadSizeable",             1,   true,  Ending::atItsEnd },
        { "SevenBytesPerReadSizeable",          7,   true,  Ending::atItsEnd },
        { "Bytes256PerReadSizeable",            256, true,  Ending::atItsEnd },
        { "ShortLastReadAnswersFalse",          1 << 20, false, Ending::shortLastReadAnswersFalse },
        { "ShortLastReadAnswersFalseSizeable",  1 << 20, true,  Ending::shortLastReadAnswersFalse },
        { "SevenBytesPerReadFailingHalfWay",    7,   false, Ending::failsPartWay },
        { "SevenBytesPerReadFailingHalfWaySizeable", 7, true, Ending::failsPartWay },
        // Ten bytes or so before the end of a saved state: in the trailer's closing identifier.
        { "Bytes256PerReadFailingNearItsEnd",   256, false, Ending::failsPartWay, 0.98 },
        { "Bytes256PerReadFailingNearItsEndSizeable", 256, true, Ending::failsPartWay, 0.98 },
        { "SevenBytesPerReadAnsweringFalseHalfWay",  7, false, Ending::answersFalsePartWay },
        { "SevenBytesPerReadAnsweringFalseHalfWaySizeable", 7, true, Ending::answersFalsePartWay },
        { "Bytes256PerReadAnsweringFalseNearItsEnd", 256, false, Ending::answersFalsePartWay, 0.98 }
    };

    const StreamKind writeKinds[] =
    {
        { "OneBytePerWrite",                    1,   false, Ending::atItsEnd },
        { "SevenBytesPerWrite",                 7,   false, Ending::atItsEnd },
        { "Bytes256PerWrite",                   256, false, Ending::atItsEnd },
        { "OneBytePerWriteSizeable",            1,   true,  Ending::atItsEnd },
        { "SevenBytesPerWriteSizeable",         7,   true,  Ending::atItsEnd },
        { "Bytes256PerWriteSizeable",           256, true,  Ending::atItsEnd },
        { "Bytes256PerWriteFailingHalfWay",     256, false, Ending::failsPartWay },
        { "SevenBytesPerWriteAnsweringFalseHalfWay", 7, false, Ending::answersFalsePartWay },
        { "OneBytePerWriteAnsweringFalseNearItsEnd", 1, false, Ending::answersFalsePartWay, 0.98 },
        { "TakingNoBytes",                      0,   false, Ending::atItsEnd }
    };

    class StreamsReadInChunks : public QuarnHostWithParam<StreamKind>
    {
    };

    class StreamsWrittenInChunks : public QuarnHostWithParam<StreamKind>
    {
    };
}

TEST_P (StreamsReadInChunks, GiveEveryStateTheAnswerAndTheSoundOfItsBytesOnBothSides)
{
    const auto& kind = GetParam();
    const auto factory = factoryStates();
    ASSERT_GE (factory.size(), 2u);

    auto states = factory;

    for (auto& refused : refusedStates (factory[1].bytes))
        states.push_back (std::move (refused));

    for (size_t i = 0; i < states.size(); ++i)
    {
        const auto& state = states[i];
        SCOPED_TRACE (state.name);

        // Each load starts from another preset's settings, so that a state taken shows.
        const auto& start = factory[(i + 1) % factory.size()].bytes;

        // What the host means to hand over, loaded from a whole stream: all the bytes, those before
        // the point where the stream ends early, and nothing where it fails.
        PluginInstance whole (module());
        ASSERT_EQ (whole.setState (start), Steinberg::kResultOk);
        ASSERT_EQ (whole.setControllerComponentState (start), Steinberg::kResultOk);
        tresult expectedAnswer = Steinberg::kResultFalse;

        if (kind.ending != Ending::failsPartWay)
        {
            const auto bytes = kind.ending == Ending::answersFalsePartWay
                                   ? Bytes (state.bytes.begin(), state.bytes.begin() + (std::ptrdiff_t) partWayPoint (kind, state.bytes.size()))
                                   : state.bytes;
            expectedAnswer = whole.setState (bytes);
            EXPECT_EQ (whole.setControllerComponentState (bytes), expectedAnswer);
        }

        if (! stopsPartWay (kind))
        {
            if (i < factory.size())
                EXPECT_TRUE (isTaken (expectedAnswer)) << "a factory preset is refused from a whole stream";
            else
                EXPECT_FALSE (isTaken (expectedAnswer)) << "a state of the hostile table is taken from a whole stream";
        }

        PluginInstance chunked (module());
        ASSERT_EQ (chunked.setState (start), Steinberg::kResultOk);
        ASSERT_EQ (chunked.setControllerComponentState (start), Steinberg::kResultOk);

        const auto componentAnswer = chunked.getComponent()->setState (Steinberg::owned (new HostStream (kind, state.bytes)));
        const auto controllerAnswer = chunked.getController()->setComponentState (Steinberg::owned (new HostStream (kind, state.bytes)));

        EXPECT_EQ (componentAnswer, controllerAnswer) << "the component and the controller disagree";
        EXPECT_EQ (componentAnswer, expectedAnswer);
        EXPECT_EQ (chunked.getState(), whole.getState());
        EXPECT_EQ (controllerValues (chunked), controllerValues (whole));

        if (isTaken (componentAnswer) && isTaken (expectedAnswer))
        {
            EXPECT_EQ (render (chunked), render (whole)) << "the state renders otherwise than from a whole stream";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (HostStreams, StreamsReadInChunks, testing::ValuesIn (readKinds),
                          [] (const testing::TestParamInfo<StreamKind>& kind) { return std::string (kind.param.name); });

TEST_P (StreamsWrittenInChunks, TakeAllOfEveryStateOrHearAFailure)
{
    const auto& kind = GetParam();
    const auto fails = stopsPartWay (kind) || kind.bytesPerCall == 0;

    for (const auto& state : factoryStates())
    {
        SCOPED_TRACE (state.name);

        PluginInstance instance (module());
        ASSERT_EQ (instance.setState (state.bytes), Steinberg::kResultOk);
        const auto saved = instance.getState();
        ASSERT_GT (saved.size(), 256u);

        const auto stream = Steinberg::owned (new HostStream (kind, {}, saved.size()));
        const auto answer = instance.getComponent()->getState (stream);

        if (fails)
        {
            EXPECT_NE (answer, Steinberg::kResultOk) << "a stream that kept " << stream->getData().size()
                                                     << " of " << saved.size() << " bytes was told all was written";
        }
        else
        {
            EXPECT_EQ (answer, Steinberg::kResultOk);
            EXPECT_EQ (stream->getData(), saved) << "kept " << stream->getData().size() << " of " << saved.size() << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (HostStreams, StreamsWrittenInChunks, testing::ValuesIn (writeKinds),
                          [] (const testing::TestParamInfo<StreamKind>& kind) { return std::string (kind.param.name); });
