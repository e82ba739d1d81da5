#include "../../source/editor/QuarnEditor.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
    struct ControlRow
    {
        const char* id;
        juce::Slider::SliderStyle style;
        juce::Rectangle<int> bounds;
        const char* suffix;
        const char* defaultText;   // what the value box shows for the parameter's default
    };

    // The nine controls in creation order, which is also their order among the editor's children.
    const std::vector<ControlRow> controlRows
    {
        { "shape",   juce::Slider::LinearVertical,               {   0, 100, 100, 200 }, "",   "0.00" },
        { "spread",  juce::Slider::LinearVertical,               { 100, 100, 100, 200 }, "",   "0.100" },
        { "attack",  juce::Slider::RotaryHorizontalVerticalDrag, { 200, 100, 100, 100 }, "",   "0.200" },
        { "release", juce::Slider::RotaryHorizontalVerticalDrag, { 200, 200, 100, 100 }, "",   "0.600" },
        { "dirt",    juce::Slider::LinearVertical,               { 300, 100, 100, 200 }, "",   "0.00" },
        { "space",   juce::Slider::LinearVertical,               { 400, 100, 100, 200 }, "",   "0.40" },
        { "tone",    juce::Slider::LinearBar,                    {   0, 350, 100,  30 }, "%",  "100%" },
        { "unison",  juce::Slider::LinearBar,                    { 100, 350, 100,  30 }, "",   "32" },
        { "master",  juce::Slider::LinearBar,                    { 400, 350, 100,  30 }, "dB", "0.00dB" },
    };

    juce::RangedAudioParameter& parameterOf (QuarnAudioProcessor& processor, const char* id)
    {
        return *processor.treeState.getParameter (id);
    }

    float valueOf (QuarnAudioProcessor& processor, const char* id)
    {
        auto& parameter = parameterOf (processor, id);
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    juce::Slider& sliderAt (juce::Component& editor, int index)
    {
        auto* slider = dynamic_cast<juce::Slider*> (editor.getChildComponent (index));

        if (slider == nullptr)
            throw std::runtime_error ("child " + std::to_string (index) + " is not a slider");

        return *slider;
    }

    juce::Label& valueBoxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;

        throw std::runtime_error ("the slider has no value box");
    }

    /** A left-button mouse event on a component, in its own coordinates. */
    juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position,
                                   juce::Point<float> downPosition, int clicks, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now,
                 downPosition, now, clicks, dragged };
    }

    /** Presses, drags in steps and releases the left button, as a user's hand would. */
    void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
    {
        component.mouseDown (mouseEventOn (component, from, from, 1, false));

        for (int step = 1; step <= 4; ++step)
            component.mouseDrag (mouseEventOn (component, from + (to - from) * (float) step / 4.0f, from, 1, true));

        component.mouseUp (mouseEventOn (component, to, from, 1, true));
    }

    /** What the processor tells the host, through the same listener the plug-in wrapper uses. */
    struct HostRecorder  : juce::AudioProcessorListener
    {
        struct Call
        {
            char type;   // 'b' gesture begin, 'c' change, 'e' gesture end
            int index;
        };

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override  { calls.push_back ({ 'c', index }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override       {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { calls.push_back ({ 'b', index }); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { calls.push_back ({ 'e', index }); }

        /** The call types for one parameter, in order, as a string like "bcce". */
        std::string typesFor (int index) const
        {
            std::string types;

            for (const auto& call : calls)
                if (call.index == index)
                    types += call.type;

            return types;
        }

        std::vector<Call> calls;
    };

    /** Dispatches every message posted so far; usable once per message manager. */
    void dispatchPendingMessages()
    {
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    class EditorTest  : public ::testing::Test
    {
    protected:
        juce::ScopedJuceInitialiser_GUI gui;
        QuarnAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    };

    constexpr juce::uint32 grey = 0xff808080, darkGrey = 0xff5b5b5b, translucentDarkGrey = 0x805b5b5b;
}

TEST_F (EditorTest, IsAFixedSizeQuarnEditor)
{
    EXPECT_NE (dynamic_cast<QuarnEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 500, 400));
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (editor->resizableCorner, nullptr);
    EXPECT_EQ (editor->getNumChildComponents(), 11);
}

TEST_F (EditorTest, ControlsFollowTheTable)
{
    for (size_t i = 0; i < controlRows.size(); ++i)
    {
        const auto& row = controlRows[i];
        SCOPED_TRACE (row.id);
        auto& slider = sliderAt (*editor, (int) i);
        auto& parameter = parameterOf (processor, row.id);
        const auto& range = parameter.getNormalisableRange();

        EXPECT_EQ (slider.getSliderStyle(), row.style);
        EXPECT_EQ (slider.getBounds(), row.bounds);
        EXPECT_TRUE (slider.isVisible());

        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_FALSE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), 70);
        EXPECT_EQ (slider.getTextBoxHeight(), 20);
        EXPECT_EQ (slider.getTextValueSuffix(), row.suffix);

        auto& valueBox = valueBoxOf (slider);
        EXPECT_EQ (valueBox.getText(), row.defaultText);
        EXPECT_FALSE (valueBox.isEditableOnSingleClick() || valueBox.isEditableOnDoubleClick());

        EXPECT_DOUBLE_EQ (slider.getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), range.end);
        EXPECT_DOUBLE_EQ (slider.getInterval(), range.interval);
        EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), range.convertFrom0to1 (0.5f), 1.0e-6);
        EXPECT_FLOAT_EQ ((float) slider.getValue(), range.convertFrom0to1 (parameter.getDefaultValue()));
    }
}

