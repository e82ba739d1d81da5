#include "Lv2TestSupport.h"

#include "../host/HostTestFixture.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/units/units.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace quarn::lv2host;
using namespace quarn::vst3host;

// The LV2 plug-in as lilv finds it in the built bundle, beside the VST3 plug-in of the same build.
namespace
{
    using NodePtr = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;

    NodePtr uriNode (const Lv2Plugin& plugin, const char* uri)
    {
        return { lilv_new_uri (plugin.getWorld(), uri), &lilv_node_free };
    }

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** A note played in both formats: block, offset in it, pitch, MIDI velocity (0 for off). */
    struct TimedNote
    {
        int block, offset, pitch, velocity;
    };

    const TimedNote phrase[] = { { 0, 10, 60, 100 }, { 3, 200, 64, 90 }, { 5, 511, 67, 127 }, { 20, 5, 60, 0 }, { 30, 0, 64, 0 }, { 31, 77, 67, 0 } };
    constexpr int phraseBlocks = 60;

    /** The settings of both renders, in each parameter's own units and as VST3 normalises them. */
    struct Setting
    {
        const char* id;
        double plain, normalised;
    };

    const Setting settings[] = { { "spread", 0.0, 0.0 }, { "space", 0.5, 0.5 }, { "shape", 0.5, 0.5 }, { "dirt", 0.25, 0.25 },
                                 { "tone", 50.0, 0.5 }, { "unison", 16.0, std::sqrt (12.0 / 60.0) }, { "master", -6.0, 0.4 } };

    std::vector<float> renderThroughLv2 (Lv2Instance& instance)
    {
        std::vector<float> output;

        for (int block = 0; block < phraseBlocks; ++block)
        {
            for (const auto& note : phrase)
                if (note.block == block)
                    instance.addMidi (note.offset, { (uint8_t) (note.velocity > 0 ? 0x90 : 0x80), (uint8_t) note.pitch, (uint8_t) note.velocity });

            instance.run (blockSize);
            output.insert (output.end(), instance.left().begin(), instance.left().end());
            output.insert (output.end(), instance.right().begin(), instance.right().end());
        }

        return output;
    }

    std::vector<float> renderThroughVst3 (const std::vector<ParameterChange>& changes)
    {
        const Module module (QUARN_BUNDLE_PATH);
        PluginInstance instance (module);
        instance.setupProcessing (sampleRate, blockSize);
        instance.setActive (true);
        instance.setProcessing (true);

        std::vector<float> left (blockSize), right (blockSize), output;

        for (int block = 0; block < phraseBlocks; ++block)
        {
            std::vector<NoteEvent> notes;

            for (const auto& note : phrase)
                if (note.block == block)
                    notes.push_back ({ note.velocity > 0 ? NoteEvent::Type::noteOn : NoteEvent::Type::noteOff, note.offset, 0,
                                       (Steinberg::int16) note.pitch, (float) note.velocity / 127.0f });

            EXPECT_EQ (instance.process (blockSize, notes, block == 0 ? changes : std::vector<ParameterChange> {}, left.data(), right.data()),
                       Steinberg::kResultOk);
            output.insert (output.end(), left.begin(), left.end());
            output.insert (output.end(), right.begin(), right.end());
        }

        instance.setProcessing (false);
        instance.setActive (false);
        return output;
    }

    std::vector<float> renderPhraseThroughLv2 (const Lv2Plugin& plugin)
    {
        Lv2Instance instance (plugin, sampleRate, blockSize);
        instance.activate();

        for (const auto& setting : settings)
            instance.setParameter (setting.id, setting.plain);

        return renderThroughLv2 (instance);
    }

    class Lv2Bundle : public testing::Test
    {
    protected:
        const Lv2Plugin plugin { quarnLv2Bundle, quarnLv2Uri };
    };
}

