/*
 * A table of named callbacks feeds one parameterised test, and each callback hands the built
 * plug-in bad input through instantiate, run, atom messages, the state interface or the UI. Small
 * helpers prepare that input: some change the feature and option list, SequenceWriter lays out raw
 * atom bytes whose claimed sizes may be false, and others assemble state strings. Data then goes
 * through an Lv2Instance, whose last block is checked for finite, bounded sound and for parameters
 * within their range. The helpers that keep an instance end in expectStillPlays, so damage that
 * shows only later is found too; expectRefused ends at the null instance. Nested fatal checks are
 * wrapped because gtest's ASSERT macros leave only the function they stand in.
 */
#include "Lv2TestSupport.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

using namespace quarn::lv2host;

// What a careless or hostile LV2 host may do, driven through lilv into the built bundle. Every
// case is a process of its own (CTest runs each test alone). Whatever a case does, the plug-in
// must not crash, hang or write out of bounds (the sanitizer build runs these too), an instance
// it refused must be null, and an instance it took must afterwards still play a note cleanly:
// finite output within the chain's bound, and the parameters it reports finite and in range.
namespace
{
    constexpr double sampleRate = 48000.0;
    // The table also writes 512 out as a number, for instance as the first frame after a block and
    // as a block length option, so those rows must change together with this constant.
    constexpr int32_t blockSize = 512;

    // The loudest output the signal chain can give; derived in tests/host/AbuseTests.cpp.
    constexpr float outputBound = 2985.0f;

    // Both are doubles. Rows that need a four-byte float atom take their NaN or infinity from
    // numeric_limits<float> instead, because the atom's size follows from the C++ type of the
    // value.
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    // Looks only at what the latest run left in the buffers, so it has to be called before the
    // next run. A failed ASSERT here returns from this function alone; a caller that must stop as
    // well wraps the call in ASSERT_NO_FATAL_FAILURE.
    void expectCleanBlock (const Lv2Instance& instance)
    {
        for (const auto* channel : { &instance.left(), &instance.right() })
            for (const auto sample : *channel)
                ASSERT_TRUE (std::isfinite (sample) && std::abs (sample) <= outputBound) << sample;

        // The allowed ranges come from the plug-in's own parameter list, so this check needs no
        // table of limits of its own.
        const auto parameters = instance.getPlugin().getParameters();

        // Only parameters the instance has reported are compared with their ranges; a block with
        // no reports passes this part.
        for (const auto& reported : reportedParameters (instance))
        {
            // Reports are keyed by the bare id, such as space, while the parameter list holds
            // whole URIs, so the id is joined to the plug-in's URI with a colon before the search.
            const auto uri = instance.getPlugin().getUri() + ":" + reported.first;
            const auto it = std::find_if (parameters.begin(), parameters.end(), [&] (const auto& p) { return p.uri == uri; });
            // This must be fatal: the next line dereferences the iterator, which is invalid when
            // the id is unknown.
            ASSERT_NE (it, parameters.end()) << reported.first;
            // A NaN needs no check of its own, since both comparisons are false for it and the
            // expectation fails.
            EXPECT_TRUE (reported.second >= it->minimum && reported.second <= it->maximum) << reported.first << " = " << reported.second;
        }
    }

    /** A note, held and released, through the instance: every block must be clean and the note heard. */
    void expectStillPlays (Lv2Instance& instance)
    {
        // Callers arrive in different states: runThenPlay has already activated its instance,
        // while expectTaken and the case that restores state first have not.
        instance.activate();
        float loudest = 0.0f;

        // Forty blocks of 512 samples at 48 kHz are 20480 samples, about 0.43 s. The note is held
        // for the first twenty, about 0.21 s, and the rest cover its release.
        for (int block = 0; block < 40; ++block)
        {
            if (block == 0)
                instance.noteOn (0, 60, 110);

            if (block == 20)
                instance.noteOff (0, 60);

            instance.run (blockSize);
            // Stops at the first bad block, so one fault is not reported again for each block
            // after it.
            ASSERT_NO_FATAL_FAILURE (expectCleanBlock (instance));

            // The peak is kept over all forty blocks, so the note need not be loud in any
            // particular one. Only the left channel counts here; expectCleanBlock has looked at
            // both.
            for (const auto sample : instance.left())
                loudest = std::max (loudest, std::abs (sample));
        }

        // Without this an instance that had fallen silent for good would pass, since silence is
        // finite and within the bound. The threshold 1.0e-4 is -80 dBFS.
        EXPECT_GT (loudest, 1.0e-4f) << "the note is heard";
    }

    /** One hostile case, with the plug-in it may instantiate as it likes. */
    struct HostileCase
    {
        // Becomes the last part of the gtest name, so it must be unique in the table and made of
        // letters and digits only.
        const char* name;
        // Makes its own instances from the plug-in it is given, and does all its checking itself.
        std::function<void (const Lv2Plugin&)> run;
    };

    // gtest prints a test's parameter with this operator when it lists or fails the test; without
    // it the output would be the raw bytes of the struct.
    std::ostream& operator<< (std::ostream& os, const HostileCase& c) { return os << c.name; }

    //==============================================================================
    // instantiate
    void expectRefused (const Lv2Plugin& plugin, double rate, const std::function<void (InstanceFeatures&)>& change = {})
    {
        // The rate goes into the feature list as well as into the instantiate call, so an absurd
        // rate is announced consistently in both places. The plug-in's own URID map is used, so
        // both sides agree on the ids.
        InstanceFeatures features (plugin.getUridMap(), rate, blockSize);

        // The default argument is an empty std::function, and calling that would throw
        // std::bad_function_call. The rows that vary only the rate rely on this check.
        if (change)
            change (features);

        // A refused instance leaves nothing to play, so this is the one outcome that does not go
        // on to expectStillPlays.
        EXPECT_EQ (Lv2Instance::create (plugin, rate, features), nullptr);
    }