TEST_F (EditorTest, NoTwoChildrenOverlapAndAllLieInside)
{
    for (int i = 0; i < editor->getNumChildComponents(); ++i)
    {
        const auto bounds = editor->getChildComponent (i)->getBounds();
        EXPECT_TRUE (editor->getLocalBounds().contains (bounds)) << i;

        for (int j = i + 1; j < editor->getNumChildComponents(); ++j)
            EXPECT_FALSE (bounds.intersects (editor->getChildComponent (j)->getBounds())) << i << " and " << j;
    }
}

TEST_F (EditorTest, LinksShowTheirNamesAndOpenWebPages)
{
    struct LinkRow { int index; const char* text; const char* url; juce::Rectangle<int> bounds; };

    for (const auto& row : { LinkRow { 9,  "Osterin", QUARN_MAKER_URL,  { 300, 10, 100, 20 } },
                             LinkRow { 10, "Aldmere", QUARN_ARTIST_URL, { 400, 10, 100, 20 } } })
    {
        SCOPED_TRACE (row.text);
        auto* link = dynamic_cast<juce::HyperlinkButton*> (editor->getChildComponent (row.index));
        ASSERT_NE (link, nullptr);

        EXPECT_EQ (link->getButtonText(), row.text);
        EXPECT_EQ (link->getURL().toString (true), row.url);
        EXPECT_TRUE (link->getURL().isWellFormed());
        EXPECT_TRUE (link->getURL().getScheme() == "https" || link->getURL().getScheme() == "http");
        EXPECT_NE (link->getURL().getDomain(), "");
        EXPECT_EQ (link->getBounds(), row.bounds);
        EXPECT_TRUE (link->isVisible());
    }
}