TEST_F (Lv2Bundle, HasOneMidiInputTwoAudioOutputsAndNoAudioInput)
{
    const auto audio = uriNode (plugin, LV2_CORE__AudioPort), input = uriNode (plugin, LV2_CORE__InputPort),
               output = uriNode (plugin, LV2_CORE__OutputPort), atom = uriNode (plugin, LV2_ATOM__AtomPort),
               midi = uriNode (plugin, LV2_MIDI__MidiEvent);

    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin.getPlugin(), audio.get(), output.get(), nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin.getPlugin(), audio.get(), input.get(), nullptr), 0u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin.getPlugin(), atom.get(), input.get(), nullptr), 1u);

    const auto* in = lilv_plugin_get_port_by_index (plugin.getPlugin(), plugin.getPortIndex ("in"));
    EXPECT_TRUE (lilv_port_supports_event (plugin.getPlugin(), in, midi.get()));

    const auto* out = lilv_plugin_get_port_by_index (plugin.getPlugin(), plugin.getPortIndex ("out"));
    EXPECT_FALSE (lilv_port_supports_event (plugin.getPlugin(), out, midi.get())) << "Quarn produces no MIDI";

    const NodePtr name { lilv_plugin_get_name (plugin.getPlugin()), &lilv_node_free };
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Quarn");
}

TEST_F (Lv2Bundle, DeclaresTheNineParametersAsTheVst3ControllerReportsThem)
{
    const Module module (QUARN_BUNDLE_PATH);
    const PluginInstance vst3 (module);
    auto* controller = vst3.getController();

    const auto parameters = plugin.getParameters();
    ASSERT_EQ (parameters.size(), std::size (quarnParameterIds));

    for (const auto* id : quarnParameterIds)
    {
        SCOPED_TRACE (id);
        const auto uri = std::string (quarnLv2Uri) + ":" + id;
        const auto it = std::find_if (parameters.begin(), parameters.end(), [&] (const auto& p) { return p.uri == uri; });
        ASSERT_NE (it, parameters.end());

        const auto vstId = hashedParameterId (id);
        Steinberg::Vst::ParameterInfo info {};

        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk && info.id == vstId)
                break;

        ASSERT_EQ (info.id, vstId);

        std::string title;

        for (const auto c : info.title)
            if (c != 0)
                title += (char) c;
            else
                break;

        EXPECT_EQ (it->label, title);

        // The VST3 controller's text of a value starts with the value in the parameter's units.
        const auto plainText = [&] (double normalised)
        {
            Steinberg::Vst::String128 text {};
            controller->getParamStringByValue (vstId, normalised, text);
            std::string result;

            for (const auto c : text)
                if (c != 0)
                    result += (char) c;
                else
                    break;

            return std::stod (result);
        };

        EXPECT_NEAR (it->minimum, plainText (0.0), 1.0e-6);
        EXPECT_NEAR (it->maximum, plainText (1.0), 1.0e-6);
        EXPECT_NEAR (it->defaultValue, plainText (info.defaultNormalizedValue), 1.0e-6);

        // Whole numbers for the parameters that step by 1 from a whole number.
        const auto takesWholeNumbers = std::string (id) == "tone" || std::string (id) == "unison";
        EXPECT_EQ (it->range, std::string (takesWholeNumbers ? LV2_ATOM__Int : LV2_ATOM__Float));
    }
}

TEST_F (Lv2Bundle, GivesTheUnitsOfTimesAndLevelAndWholeNumbersForUnison)
{
    const std::map<std::string, std::string> units { { "attack", LV2_UNITS__s }, { "release", LV2_UNITS__s }, { "master", LV2_UNITS__db } };

    for (const auto& parameter : plugin.getParameters())
    {
        const auto id = parameter.uri.substr (std::strlen (quarnLv2Uri) + 1);
        SCOPED_TRACE (id);
        EXPECT_EQ (parameter.unit, units.count (id) != 0 ? units.at (id) : "");

        if (id == "unison")
        {
            EXPECT_EQ (parameter.range, LV2_ATOM__Int);
        }
    }
}

TEST_F (Lv2Bundle, DescribesWhatItIsAndItsLicence)
{
    EXPECT_EQ (plugin.getPluginProperty ("http://usefulinc.com/ns/doap#license"), "https://spdx.org/licenses/GPL-3.0-only");

    const auto description = plugin.getPluginProperty ("http://usefulinc.com/ns/doap#description");
    EXPECT_NE (description.find ("supersaw synthesiser"), std::string::npos) << description;
}