    // The counterpart of expectRefused for odd settings the plug-in has to accept: the rate stays
    // ordinary, only the features change, and the resulting instance must play a note.
    void expectTaken (const Lv2Plugin& plugin, const std::function<void (InstanceFeatures&)>& change)
    {
        InstanceFeatures features (plugin.getUridMap(), sampleRate, blockSize);
        change (features);
        auto instance = Lv2Instance::create (plugin, sampleRate, features);
        // Has to be fatal, because the next line dereferences the instance.
        ASSERT_NE (instance, nullptr);
        expectStillPlays (*instance);
    }

    // Builds a change that replaces one option. The option's size is the size of the C++ value,
    // independent of the atom type named beside it, so the two can be made to disagree: an int16_t
    // of 512 announced as LV2_ATOM__Int claims two bytes where an Int has four.
    template <typename Value>
    std::function<void (InstanceFeatures&)> blockLength (const char* key, const char* type, Value value)
    {
        // Everything is captured by value because the returned function runs after this call has
        // ended. The key and type are pointers, so callers must pass strings that last, as the LV2
        // macros do.
        return [=] (InstanceFeatures& f)
        {
            const auto urid = f.uridMap.map (key);
            // The usual option is taken out first. Otherwise the list would hold the key twice,
            // and the test would depend on which entry the plug-in reads.
            f.removeOption (urid);
            f.addOption (urid, f.uridMap.map (type), &value, sizeof (value));
        };
    }

    // Builds a change that leaves one option out altogether, to tell a missing length from a
    // present but senseless one.
    std::function<void (InstanceFeatures&)> without (const char* key)
    {
        return [=] (InstanceFeatures& f) { f.removeOption (f.uridMap.map (key)); };
    }

    //==============================================================================
    // run
    void runThenPlay (const Lv2Plugin& plugin, const std::function<void (Lv2Instance&)> & abuse)
    {
        Lv2Instance instance (plugin, sampleRate, blockSize);
        instance.activate();
        // The note is queued before the misuse, so that a bad run call meets an instance that has
        // a voice to start and not just an idle one.
        instance.noteOn (0, 64, 100);
        abuse (instance);
        // Checks the output of the last run the callback made, before expectStillPlays overwrites
        // the buffers. A callback that runs several blocks has only its last one checked here.
        ASSERT_NO_FATAL_FAILURE (expectCleanBlock (instance));
        expectStillPlays (instance);
    }

    //==============================================================================
    // atom sequences, written byte by byte
    struct SequenceWriter
    {
        // Starts the bytes of an LV2_Atom_Sequence: size, type, unit and padding, four bytes each.
        // The size stays 0 until finish fills it in. URID 0 is reserved in LV2 and never names a
        // type, so it can stand here for the ordinary sequence type.
        explicit SequenceWriter (UridMap& m, LV2_URID sequenceType = 0) : map (m)
        {
            put<uint32_t> (0);
            put<uint32_t> (sequenceType != 0 ? sequenceType : map.map (LV2_ATOM__Sequence));
            put<uint32_t> (0);
            put<uint32_t> (0);
        }

        // Appends the value's bytes in the machine's own order, which is how atoms are laid out in
        // memory. Appending needs no alignment, but the type must be trivially copyable.
        template <typename T>
        void put (T value)
        {
            const auto* bytes = reinterpret_cast<const uint8_t*> (&value);
            data.insert (data.end(), bytes, bytes + sizeof (T));
        }

        // The claimed size is written as given and never compared with the body, which lets a row
        // announce 0xfffffff0 bytes and send three. Callers that want a truthful event pass the
        // body's own size, as midi does.
        void event (int64_t frames, LV2_URID type, uint32_t claimedSize, const std::vector<uint8_t>& body)
        {
            put<int64_t> (frames);
            put<uint32_t> (claimedSize);
            put<uint32_t> (type);
            data.insert (data.end(), body.begin(), body.end());

            // Atom events start at multiples of eight bytes. The first three-byte MIDI event
            // begins at 16, its header ends at 32 and its body at 35, and five zeros bring the
            // data to 40. The padding is not part of the event's claimed size.
            while (data.size() % 8 != 0)
                data.push_back (0);
        }

        // Writes an event whose size is true, however odd the message is, so a row built only from
        // these tests the MIDI bytes and times and not the atom layout.
        void midi (int64_t frames, const std::vector<uint8_t>& bytes)
        {
            event (frames, map.map (LV2_MIDI__MidiEvent), (uint32_t) bytes.size(), bytes);
        }

        /** An object event: otype, then (key, type, value bytes) properties. */
        struct Property { LV2_URID key, type; std::vector<uint8_t> value; };

        // The adjustment shifts only the size the object claims, and the property sizes inside it
        // stay true. A value that is too short for its type is made by passing fewer bytes in the
        // property instead.
        void object (int64_t frames, LV2_URID otype, const std::vector<Property>& properties, int64_t sizeAdjustment = 0)
        {
            SequenceWriter body (map);
            // The nested writer has already put down a sequence header, which an object body does
            // not have. Dropping it also makes the body start at offset 0, so the padding below
            // comes out right once the body is placed after the 16-byte event header.
            body.data.clear();
            // An object body opens with its id, here 0 for none, and its type.
            body.put<uint32_t> (0);
            body.put<uint32_t> (otype);

            for (const auto& p : properties)
            {
                body.put<uint32_t> (p.key);
                // The property's context field, which is 0 when unused.
                body.put<uint32_t> (0);
                body.put<uint32_t> ((uint32_t) p.value.size());
                body.put<uint32_t> (p.type);
                body.data.insert (body.data.end(), p.value.begin(), p.value.end());

                // Each property starts at a multiple of eight too. Unlike the padding in event,
                // these zeros count towards the size of the enclosing object.
                while (body.data.size() % 8 != 0)
                    body.data.push_back (0);
            }

            // One float property makes 8 + 16 + 4 = 28 bytes, padded to 32. An adjustment of -4
            // therefore claims 28 and leaves out just the last padding. The sum is done in 64
            // signed bits so that a negative adjustment works before the cast.
            event (frames, map.map (LV2_ATOM__Object), (uint32_t) ((int64_t) body.data.size() + sizeAdjustment), body.data);
        }