TEST (EditorColours, SetOnQuarnsSharedLookAndFeelWhichOutlivesEachEditorButNotTheLast)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    const std::pair<int, juce::uint32> expected[] =
    {
        { juce::Slider::thumbColourId,               grey },
        { juce::Slider::trackColourId,               darkGrey },
        { juce::Slider::backgroundColourId,          translucentDarkGrey },
        { juce::Slider::rotarySliderFillColourId,    translucentDarkGrey },
        { juce::Slider::rotarySliderOutlineColourId, darkGrey },
    };

    QuarnAudioProcessor first, second;
    auto firstEditor = std::unique_ptr<juce::AudioProcessorEditor> (first.createEditor());

    // While an editor is open, Quarn's look-and-feel is the default, which every editor uses.
    auto& shared = juce::LookAndFeel::getDefaultLookAndFeel();
    ASSERT_NE (dynamic_cast<QuarnLookAndFeel*> (&shared), nullptr);
    EXPECT_EQ (&firstEditor->getLookAndFeel(), &shared);

    for (const auto& [id, argb] : expected)
        shared.setColour (id, juce::Colours::red);

    auto secondEditor = std::unique_ptr<juce::AudioProcessorEditor> (second.createEditor());
    EXPECT_EQ (&secondEditor->getLookAndFeel(), &shared);
    firstEditor.reset();

    ASSERT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &shared);

    for (const auto& [id, argb] : expected)
    {
        EXPECT_EQ (shared.findColour (id).getARGB(), argb) << std::hex << id;
        EXPECT_EQ (sliderAt (*secondEditor, 2).findColour (id).getARGB(), argb) << std::hex << id;
    }

    // Everything else keeps the look-and-feel's own colours.
    EXPECT_EQ (shared.findColour (juce::Slider::textBoxTextColourId),
               juce::LookAndFeel_V4().findColour (juce::Slider::textBoxTextColourId));

    // With the last editor gone, the framework's own default is back.
    secondEditor.reset();
    EXPECT_EQ (dynamic_cast<QuarnLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (EditorTest, ParameterChangesMoveTheControls)
{
    for (size_t i = 0; i < controlRows.size(); ++i)
    {
        const auto& row = controlRows[i];
        SCOPED_TRACE (row.id);
        auto& parameter = parameterOf (processor, row.id);
        parameter.setValueNotifyingHost (0.3f);

        auto& slider = sliderAt (*editor, (int) i);
        EXPECT_FLOAT_EQ ((float) slider.getValue(), valueOf (processor, row.id));
        EXPECT_EQ (valueBoxOf (slider).getText(), parameter.getCurrentValueAsText() + row.suffix);
    }
}

TEST_F (EditorTest, AutomationFromTheAudioThreadWhileProcessingReachesTheControls)
{
    processor.prepareToPlay (48000.0, 128);
    constexpr float finalValue = 0.7f;

    std::thread audioThread ([this]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        for (int block = 0; block <= 50; ++block)
        {
            const auto value = block == 50 ? finalValue : (float) block / 50.0f;

            // As a host's automation arrives: set on the audio thread, then the block renders.
            for (const auto& row : controlRows)
                parameterOf (processor, row.id).setValueNotifyingHost (value);

            processor.processBlock (buffer, midi);
            midi.clear();
        }
    });

    audioThread.join();
    dispatchPendingMessages();

    for (size_t i = 0; i < controlRows.size(); ++i)
    {
        const auto& row = controlRows[i];
        SCOPED_TRACE (row.id);
        EXPECT_FLOAT_EQ ((float) sliderAt (*editor, (int) i).getValue(),
                         parameterOf (processor, row.id).convertFrom0to1 (finalValue));
    }
}

TEST_F (EditorTest, DraggingAControlChangesItsParameterInsideOneGesture)
{
    HostRecorder host;
    processor.addListener (&host);

    for (size_t i = 0; i < controlRows.size(); ++i)
    {
        const auto& row = controlRows[i];
        SCOPED_TRACE (row.id);
        auto& slider = sliderAt (*editor, (int) i);
        auto& parameter = parameterOf (processor, row.id);
        parameter.setValueNotifyingHost (0.5f);
        host.calls.clear();

        // Towards the low end: down a vertical slider or a knob, left along a bar.
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        const auto towardsLow = row.style == juce::Slider::LinearBar ? juce::Point<float> (-30.0f, 0.0f)
                                                                     : juce::Point<float> (0.0f, 40.0f);
        drag (slider, centre, centre + towardsLow);

        EXPECT_LT (parameter.getValue(), 0.5f);
        EXPECT_FLOAT_EQ ((float) slider.getValue(), valueOf (processor, row.id));

        const auto types = host.typesFor (parameter.getParameterIndex());
        EXPECT_GE (types.size(), 3u);
        EXPECT_EQ (types.front(), 'b');
        EXPECT_EQ (types.back(), 'e');
        EXPECT_EQ (types.substr (1, types.size() - 2).find_first_not_of ('c'), std::string::npos) << types;
        EXPECT_EQ (host.calls.size(), types.size()) << "another parameter was touched";
    }

    processor.removeListener (&host);
}

TEST_F (EditorTest, DoubleClickReturnsToTheDefault)
{
    HostRecorder host;
    processor.addListener (&host);

    for (size_t i = 0; i < controlRows.size(); ++i)
    {
        const auto& row = controlRows[i];
        SCOPED_TRACE (row.id);
        auto& slider = sliderAt (*editor, (int) i);
        auto& parameter = parameterOf (processor, row.id);
        parameter.setValueNotifyingHost (0.37f);
        host.calls.clear();

        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDoubleClick (mouseEventOn (slider, centre, centre, 2, false));

        EXPECT_FLOAT_EQ (valueOf (processor, row.id), parameter.convertFrom0to1 (parameter.getDefaultValue()));
        EXPECT_EQ (valueBoxOf (slider).getText(), row.defaultText);
        EXPECT_EQ (host.typesFor (parameter.getParameterIndex()), "bce");
    }

    processor.removeListener (&host);
}