// A value off the parameter's step is snapped; the host hears of the value in force in the same
// block, as a patch:Set on the output port. A value on the step is not sent back.
TEST_F (Lv2Bundle, SendsBackTheValueInForceOfASnappedPatchSet)
{
    Lv2Instance instance (plugin, sampleRate, blockSize);
    instance.activate();
    instance.run (blockSize);

    instance.setParameter ("shape", 0.3712);
    instance.setParameter ("unison", 26.27);
    instance.setParameter ("master", 9.0);
    instance.setParameter ("space", 0.5);
    instance.run (blockSize);

    std::set<std::string> reportedAsInt;
    const auto reported = reportedParameters (instance, &reportedAsInt);
    ASSERT_EQ (reported.count ("shape"), 1u);
    EXPECT_NEAR (reported.at ("shape"), 0.37, 1.0e-6);
    ASSERT_EQ (reported.count ("unison"), 1u);
    EXPECT_EQ (reported.at ("unison"), 26.0f);
    EXPECT_EQ (reportedAsInt, std::set<std::string> { "unison" });
    ASSERT_EQ (reported.count ("master"), 1u) << "a value limited to the range is sent back too";
    EXPECT_EQ (reported.at ("master"), 3.0f);
    EXPECT_EQ (reported.count ("space"), 0u);

    // Once told, the host is not told again.
    instance.run (blockSize);
    EXPECT_TRUE (reportedParameters (instance).empty());
}

namespace
{
    /** A float with all the digits that tell it from its neighbours. */
    std::string allDigits (float value)
    {
        std::ostringstream text;
        text << std::setprecision (9) << value;
        return text.str();
    }

    /** Each parameter's step, in its own units, as the plug-in snaps to it. */
    const std::map<std::string, double> parameterSteps { { "spread", 0.001 }, { "shape", 0.01 }, { "space", 0.01 }, { "dirt", 0.01 },
                                                         { "attack", 0.001 }, { "release", 0.001 }, { "tone", 1.0 }, { "unison", 1.0 },
                                                         { "master", 0.01 } };
}

// A value sent on its step arrives as the float nearest it, a bit or two away from the float the
// plug-in works the step out to; that is no move, and nothing is sent back. A value off its step,
// by as little as a hundredth of one, or out of the range, is sent back as the value in force.
TEST_F (Lv2Bundle, SendsBackOnlyTheValuesThatSnappingOrTheRangeMoved)
{
    struct Case
    {
        const char* id;
        double sent;
        bool sentBack;
        double inForce;
    };

    const Case cases[] = {
        { "space",    0.05,    false, 0.05 },
        { "shape",    0.09,    false, 0.09 },
        { "attack",   0.005,   false, 0.005 },
        { "master", -10.94,    false, -10.94 },
        { "spread",   0.003,   false, 0.003 },
        { "release",  7.999,   false, 7.999 },
        { "dirt",     0.29,    false, 0.29 },
        { "master",   2.99,    false, 2.99 },
        { "master", -12.0,     false, -12.0 },
        { "tone",    37.0,     false, 37.0 },
        { "shape",    0.3712,  true,  0.37 },
        { "space",    0.0501,  true,  0.05 },
        { "attack",   0.0057,  true,  0.006 },
        { "master", -10.944,   true,  -10.94 },
        { "spread",   0.0031,  true,  0.003 },
        { "tone",    50.4,     true,  50.0 },
        { "space",   -0.5,     true,  0.0 },
        { "master",   9.0,     true,  3.0 },
        { "master", -12.004,   true,  -12.0 },
        { "attack",   8.0004,  true,  8.0 },
        { "unison",  70.0,     true,  64.0 },
    };

    Lv2Instance instance (plugin, sampleRate, blockSize);
    instance.activate();
    instance.run (blockSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + allDigits ((float) c.sent));
        instance.setParameter (c.id, c.sent);
        instance.run (blockSize);

        const auto reported = reportedParameters (instance);
        ASSERT_EQ (reported.count (c.id), c.sentBack ? 1u : 0u)
            << (reported.count (c.id) != 0 ? "sent back as " + allDigits (reported.at (c.id)) : "not sent back");

        if (c.sentBack)
        {
            EXPECT_NEAR (reported.at (c.id), c.inForce, 1.0e-6 * std::max (1.0, std::abs (c.inForce)));
        }
    }
}