        /** The bytes, with the sequence's size as claimed (by default, the true one). */
        std::vector<uint8_t> finish (int64_t sizeAdjustment = 0)
        {
            // An atom's size leaves out its own eight-byte header. One three-byte MIDI event gives
            // 40 bytes in all and a true size of 32; an adjustment of -20 claims 12, which ends
            // inside the event's header, and +100 claims 132, far more than was written.
            const auto size = (uint32_t) ((int64_t) data.size() - 8 + sizeAdjustment);
            std::memcpy (data.data(), &size, sizeof (size));
            // Returns a copy, so a caller can still change single bytes of the result without
            // touching the writer.
            return data;
        }

        // Held by reference, so the map must outlive the writer; the rows use the plug-in's map,
        // which does.
        UridMap& map;
        // Open to the other code because object clears it to build a body without a header.
        std::vector<uint8_t> data;
    };

    // Copies the value's memory as it is. Naming the type explicitly, as in bytesOf<uint32_t>,
    // fixes the number of bytes where a plain literal would give an int's four.
    template <typename T>
    std::vector<uint8_t> bytesOf (T value)
    {
        std::vector<uint8_t> result (sizeof (T));
        std::memcpy (result.data(), &value, sizeof (T));
        return result;
    }

    // Carries a handmade sequence into one run call. The callback returns the finished bytes, and
    // numSamples is there for the row that sends events into a block of no samples.
    void sendSequence (const Lv2Plugin& plugin, const std::function<std::vector<uint8_t> (SequenceWriter&)>& write, uint32_t numSamples = blockSize)
    {
        runThenPlay (plugin, [&] (Lv2Instance& instance)
        {
            // The callback may ignore this writer and return bytes from one of its own, as the row
            // with another sequence type does.
            SequenceWriter writer (plugin.getUridMap());
            instance.setRawInput (write (writer));
            instance.run (numSamples);
        });
    }

    /** MIDI events that mean nothing to the voices, sent before, with and after a whole note:
        the note must sound bit for bit as it does alone. At spread 0 every note starts alike, so
        two instances play the same. Run under valgrind too (tests/lv2/CMakeLists.txt), which
        sees a voice read an event's missing bytes.
    */
    void expectDropped (const Lv2Plugin& plugin, const std::vector<std::vector<uint8_t>>& oddEvents)
    {
        // The first instance gets only the note and serves as the reference; the second gets the
        // odd events beside it. Both run the same blocks in the same order, since any difference
        // in their history could change the sound by itself.
        Lv2Instance alone (plugin, sampleRate, blockSize), beside (plugin, sampleRate, blockSize);

        for (auto* instance : { &alone, &beside })
        {
            instance->setParameter ("spread", 0.0);
            instance->activate();
            // This block carries the spread setting in, so it is already in force when the note
            // starts two blocks later.
            instance->run (blockSize);
        }

        // The odd events in the first two blocks at frames 0, 100 and 300, the note at 100 in the second.
        for (int block = 0; block < 4; ++block)
        {
            // Walking the frames in ascending order keeps the queued events in time order.
            for (const int64_t frame : { 0, 100, 300 })
            {
                // At frame 100 of the second block the odd events are queued ahead of the note-on,
                // so a parser that loses its place in them would miss or alter the note.
                for (const auto& odd : oddEvents)
                    if (block < 2)
                        beside.addMidi (frame, odd);

                if (block == 1 && frame == 100)
                    for (auto* instance : { &alone, &beside })
                        instance->noteOn (frame, 60, 100);
            }

            for (auto* instance : { &alone, &beside })
                instance->run (blockSize);

            // Comparing bytes is stricter than comparing floats: even 0.0 against -0.0 counts as a
            // difference.
            ASSERT_EQ (0, std::memcmp (alone.left().data(), beside.left().data(), blockSize * sizeof (float))) << "block " << block;
            ASSERT_EQ (0, std::memcmp (alone.right().data(), beside.right().data(), blockSize * sizeof (float))) << "block " << block;
        }

        // Two silent instances would also compare equal, so the reference must be shown to sound.
        // By the end of the last block the note has played 412 + 512 + 512 = 1436 samples, about
        // 30 ms.
        EXPECT_GT (*std::max_element (alone.left().begin(), alone.left().end()), 1.0e-3f) << "the note is heard";
        expectStillPlays (beside);
    }

    // Writes a patch:Set message at frame 0, naming the parameter by its full URI. The value's
    // type and bytes are independent, so a row can send a string, or two bytes under the name of a
    // float; the claimed size is always that of the bytes really sent.
    std::vector<uint8_t> patchSet (SequenceWriter& w, const Lv2Plugin& plugin, const char* id, LV2_URID valueType, std::vector<uint8_t> value)
    {
        auto& map = plugin.getUridMap();
        w.object (0, map.map (LV2_PATCH__Set),
                  { { map.map (LV2_PATCH__property), map.map (LV2_ATOM__URID), bytesOf (map.map ((plugin.getUri() + ":" + id).c_str())) },
                    { map.map (LV2_PATCH__value), valueType, std::move (value) } });
        return w.finish();
    }

    // Writes a transport position with a single property, so whatever the plug-in does with it can
    // only come from that value.
    std::vector<uint8_t> position (SequenceWriter& w, const char* key, LV2_URID valueType, std::vector<uint8_t> value)
    {
        w.object (0, w.map.map (LV2_TIME__Position), { { w.map.map (key), valueType, std::move (value) } });
        return w.finish();
    }

    //==============================================================================
    // parameters and state
    void setEveryParameter (const Lv2Plugin& plugin, double value, bool asDouble)
    {
        // Puts one value into all parameters in the same block. The flag picks the atom type:
        // 1.0e300 has to go as a double, as no finite float can hold it.
        runThenPlay (plugin, [&] (Lv2Instance& instance)
        {
            for (const auto* id : quarnParameterIds)
                instance.setParameter (id, value, 0, asDouble);

            instance.run (blockSize);
        });
    }