TEST_F (EditorTest, ReopeningShowsTheCurrentValues)
{
    auto& shape = sliderAt (*editor, 0);
    drag (shape, shape.getLocalBounds().getCentre().toFloat(), { 50.0f, 120.0f });
    const auto shapeAfterDrag = valueOf (processor, "shape");
    ASSERT_GT (shapeAfterDrag, 0.0f);

    editor.reset();
    parameterOf (processor, "master").setValueNotifyingHost (0.2f);
    editor.reset (processor.createEditor());

    EXPECT_FLOAT_EQ ((float) sliderAt (*editor, 0).getValue(), shapeAfterDrag);
    EXPECT_FLOAT_EQ ((float) sliderAt (*editor, 8).getValue(), -9.0f);
    EXPECT_EQ (valueBoxOf (sliderAt (*editor, 8)).getText(), "-9.00dB");

    for (size_t i = 1; i < 8; ++i)
        EXPECT_EQ (valueBoxOf (sliderAt (*editor, (int) i)).getText(), controlRows[i].defaultText) << controlRows[i].id;
}

TEST_F (EditorTest, SnapshotShowsThePictureWhereNoChildCovers)
{
    const auto picture = juce::ImageCache::getFromMemory (BinaryData::ui_png, BinaryData::ui_pngSize);
    ASSERT_EQ (picture.getBounds(), editor->getLocalBounds());

    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (snapshot.getBounds(), editor->getLocalBounds());

    juce::RectangleList<int> covered;

    for (auto* child : editor->getChildren())
        covered.addWithoutMerging (child->getBounds());

    int comparedPixels = 0, mismatches = 0;

    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 500; ++x)
            if (! covered.containsPoint ({ x, y }))
            {
                ++comparedPixels;
                mismatches += snapshot.getPixelAt (x, y) != picture.getPixelAt (x, y) ? 1 : 0;
            }

    EXPECT_GT (comparedPixels, 500 * 400 / 4);
    EXPECT_EQ (mismatches, 0);

    // Every child draws itself over the picture.
    for (auto* child : editor->getChildren())
    {
        int changed = 0;

        for (int y = child->getY(); y < child->getBottom(); ++y)
            for (int x = child->getX(); x < child->getRight(); ++x)
                changed += snapshot.getPixelAt (x, y) != picture.getPixelAt (x, y) ? 1 : 0;

        EXPECT_GT (changed, 50) << child->getBounds().toString();
    }
}

// The pictures a host shows before loading the plug-in are the editor as it draws itself here,
// pixel for pixel, at both scales: drawn when the bundle was built, with whatever fonts the
// framework was offered then, and here (CTest runs this again offered no fonts, and only others).
TEST_F (EditorTest, DrawsTheBundlesSnapshotsPixelForPixel)
{
    const auto folder = juce::File (QUARN_BUNDLE_PATH).getChildFile ("Contents/Resources/Snapshots");

    for (const auto& [scale, suffix] : { std::pair { 1.0f, "" }, std::pair { 2.0f, "_2.0x" } })
    {
        SCOPED_TRACE (scale);
        const auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*_snapshot") + suffix + ".png");
        ASSERT_EQ (files.size(), 1);

        // Through a PNG file as the bundle's went, since a pixel that is not opaque comes back
        // from one only nearly the same.
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (editor->createComponentSnapshot (editor->getLocalBounds(), true, scale), png));
        const auto snapshot = juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
        const auto reference = juce::ImageFileFormat::loadFrom (files[0]);
        ASSERT_EQ (snapshot.getBounds(), reference.getBounds());

        int mismatches = 0;

        for (int y = 0; y < snapshot.getHeight(); ++y)
            for (int x = 0; x < snapshot.getWidth(); ++x)
                mismatches += snapshot.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (mismatches, 0);
    }
}

TEST (EditorPicture, IsAnOpaque500By400RgbaPng)
{
    const auto* data = reinterpret_cast<const juce::uint8*> (BinaryData::ui_png);
    ASSERT_GT (BinaryData::ui_pngSize, 33);

    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    EXPECT_EQ (std::memcmp (data, signature, sizeof (signature)), 0);
    EXPECT_EQ (std::memcmp (data + 12, "IHDR", 4), 0);
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (data + 16), 500u);
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (data + 20), 400u);
    EXPECT_EQ (data[24], 8) << "bits per channel";
    EXPECT_EQ (data[25], 6) << "colour type RGBA";
    EXPECT_EQ (data[28], 0) << "interlacing";

    const juce::ScopedJuceInitialiser_GUI gui;
    const auto picture = juce::ImageCache::getFromMemory (BinaryData::ui_png, BinaryData::ui_pngSize);
    ASSERT_TRUE (picture.isValid());

    int translucent = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            translucent += picture.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;

    EXPECT_EQ (translucent, 0);
}