// Every step of every parameter, sent as the float nearest it: none is sent back.
TEST_F (Lv2Bundle, SendsBackNoValueOnItsStep)
{
    constexpr uint32_t shortBlock = 16;
    Lv2Instance instance (plugin, sampleRate, blockSize);
    instance.activate();
    instance.run (shortBlock);

    struct Sweep
    {
        std::string id;
        double minimum, step;
        int numSteps, numSentBack = 0;
        std::string firstSentBack;
    };

    std::vector<Sweep> sweeps;

    for (const auto& parameter : plugin.getParameters())
    {
        const auto id = parameter.uri.substr (std::strlen (quarnLv2Uri) + 1);
        ASSERT_EQ (parameterSteps.count (id), 1u) << id;
        const auto step = parameterSteps.at (id);
        sweeps.push_back ({ id, parameter.minimum, step, (int) std::lround ((parameter.maximum - parameter.minimum) / step) + 1, 0, {} });
    }

    ASSERT_EQ (sweeps.size(), parameterSteps.size());
    int numBlocks = 0;

    for (const auto& sweep : sweeps)
        numBlocks = std::max (numBlocks, sweep.numSteps);

    for (int k = 0; k < numBlocks; ++k)
    {
        for (const auto& sweep : sweeps)
            if (k < sweep.numSteps)
                instance.setParameter (sweep.id, (double) (float) (sweep.minimum + k * sweep.step));

        instance.run (shortBlock);

        const auto reported = reportedParameters (instance);

        for (auto& sweep : sweeps)
        {
            if (k >= sweep.numSteps || reported.count (sweep.id) == 0)
                continue;

            if (sweep.numSentBack++ == 0)
                sweep.firstSentBack = allDigits ((float) (sweep.minimum + k * sweep.step)) + " came back as " + allDigits (reported.at (sweep.id));
        }
    }

    for (const auto& sweep : sweeps)
        EXPECT_EQ (sweep.numSentBack, 0) << sweep.id << ": " << sweep.numSentBack << " of " << sweep.numSteps
                                         << " steps sent back, the first " << sweep.firstSentBack;
}

TEST_F (Lv2Bundle, RendersBitForBitAsTheVst3PluginAtSpreadZero)
{
    std::vector<ParameterChange> changes;

    for (const auto& setting : settings)
        changes.push_back ({ hashedParameterId (setting.id), 0, setting.normalised });

    const auto throughLv2 = renderPhraseThroughLv2 (plugin);
    const auto throughVst3 = renderThroughVst3 (changes);

    ASSERT_EQ (throughLv2.size(), throughVst3.size());
    EXPECT_GT (*std::max_element (throughLv2.begin(), throughLv2.end()), 0.01f) << "the phrase is heard";

    size_t differences = 0;

    for (size_t i = 0; i < throughLv2.size(); ++i)
        differences += std::memcmp (&throughLv2[i], &throughVst3[i], sizeof (float)) != 0 ? 1u : 0u;

    EXPECT_EQ (differences, 0u) << "of " << throughLv2.size() << " samples";
}