    /** Offers a crafted state property; the plug-in must answer the expected status, and the
        state must then be as before, unless the property holds a state it takes, whose space is
        restoredSpace.
    */
    void restoreCrafted (const Lv2Plugin& plugin, const char* key, const std::vector<uint8_t>& value, LV2_State_Status expected,
                         const char* type = LV2_ATOM__String, std::optional<float> restoredSpace = {})
    {
        Lv2Instance instance (plugin, sampleRate, blockSize);
        // A setting the crafted states do not contain (they use 0.2), so that a restore which
        // wrongly took effect shows in the comparison below.
        instance.setParameter ("space", 0.7);
        instance.activate();
        // The change to space is handled in this block, and must be before the state is saved for
        // comparison.
        instance.run (blockSize);

        const auto before = instance.saveState();
        EXPECT_EQ (instance.restoreProperty (key, value.data(), value.size(), plugin.getUridMap().map (type)), expected);
        // A block is run before looking at the result: the reported parameters are read from its
        // output, and an effect of a refused state that arrives only with the next block is caught
        // as well.
        instance.run (blockSize);

        // A state that is taken is judged by the value it carries. One that is refused must leave
        // the whole saved state equal to the earlier one, not just space.
        if (restoredSpace.has_value())
            EXPECT_FLOAT_EQ (reportedParameters (instance)["space"], *restoredSpace);
        else
            EXPECT_EQ (instance.saveState(), before);

        expectStillPlays (instance);
    }

    // The terminating zero is counted in the size handed to the plug-in, as LV2 strings require.
    // Leaving it out makes a string whose end can be found only from its size.
    std::vector<uint8_t> text (const std::string& s, bool terminated = true)
    {
        std::vector<uint8_t> result (s.begin(), s.end());

        if (terminated)
            result.push_back (0);

        return result;
    }

    /** The framework's base64 form ("<length>.<digits>") of the given bytes. */
    std::string juceBase64 (const std::vector<uint8_t>& bytes)
    {
        static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        std::string digits;

        // Takes six bits at a time, so ten bytes, or 80 bits, give fourteen digits.
        for (size_t bit = 0; bit < bytes.size() * 8; bit += 6)
        {
            int value = 0;

            // Bits are read from the lowest of each byte upwards, unlike in ordinary base64. The
            // single byte 1 gives two digits with the values 1 and 0; the second group has only
            // two bits left, and the missing ones stay zero.
            for (int i = 0; i < 6 && bit + (size_t) i < bytes.size() * 8; ++i)
                value |= ((bytes[(bit + (size_t) i) / 8] >> ((bit + (size_t) i) % 8)) & 1) << i;

            digits += table[value];
        }

        // The number in front counts the decoded bytes, not the digits. The rows with false
        // lengths write such strings by hand, since this function cannot produce them.
        return std::to_string (bytes.size()) + "." + digits;
    }

    /** A value tree's binary form that claims billions of properties. */
    std::vector<uint8_t> hugeValueTree()
    {
        std::vector<uint8_t> bytes { 's', 't', 'a', 't', 'e', 0 };
        bytes.push_back (4);                                    // the count's byte length
        for (const uint8_t b : { 0xff, 0xff, 0xff, 0x7f })      // 2^31 - 1 properties
            bytes.push_back (b);
        // Nothing follows the count, so a reader that trusted it would find the data ended before
        // the first property.
        return bytes;
    }

    /** The processor's saved block for an XML document ("VC2!", length, the XML declaration and
        the document), cut to its first cutTo bytes if given.
    */
    std::vector<uint8_t> xmlBlock (const std::string& document, std::optional<size_t> cutTo = {})
    {
        const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + document;
        std::vector<uint8_t> bytes { 'V', 'C', '2', '!' };
        // The length counts the terminating zero added below, hence the + 1.
        const auto length = bytesOf<uint32_t> ((uint32_t) xml.size() + 1);
        bytes.insert (bytes.end(), length.begin(), length.end());
        bytes.insert (bytes.end(), xml.begin(), xml.end());
        bytes.push_back (0);

        // Cutting leaves the length field as it was, so the block claims more than it holds. At 70
        // bytes, 8 are the header and 39 the declaration with its line end, so 23 remain of the
        // document and it breaks off within the id attribute, before the closing quote. The min
        // keeps a large cutTo from lengthening the block.
        if (cutTo.has_value())
            bytes.resize (std::min (bytes.size(), *cutTo));

        return bytes;
    }

    /** The processor's saved XML block ("VC2!", length, XML) with a value-tree trailer after it,
        whose claimed length is absurd: the XML is read and the trailer is not.
    */
    std::vector<uint8_t> xmlWithValueTreeTrailer()
    {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<state><PARAM id=\"space\" value=\"0.2\"/></state>";
        std::vector<uint8_t> bytes { 'V', 'C', '2', '!' };
        // This length covers only the XML and its zero, so by the block's own account the trailer
        // lies outside the document.
        const auto length = bytesOf<uint32_t> ((uint32_t) xml.size() + 1);
        bytes.insert (bytes.end(), length.begin(), length.end());
        bytes.insert (bytes.end(), xml.begin(), xml.end());
        bytes.push_back (0);
        const auto trailer = hugeValueTree();
        bytes.insert (bytes.end(), trailer.begin(), trailer.end());
        bytes.insert (bytes.end(), { 'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a' });
        // The claimed length comes last, after the marker, and is 2^64 - 1, while the trailer
        // really has eleven bytes. Adding to such a number or casting it to a signed type would
        // wrap.
        const auto claimed = bytesOf<uint64_t> (~(uint64_t) 0);
        bytes.insert (bytes.end(), claimed.begin(), claimed.end());
        return bytes;
    }

