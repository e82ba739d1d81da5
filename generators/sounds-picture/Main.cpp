/*
    quarn-sounds-picture OUTPUT.png SECONDS LABEL WAV [LABEL WAV ...]

    Draws a strip of spectrograms, one row per WAV file with its label ("Name|Category|...", the
    first field in bold, the rest beneath it), all on one time axis of SECONDS and one logarithmic
    frequency axis, for a side-by-side look at how sounds differ: the factory presets' renders of
    the demo phrase in the README.
*/

#include "../../source/editor/PictureTypeface.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>
#include <numeric>

using namespace juce;

namespace
{
    constexpr int width = 1200, labelWidth = 210, rowHeight = 54, rowGap = 6, topMargin = 34, bottomMargin = 30, rightMargin = 16;
    constexpr int fftOrder = 11, fftSize = 1 << fftOrder;
    constexpr double lowestFrequency = 40.0, highestFrequency = 16000.0;
    constexpr float floorDecibels = -110.0f, topDecibels = -10.0f;

    const Colour background { 0xff11151d }, text { 0xffe8ebf0 }, dimText { 0xff8f97a6 }, grid { 0x30ffffff };

    Colour spectrogramColour (float decibels)
    {
        static const ColourGradient gradient = []
        {
            ColourGradient result (background, 0.0f, 0.0f, Colour (0xffffffb0), 1.0f, 0.0f, false);
            result.addColour (0.35, Colour (0xff1b1f6e));
            result.addColour (0.6, Colour (0xff8a2be2));
            result.addColour (0.82, Colour (0xffff7b47));
            return result;
        }();

        return gradient.getColourAtPosition (jlimit (0.0, 1.0, (double) (decibels - floorDecibels) / (double) (topDecibels - floorDecibels)));
    }

    AudioBuffer<float> readWav (const File& file, double& sampleRate)
    {
        std::unique_ptr<AudioFormatReader> reader (WavAudioFormat().createReaderFor (new FileInputStream (file), true));

        if (reader == nullptr || reader->numChannels != 2)
            throw std::runtime_error (file.getFullPathName().toStdString() + " is not a stereo WAV file");

        AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        sampleRate = reader->sampleRate;
        return audio;
    }

    /** The mix of both channels over the first `seconds`, one column per time step, with a
        logarithmic frequency axis from highestFrequency at the top.
    */
    void drawSpectrogram (Image& image, Rectangle<int> area, const AudioBuffer<float>& audio, double sampleRate, double seconds)
    {
        std::vector<float> window ((size_t) fftSize);
        dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize, dsp::WindowingFunction<float>::blackmanHarris, false);
        const auto fullScale = 0.5f * std::accumulate (window.begin(), window.end(), 0.0f);
        const auto binWidth = sampleRate / fftSize;

        dsp::FFT fft (fftOrder);
        std::vector<float> frame ((size_t) fftSize * 2);
        Image::BitmapData pixels (image, Image::BitmapData::writeOnly);

        const auto frequencyAtRow = [&] (double row)
        {
            return highestFrequency * std::pow (lowestFrequency / highestFrequency, row / area.getHeight());
        };

        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto centre = (int64) ((x + 0.5) / area.getWidth() * seconds * sampleRate);
            std::fill (frame.begin(), frame.end(), 0.0f);

            for (int i = 0; i < fftSize; ++i)
                if (const auto n = centre - fftSize / 2 + i; n >= 0 && n < audio.getNumSamples())
                    frame[(size_t) i] = 0.5f * (audio.getSample (0, (int) n) + audio.getSample (1, (int) n)) * window[(size_t) i];

            fft.performFrequencyOnlyForwardTransform (frame.data(), true);

            for (int y = 0; y < area.getHeight(); ++y)
            {
                const auto highBin = jmin (fftSize / 2, (int) std::ceil (frequencyAtRow (y) / binWidth));
                const auto lowBin = jmin (highBin, (int) std::floor (frequencyAtRow (y + 1) / binWidth));
                const auto peak = *std::max_element (frame.begin() + lowBin, frame.begin() + highBin + 1);
                pixels.setPixelColour (area.getX() + x, area.getY() + y, spectrogramColour (Decibels::gainToDecibels (peak / fullScale, floorDecibels)));
            }
        }
    }

    Image drawStrip (const std::vector<std::pair<String, File>>& rows, double seconds)
    {
        const auto height = topMargin + (int) rows.size() * (rowHeight + rowGap) + bottomMargin;
        const Rectangle<int> plots (labelWidth, topMargin, width - labelWidth - rightMargin, (int) rows.size() * (rowHeight + rowGap) - rowGap);

        // Every text in the typeface the plug-in embeds, whatever fonts this machine has, and no
        // connection to a display.
        const PictureTypeface typeface;

        Image image (Image::RGB, width, height, true);
        Graphics g (image);
        g.fillAll (background);

        g.setColour (dimText);
        g.setFont (13.0f);
        g.drawText ("The demo phrase through each preset: spectrograms, " + String (lowestFrequency, 0) + " Hz to "
                        + String (highestFrequency / 1000.0, 0) + " kHz on a logarithmic scale",
                    Rectangle<int> (labelWidth, 8, plots.getWidth(), 18), Justification::centredLeft);

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const Rectangle<int> row (plots.getX(), topMargin + (int) i * (rowHeight + rowGap), plots.getWidth(), rowHeight);
            double sampleRate = 0.0;
            const auto audio = readWav (rows[i].second, sampleRate);
            drawSpectrogram (image, row, audio, sampleRate, seconds);

            const auto fields = StringArray::fromTokens (rows[i].first, "|", "");
            g.setColour (text);
            g.setFont (15.0f);
            g.drawText (fields[0], 12, row.getY() + 8, labelWidth - 20, 20, Justification::centredLeft);
            g.setColour (dimText);
            g.setFont (13.0f);
            g.drawText (fields.joinIntoString ("|", 1), 12, row.getY() + 28, labelWidth - 20, 18, Justification::centredLeft);
        }

        // One time axis for every row.
        g.setFont (12.0f);

        for (int second = 0; second <= (int) seconds; second += 2)
        {
            const auto x = plots.getX() + (int) std::round (second / seconds * plots.getWidth());
            g.setColour (grid);
            g.drawVerticalLine (x, (float) plots.getY(), (float) plots.getBottom());
            g.setColour (dimText);
            g.drawText (String (second) + " s", x - 30, plots.getBottom() + 6, 60, 16, Justification::centred);
        }

        return image;
    }
}

int main (int argc, char* argv[])
{
    if (argc < 5 || argc % 2 != 1)
    {
        std::cerr << "usage: quarn-sounds-picture OUTPUT.png SECONDS LABEL WAV [LABEL WAV ...]" << std::endl;
        return 2;
    }

    try
    {
        const ScopedJuceInitialiser_GUI juceInitialiser;
        const auto seconds = String (argv[2]).getDoubleValue();

        if (seconds <= 0.0)
            throw std::runtime_error ("SECONDS must be above 0");

        std::vector<std::pair<String, File>> rows;

        for (int i = 3; i + 1 < argc; i += 2)
            rows.emplace_back (String::fromUTF8 (argv[i]), File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]));

        const auto output = File::getCurrentWorkingDirectory().getChildFile (argv[1]);
        output.deleteFile();
        FileOutputStream stream (output);

        if (! stream.openedOk() || ! PNGImageFormat().writeImageToStream (drawStrip (rows, seconds), stream))
            throw std::runtime_error ("cannot write " + output.getFullPathName().toStdString());

        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "quarn-sounds-picture: " << error.what() << std::endl;
        return 1;
    }
}