TEST_F (Lv2Bundle, StateSavedByTheHostRestoresTheParametersAndTheSound)
{
    Lv2Instance original (plugin, sampleRate, blockSize);
    original.activate();

    for (const auto& setting : settings)
        original.setParameter (setting.id, setting.plain);

    original.run (blockSize);
    const auto saved = original.saveState();
    ASSERT_NE (saved.find ("StateString"), std::string::npos) << saved;

    Lv2Instance restored (plugin, sampleRate, blockSize);
    restored.activate();
    ASSERT_TRUE (restored.restoreState (saved));

    // The restored parameters come back to the host as patch:Set messages in the next block.
    restored.run (blockSize);
    const auto reported = reportedParameters (restored);

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.id);
        ASSERT_EQ (reported.count (setting.id), 1u);
        EXPECT_FLOAT_EQ (reported.at (setting.id), (float) setting.plain);
    }

    EXPECT_EQ (restored.saveState(), saved);

    // The same sound as an instance given the settings directly.
    Lv2Instance fresh (plugin, sampleRate, blockSize);
    fresh.activate();

    for (const auto& setting : settings)
        fresh.setParameter (setting.id, setting.plain);

    fresh.run (blockSize);
    EXPECT_EQ (renderThroughLv2 (restored), renderThroughLv2 (fresh));
}

TEST_F (Lv2Bundle, SaveAnswersAsTheHostsStoreDoes)
{
    Lv2Instance instance (plugin, sampleRate, blockSize);
    instance.activate();
    instance.run (blockSize);

    // Whatever the host's store answers, the save answers too: a state that the host could not
    // keep is not reported as saved.
    for (const auto answer : { LV2_STATE_SUCCESS, LV2_STATE_ERR_UNKNOWN, LV2_STATE_ERR_BAD_TYPE,
                               LV2_STATE_ERR_BAD_FLAGS, LV2_STATE_ERR_NO_SPACE })
    {
        SCOPED_TRACE ((int) answer);
        int numStored = 0;

        const auto store = [&] (const Lv2Instance::Property& property)
        {
            EXPECT_FALSE (property.value.empty());
            ++numStored;
            return answer;
        };

        EXPECT_EQ (instance.save (store), answer);
        EXPECT_EQ (numStored, 1);
    }
}

#ifdef QUARN_FACTORY_BANK_PATH
#include <fstream>
#include <sstream>

TEST_F (Lv2Bundle, EachFactoryPresetRestoresTheValuesOfItsRowInTheBank)
{
    std::ifstream table (QUARN_FACTORY_BANK_PATH);
    std::vector<std::vector<std::string>> rows;

    for (std::string line; std::getline (table, line);)
    {
        std::vector<std::string> cells;
        std::istringstream cellStream (line);

        for (std::string cell; std::getline (cellStream, cell, '\t');)
            cells.push_back (cell);

        if (! cells.empty())
            rows.push_back (cells);
    }

    ASSERT_GT (rows.size(), 1u);
    const auto& header = rows.front();
    const auto presets = plugin.getPresets();
    EXPECT_EQ (presets.size(), rows.size() - 1);

    for (size_t row = 1; row < rows.size(); ++row)
    {
        const auto& name = rows[row][0];
        SCOPED_TRACE (name);
        const auto it = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.label == name; });
        ASSERT_NE (it, presets.end());

        Lv2Instance instance (plugin, sampleRate, blockSize);
        instance.activate();
        ASSERT_TRUE (instance.restorePreset (it->uri));
        instance.run (blockSize);
        auto reported = reportedParameters (instance);

        // The parameters' columns follow the meta-information's, the last of which is "tags".
        const auto firstParameter = (size_t) (std::find (header.begin(), header.end(), "tags") - header.begin()) + 1;
        ASSERT_LT (firstParameter, header.size());

        for (size_t column = firstParameter; column < header.size(); ++column)
        {
            SCOPED_TRACE (header[column]);
            const auto wanted = std::stof (rows[row][column]);
            const auto found = reported.find (header[column]);

            // The default value is not reported as a change; every other value is.
            const auto value = found != reported.end() ? found->second : [&]
            {
                const auto parameters = plugin.getParameters();
                return std::find_if (parameters.begin(), parameters.end(),
                                     [&] (const auto& p) { return p.uri == std::string (quarnLv2Uri) + ":" + header[column]; })->defaultValue;
            }();

            EXPECT_NEAR (value, wanted, 1.0e-4 * std::max (1.0f, std::abs (wanted)));
        }
    }
}
#endif