    //==============================================================================
    // the UI
    /** Instantiates the plug-in's UI with the features the change leaves of a host's usual ones
        (instance access, a parent window, the URID map); the UI must refuse without a window.
    */
    void expectUiRefused (const Lv2Plugin& plugin, const std::function<void (std::vector<const LV2_Feature*>&)>& change)
    {
        // A real instance is needed because the UI is given its handle through the instance access
        // feature.
        Lv2Instance instance (plugin, sampleRate, blockSize);
        auto* library = dlopen ((std::string (quarnLv2Bundle) + "/libQuarn.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        // The UI has an entry point of its own in the library, separate from the plug-in's
        // descriptor, so it is looked up and called directly.
        const auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        ASSERT_NE (getDescriptor, nullptr);
        const auto* descriptor = getDescriptor (0);
        ASSERT_NE (descriptor, nullptr);

        LV2_Feature map { LV2_URID__map, plugin.getUridMap().getMapFeature() };
        LV2_Feature access { LV2_INSTANCE_ACCESS_URI, instance.getHandle() };
        // The feature is present but its window is null, so even a row that leaves it in the list
        // offers no window to open in.
        LV2_Feature parent { LV2_UI__parent, nullptr };
        // The rows change this list by position: instance access must stay second and the parent
        // last.
        std::vector<const LV2_Feature*> features { &map, &access, &parent };
        change (features);

        // The LV2 feature list ends in a null pointer, added only after the change so that the
        // rows need not step around it. A list that was emptied is passed as a null pointer
        // instead, which is a different case from a list with no entries.
        if (! features.empty())
            features.push_back (nullptr);

        LV2UI_Widget widget = nullptr;
        EXPECT_EQ (descriptor->instantiate (descriptor, quarnLv2Uri, quarnLv2Bundle,
                                            [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, nullptr, &widget,
                                            features.empty() ? nullptr : features.data()),
                   nullptr);
        // A refusal must not leave a widget behind either, since a host might use it.
        EXPECT_EQ (widget, nullptr);
        // The UI was handed this instance's handle, so a failed start must not have harmed the
        // sound.
        expectStillPlays (instance);
    }

    //==============================================================================
    const auto F = LV2_ATOM__Float;
    // Both are URIs and not URIDs, so each use still passes through a URID map. Being at namespace
    // scope, they can be used in the table's lambdas without a capture.
    const auto D = LV2_ATOM__Double;

    // A new case is one more row. Rows differ in what they demand: the refusal helpers want a null
    // result, the others want an instance that still plays.
    const HostileCase cases[] =
    {
        // instantiate: rates
        { "RateZero",                 [] (const Lv2Plugin& p) { expectRefused (p, 0.0); } },
        { "RateNegative",             [] (const Lv2Plugin& p) { expectRefused (p, -48000.0); } },
        { "RateNaN",                  [] (const Lv2Plugin& p) { expectRefused (p, nan); } },
        { "RateInfinite",             [] (const Lv2Plugin& p) { expectRefused (p, inf); } },
        { "RateBillion",              [] (const Lv2Plugin& p) { expectRefused (p, 1.0e9); } },
        { "RateTiny",                 [] (const Lv2Plugin& p) { expectRefused (p, 1.0e-300); } },

        // instantiate: features and options
        { "NoFeatureList",            [] (const Lv2Plugin& p)
            {
                Lv2Instance instance (p, sampleRate, blockSize);
                // The C function is called directly, because Lv2Instance::create takes an
                // InstanceFeatures and this case is about passing no list at all. The instance
                // above serves only to reach the descriptor.
                const auto* descriptor = instance.getDescriptor();
                EXPECT_EQ (descriptor->instantiate (descriptor, sampleRate, quarnLv2Bundle, nullptr), nullptr);
            } },
        { "NoOptions",                [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, [] (InstanceFeatures& f) { f.withOptions = false; }); } },
        { "NoBoundedBlockLength",     [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, [] (InstanceFeatures& f) { f.withBoundedBlockLength = false; }); } },
        { "NoUridMap",                [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, [] (InstanceFeatures& f) { f.withMap = false; }); } },
        { "NoMaxBlockLength",         [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, without (LV2_BUF_SIZE__maxBlockLength)); } },
        { "MaxBlockLengthZero",       [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, blockLength (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 0)); } },
        { "MaxBlockLengthNegative",   [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, blockLength (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, -512)); } },
        { "MaxBlockLengthIntMax",     [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, blockLength (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, std::numeric_limits<int32_t>::max())); } },
        { "MaxBlockLengthHugeLong",   [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, blockLength (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Long, (int64_t) 1 << 40)); } },
        { "MaxBlockLengthNaNFloat",   [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, blockLength (LV2_BUF_SIZE__maxBlockLength, F, std::numeric_limits<float>::quiet_NaN())); } },
        { "MaxBlockLengthHugeDouble", [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, blockLength (LV2_BUF_SIZE__maxBlockLength, D, 1.0e300)); } },
        { "MaxBlockLengthWrongSize",  [] (const Lv2Plugin& p) { expectRefused (p, sampleRate, blockLength (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int16_t) 512)); } },
        { "MaxBlockLengthAsFloat",    [] (const Lv2Plugin& p) { expectTaken (p, blockLength (LV2_BUF_SIZE__maxBlockLength, F, 512.0f)); } },
        { "NoNominalBlockLength",     [] (const Lv2Plugin& p) { expectTaken (p, without (LV2_BUF_SIZE__nominalBlockLength)); } },
        { "NominalBlockLengthZero",   [] (const Lv2Plugin& p) { expectTaken (p, blockLength (LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Int, 0)); } },
        { "NominalBlockLengthHuge",   [] (const Lv2Plugin& p) { expectTaken (p, blockLength (LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Long, (int64_t) 1 << 40)); } },
        { "NominalBlockLengthNaN",    [] (const Lv2Plugin& p) { expectTaken (p, blockLength (LV2_BUF_SIZE__nominalBlockLength, F, std::numeric_limits<float>::quiet_NaN())); } },

        // run
        { "RunLongerThanAnnounced",   [] (const Lv2Plugin& p) { runThenPlay (p, [] (Lv2Instance& i) { i.run (blockSize + 1); i.run (4 * blockSize); }); } },
        { "RunLongerThanTheBuffers",  [] (const Lv2Plugin& p)
            {
                runThenPlay (p, [&] (Lv2Instance& i)
                {
                    // Far above the announced 512 samples. Here the plug-in is expected to give up
                    // the block, with silence on the left channel and no events, where the row
                    // before asks only for bounded output.
                    i.run (40000);
                    EXPECT_TRUE (std::all_of (i.left().begin(), i.left().end(), [] (float s) { return s == 0.0f; }));
                    EXPECT_EQ (i.output().atom.type, p.getUridMap().map (LV2_ATOM__Sequence));
                    // The size of an empty sequence is not 0: it still covers the unit and padding
                    // fields, eight bytes.
                    EXPECT_EQ (i.output().atom.size, sizeof (LV2_Atom_Sequence_Body)) << "an empty sequence";
                });
            } },
        { "RunZeroSamples",           [] (const Lv2Plugin& p) { runThenPlay (p, [] (Lv2Instance& i) { i.run (0); i.noteOn (0, 67, 90); i.run (0); }); } },
        { "RunAudioUnconnected",      [] (const Lv2Plugin& p) { runThenPlay (p, [] (Lv2Instance& i) { i.run (blockSize, false, true, true); }); } },
        { "RunInputUnconnected",      [] (const Lv2Plugin& p) { runThenPlay (p, [] (Lv2Instance& i) { i.run (blockSize, true, false, true); }); } },
        { "RunOutputUnconnected",     [] (const Lv2Plugin& p) { runThenPlay (p, [] (Lv2Instance& i) { i.setParameter ("space", 0.3); i.run (blockSize, true, true, false); }); } },
        { "RunNothingConnected",      [] (const Lv2Plugin& p) { runThenPlay (p, [] (Lv2Instance& i) { i.run (blockSize, false, false, false); }); } },
        { "RunBeforeActivation",      [] (const Lv2Plugin& p)
            {
                // Built by hand because runThenPlay activates the instance first, and here the
                // note and the run have to come before that.
                Lv2Instance instance (p, sampleRate, blockSize);
                instance.noteOn (0, 60, 100);
                instance.run (blockSize);
                ASSERT_NO_FATAL_FAILURE (expectCleanBlock (instance));
                expectStillPlays (instance);
            } },
        { "RunWithTinyOutputBuffers", [] (const Lv2Plugin& p)
            {
                // A restored state reports every parameter in the next block's output.
                runThenPlay (p, [&] (Lv2Instance& i)
                {
                    const auto saved = i.saveState();

                    for (const uint32_t capacity : { 0u, 8u, 16u, 20u, 24u, 40u, 80u, 100u, 300u })
                    {
                        // Restored anew for each capacity, so that each block again has all the
                        // parameters to report and the output is under pressure.
                        i.restoreState (saved);
                        i.setOutputCapacity (capacity);
                        i.run (blockSize);
                        // The atom's size leaves out its eight-byte header, so it is added back to
                        // compare with the room given. At 100 bytes the size may be at most 92.
                        // Below 16 bytes, where not even an empty sequence fits, the bound stays
                        // that of an empty one.
                        EXPECT_LE (i.output().atom.size + 8u, std::max (capacity, 16u)) << capacity;
                    }

                    // Gives the output its room back, as expectStillPlays reads parameter reports
                    // from it.
                    i.setOutputCapacity (1u << 16);
                });
            } },

        // atom sequences
        { "SequenceSizeBelowItsHeader", [] (const Lv2Plugin& p) { sendSequence (p, [] (SequenceWriter& w) { w.midi (0, { 0x90, 60, 100 }); return w.finish (-20); }); } },
        { "SequenceSizePastTheBuffer",  [] (const Lv2Plugin& p) { sendSequence (p, [] (SequenceWriter& w) { w.midi (0, { 0x90, 60, 100 }); return w.finish (100); }); } },
        { "SequenceOfAnotherType",      [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter&) { SequenceWriter other (p.getUridMap(), p.getUridMap().map (LV2_ATOM__Tuple)); other.midi (0, { 0x90, 60, 100 }); return other.finish(); }); } },
        { "EventBodyPastTheEnd",        [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { w.event (0, p.getUridMap().map (LV2_MIDI__MidiEvent), 0xfffffff0u, { 0x90, 60, 100 }); return w.finish(); }); } },
        { "EventHeaderPastTheEnd",      [] (const Lv2Plugin& p) { sendSequence (p, [] (SequenceWriter& w) { w.midi (0, { 0x90, 60, 100 }); w.put<int64_t> (5); return w.finish(); }); } },
        { "EventsOfUnknownTypes",       [] (const Lv2Plugin& p) { sendSequence (p, [] (SequenceWriter& w) { w.event (0, 999999, 3, { 1, 2, 3 }); w.event (1, 0, 0, {}); w.event (2, 7, 8, bytesOf<double> (nan)); return w.finish(); }); } },
        { "EventsOutOfOrder",           [] (const Lv2Plugin& p) { sendSequence (p, [] (SequenceWriter& w) { w.midi (400, { 0x90, 60, 100 }); w.midi (10, { 0x80, 60, 0 }); w.midi (300, { 0x90, 62, 100 }); w.midi (5, { 0x90, 64, 100 }); return w.finish(); }); } },
        { "EventTimesOutsideTheBlock",  [] (const Lv2Plugin& p) { sendSequence (p, [] (SequenceWriter& w) { w.midi (-1, { 0x90, 60, 100 }); w.midi (std::numeric_limits<int64_t>::min(), { 0x90, 61, 100 }); w.midi (512, { 0x90, 62, 100 }); w.midi (std::numeric_limits<int64_t>::max(), { 0x90, 63, 100 }); return w.finish(); }); } },
        { "EventTimesInAZeroBlock",     [] (const Lv2Plugin& p) { sendSequence (p, [] (SequenceWriter& w) { w.midi (0, { 0x90, 60, 100 }); w.midi (9, { 0x90, 62, 100 }); return w.finish(); }, 0); } },
        { "MidiNoteOnOfOneByte",        [] (const Lv2Plugin& p) { expectDropped (p, { { 0x90 } }); } },
        { "MidiNoteOnOfTwoBytes",       [] (const Lv2Plugin& p) { expectDropped (p, { { 0x90, 60 } }); } },
        { "MidiShortChannelMessages",   [] (const Lv2Plugin& p) { expectDropped (p, { { 0x80 }, { 0x81, 60 }, { 0xa0, 60 }, { 0xb0, 7 }, { 0xc0 }, { 0xd0 }, { 0xe0, 0 }, { 0x9f } }); } },
        { "MidiDataBytesOutOfRange",    [] (const Lv2Plugin& p) { expectDropped (p, { { 0x90, 0x90, 0x90 }, { 0x90, 64, 0xff }, { 0xb0, 0x80, 0 }, std::vector<uint8_t> (3000, 0x92) }); } },
        { "MidiSysex",                  [] (const Lv2Plugin& p) { expectDropped (p, { { 0xf0, 1, 2, 3, 0xf7 }, { 0xf0 }, { 0xf7 }, { 0xf0, 0x7e, 0x7f, 9, 1 } }); } },
        { "MidiLoneDataBytes",          [] (const Lv2Plugin& p) { expectDropped (p, { { 60 }, { 60, 100 }, { 0x7f, 0x7f, 0x7f }, {} }); } },
        { "MidiSystemMessages",         [] (const Lv2Plugin& p) { expectDropped (p, { { 0xf8 }, { 0xfa }, { 0xf2, 0, 0 }, { 0xf2 }, { 0xff }, { 0xff, 0x2f, 0 } }); } },
        { "MidiOfOddLengths",           [] (const Lv2Plugin& p) { sendSequence (p, [] (SequenceWriter& w) { w.midi (0, {}); w.midi (1, { 0x90 }); w.midi (2, { 0x90, 60 }); w.midi (3, std::vector<uint8_t> (3000, 0x90)); w.midi (4, { 0xf0, 1, 2, 3, 0xf7 }); w.midi (5, { 0x7f, 0x7f, 0x7f }); return w.finish(); }); } },
        { "ObjectShorterThanItsHeader", [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { w.event (0, p.getUridMap().map (LV2_ATOM__Object), 4, { 0, 0, 0, 0 }); return w.finish(); }); } },
        { "ObjectPropertyPastTheEnd",   [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { w.object (0, w.map.map (LV2_PATCH__Set), { { w.map.map (LV2_PATCH__value), w.map.map (F), bytesOf (1.0f) } }, -4); return w.finish(); }); } },
        { "ObjectValuePastTheEnd",      [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { w.object (0, w.map.map (LV2_PATCH__Set), { { w.map.map (LV2_PATCH__value), w.map.map (D), std::vector<uint8_t> (4, 0) } }); auto bytes = w.finish(); bytes[bytes.size() - 8 + 0] = 0; return bytes; }); } },
        { "PatchSetWithoutProperty",    [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { w.object (0, w.map.map (LV2_PATCH__Set), { { w.map.map (LV2_PATCH__value), w.map.map (F), bytesOf (1.0f) } }); return w.finish(); }); } },
        { "PatchSetOfUnknownParameter", [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { return patchSet (w, p, "volume", w.map.map (F), bytesOf (1.0f)); }); } },
        { "PatchSetOfAString",          [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { return patchSet (w, p, "space", w.map.map (LV2_ATOM__String), text ("0.5")); }); } },
        { "PatchSetOfALong",            [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { return patchSet (w, p, "unison", w.map.map (LV2_ATOM__Long), bytesOf (std::numeric_limits<int64_t>::max())); }); } },
        { "PatchSetOfANaNFloat",        [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { return patchSet (w, p, "space", w.map.map (F), bytesOf (std::numeric_limits<float>::quiet_NaN())); }); } },
        { "PatchSetOfAHugeDouble",      [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { return patchSet (w, p, "tone", w.map.map (D), bytesOf (1.0e300)); }); } },
        { "PatchSetOfAFloatTooShort",   [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { return patchSet (w, p, "space", w.map.map (F), std::vector<uint8_t> (2, 0x7f)); }); } },
        { "PositionWithNaNBeatsPerBar", [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { return position (w, LV2_TIME__beatsPerBar, w.map.map (F), bytesOf (std::numeric_limits<float>::quiet_NaN())); }); } },
        { "PositionWithHugeBeatUnit",   [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { return position (w, LV2_TIME__beatUnit, w.map.map (D), bytesOf (1.0e40)); }); } },
        { "PositionWithHugeFrame",      [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { return position (w, LV2_TIME__frame, w.map.map (D), bytesOf (-1.0e300)); }); } },
        { "PositionWithInfiniteTempo",  [] (const Lv2Plugin& p) { sendSequence (p, [&] (SequenceWriter& w) { return position (w, LV2_TIME__beatsPerMinute, w.map.map (F), bytesOf (std::numeric_limits<float>::infinity())); }); } },

        // parameter values
        { "ParametersNaN",              [] (const Lv2Plugin& p) { setEveryParameter (p, nan, false); } },
        { "ParametersInfinite",         [] (const Lv2Plugin& p) { setEveryParameter (p, inf, false); } },
        { "ParametersMinusInfinite",    [] (const Lv2Plugin& p) { setEveryParameter (p, -inf, true); } },
        { "ParametersHugeDouble",       [] (const Lv2Plugin& p) { setEveryParameter (p, 1.0e300, true); } },
        { "ParametersFarBelowRange",    [] (const Lv2Plugin& p) { setEveryParameter (p, -1.0e6, false); } },
        { "ParametersFarAboveRange",    [] (const Lv2Plugin& p) { setEveryParameter (p, 1.0e6, false); } },
        { "ParametersJustOutOfRange",   [] (const Lv2Plugin& p)
            {
                runThenPlay (p, [&] (Lv2Instance& i)
                {
                    for (const auto& parameter : p.getParameters())
                    {
                        // Undoes the joining in expectCleanBlock: drops the plug-in's URI and the
                        // colon after it.
                        const auto id = parameter.uri.substr (p.getUri().size() + 1);
                        // The nearest representable value past each limit, which a check with a
                        // tolerance or a wrong comparison would let through. The one above goes in
                        // at frame 0 and the one below at frame 100, so both are handled in a
                        // single block.
                        i.setParameter (id, std::nextafter (parameter.maximum, 1.0e9f), 0);
                        i.setParameter (id, std::nextafter (parameter.minimum, -1.0e9f), 100);
                    }

                    i.run (blockSize);
                });
            } },

        // crafted state strings
        { "StateNotBase64",             [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text ("this is not a state"), LV2_STATE_ERR_UNKNOWN); } },
        { "StateEmpty",                 [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text (""), LV2_STATE_ERR_UNKNOWN); } },
        { "StateNoDigits",              [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text ("12."), LV2_STATE_ERR_UNKNOWN); } },
        { "StateNegativeLength",        [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text ("-5.AAAAAAAA"), LV2_STATE_ERR_UNKNOWN); } },
        { "StateHugeLength",            [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text ("2147483647.AAAA"), LV2_STATE_ERR_UNKNOWN); } },
        { "StateLengthBeyondItsDigits", [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text ("999999.AAAAAAAA"), LV2_STATE_ERR_UNKNOWN); } },
        { "StateNotTerminated",         [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text ("4.AAAAAA", false), LV2_STATE_ERR_UNKNOWN); } },
        { "StateOfRandomBytes",         [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text (juceBase64 ({ 1, 2, 3, 250, 251, 0, 7, 9, 11, 13 })), LV2_STATE_ERR_UNKNOWN); } },
        { "StateOfAHugeValueTree",      [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text (juceBase64 (hugeValueTree())), LV2_STATE_ERR_UNKNOWN); } },
        { "StateWithAnotherRootTag",    [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text (juceBase64 (xmlBlock ("<PARAMETERS><PARAM id=\"space\" value=\"0.2\"/></PARAMETERS>"))), LV2_STATE_ERR_UNKNOWN); } },
        { "StateCutOffInItsDocument",   [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text (juceBase64 (xmlBlock ("<state><PARAM id=\"space\" value=\"0.2\"/></state>", 70))), LV2_STATE_ERR_UNKNOWN); } },
        { "StateWithValueTreeTrailer",  [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text (juceBase64 (xmlWithValueTreeTrailer())), LV2_STATE_SUCCESS, LV2_ATOM__String, 0.2f); } },
        { "StateOfAnotherSpace",        [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", text (juceBase64 (xmlBlock ("<state><PARAM id=\"space\" value=\"0.2\"/></state>"))), LV2_STATE_SUCCESS, LV2_ATOM__String, 0.2f); } },
        { "StateOfTheWrongType",        [] (const Lv2Plugin& p) { restoreCrafted (p, "StateString", bytesOf<int32_t> (5), LV2_STATE_ERR_BAD_TYPE, LV2_ATOM__Int); } },
        { "StateProgramOutOfRange",     [] (const Lv2Plugin& p) { restoreCrafted (p, "Program", bytesOf<int32_t> (-7), LV2_STATE_ERR_UNKNOWN, LV2_ATOM__Int); } },
        { "StateProgramTooShort",       [] (const Lv2Plugin& p) { restoreCrafted (p, "Program", bytesOf<int16_t> (1), LV2_STATE_ERR_NO_PROPERTY, LV2_ATOM__Int); } },

        // the UI, with no display (DISPLAY=:-1) and no window to open in
        { "UiWithoutFeatureList",       [] (const Lv2Plugin& p) { expectUiRefused (p, [] (auto& f) { f.clear(); }); } },
        { "UiWithoutInstanceAccess",    [] (const Lv2Plugin& p) { expectUiRefused (p, [] (auto& f) { f.erase (f.begin() + 1); }); } },
        { "UiWithoutParent",            [] (const Lv2Plugin& p) { expectUiRefused (p, [] (auto& f) { f.pop_back(); }); } },

        // the state interface before activation and from another thread
        { "StateBeforeActivation",      [] (const Lv2Plugin& p)
            {
                Lv2Instance instance (p, sampleRate, blockSize);
                const auto saved = instance.saveState();
                // Storing and restoring happen before any activation; expectStillPlays then
                // activates the instance for the first time.
                EXPECT_TRUE (instance.restoreState (saved));
                expectStillPlays (instance);
            } },
        { "StateFromAnotherThread",     [] (const Lv2Plugin& p)
            {
                // The other thread calls the state interface itself: lilv's world, which the checks
                // of each block read, is not to be used from two threads.
                Lv2Instance instance (p, sampleRate, blockSize);
                instance.activate();
                // Looked up before the thread starts, so that the loop there need not call the
                // URID map.
                const auto stringType = p.getUridMap().map (LV2_ATOM__String);
                // Ends the audio loop below. It is atomic because one thread writes it while the
                // other reads it.
                std::atomic<bool> done { false };

                std::thread other ([&]
                {
                    for (int i = 0; i < 200; ++i)
                        for (const auto& property : instance.storeProperties())
                        {
                            // Other property types are skipped, so what is restored is only what
                            // was stored as a string.
                            if (property.type == stringType)
                            {
                                // The stored key is a full URI, while restoreProperty takes the
                                // bare name. The check is not fatal on purpose: an ASSERT would
                                // leave the thread's function before done is set, and the loop
                                // below would never end.
                                EXPECT_EQ (instance.restoreProperty (property.key.substr (p.getUri().size() + 1), property.value.data(),
                                                                     property.value.size(), property.type),
                                           LV2_STATE_SUCCESS);
                            }
                        }

                    done = true;
                });

                // Runs blocks for as long as the other thread works, so their number varies from
                // run to run. A new note starts every fifty blocks, at pitches 60, 62, 64 and so
                // on, because 50 leaves 2 when divided by 12.
                for (int block = 0; ! done; ++block)
                {
                    if (block % 50 == 0)
                        instance.noteOn (0, 60 + block % 12, 100);

                    instance.run (blockSize);
                    // Not wrapped in ASSERT_NO_FATAL_FAILURE: returning from here would destroy a
                    // thread that has not been joined, which ends the whole process.
                    expectCleanBlock (instance);
                }

                // The thread refers to local variables, so it must have finished before they go,
                // and before the instance is used for the last check.
                other.join();
                expectStillPlays (instance);
            } },
    };

    // Loads the bundle afresh for each case. The plug-in is a member of the fixture, so it
    // outlives the instances a case creates inside its callback.
    class Lv2Hostile : public testing::TestWithParam<HostileCase>
    {
    protected:
        const Lv2Plugin plugin { quarnLv2Bundle, quarnLv2Uri };
    };
}

// Has no checks of its own: the row's callback makes them, and a failure there counts against this
// test.
TEST_P (Lv2Hostile, NeitherCrashesNorCorruptsTheSound)
{
    GetParam().run (plugin);
}

// Names each test after its row instead of its index, so that adding a row does not rename the
// others.
INSTANTIATE_TEST_SUITE_P (Cases, Lv2Hostile, testing::ValuesIn (cases),
                          [] (const testing::TestParamInfo<HostileCase>& testCase) { return std::string (testCase.param.name); });
