#include "Picture.h"

#include "../../source/editor/PictureTypeface.h"

#include <cmath>

using namespace juce;

namespace
{
    constexpr int width = 1200, height = 760;
    constexpr int leftMargin = 72, rightMargin = 20, topMargin = 40, bottomMargin = 40;
    constexpr int waveformHeight = 130, gap = 14;

    constexpr auto floorDecibels = PictureSummary::floorDecibels;

    const Colour background   { 0xff11151d };
    const Colour panel        { 0xff1a202b };
    const Colour gridLine     { 0x22ffffff };
    const Colour text         { 0xffc8ced8 };
    const Colour leftColour   { 0xffff7b47 };
    const Colour rightColour  { 0xff4fc3f7 };

    //==============================================================================
    void drawWaveform (Graphics& g, Rectangle<int> area, const PictureSummary& summary, int channel, float scale, Colour colour)
    {
        g.setColour (panel);
        g.fillRect (area);
        g.setColour (gridLine);
        g.fillRect (area.getX(), area.getCentreY(), area.getWidth(), 1);

        const auto numSamples = summary.getLength();

        if (numSamples == 0)
            return;

        const auto halfHeight = (float) area.getHeight() * 0.5f;
        const auto centre = (float) area.getCentreY();
        g.setColour (colour);

        // Each pixel column shows the whole range of the samples it covers.
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto first = (int64) x * numSamples / area.getWidth();
            const auto last = jmax (first + 1, (int64) (x + 1) * numSamples / area.getWidth());
            const auto range = summary.getRange (channel, first, jmin (last, numSamples));

            const auto top = centre - jlimit (-1.0f, 1.0f, range.getEnd() * scale) * halfHeight;
            const auto bottom = centre - jlimit (-1.0f, 1.0f, range.getStart() * scale) * halfHeight;
            g.fillRect ((float) (area.getX() + x), top, 1.0f, jmax (1.0f, bottom - top));
        }
    }

    //==============================================================================
    /** Dark for silence through blue and purple to orange and pale yellow for full scale. */
    Colour spectrogramColour (float decibels)
    {
        static const ColourGradient gradient = []
        {
            ColourGradient result (background, 0.0f, 0.0f, Colour (0xffffffb0), 1.0f, 0.0f, false);
            result.addColour (0.3, Colour (0xff1b1f6e));
            result.addColour (0.55, Colour (0xff8a2be2));
            result.addColour (0.8, Colour (0xffff7b47));
            return result;
        }();

        return gradient.getColourAtPosition (jlimit (0.0, 1.0, (double) (decibels - floorDecibels) / (double) -floorDecibels));
    }

    void drawSpectrogram (Image& image, Rectangle<int> area, const PictureSummary& summary)
    {
        jassert (area.getHeight() == summary.getNumSpectrogramRows());
        const auto numSamples = summary.getLength();
        Image::BitmapData pixels (image, Image::BitmapData::writeOnly);

        for (int x = 0; x < area.getWidth(); ++x)
        {
            // The frame of the mix centred nearest the column's time.
            const auto* levels = summary.getSpectrum ((int64) ((x + 0.5) * numSamples / area.getWidth()));

            for (int y = 0; y < area.getHeight(); ++y)
                pixels.setPixelColour (area.getX() + x, area.getY() + y, spectrogramColour (levels[y]));
        }
    }

    void drawFrequencyAxis (Graphics& g, Rectangle<int> area, double topFrequency)
    {
        constexpr auto lowestFrequency = PictureSummary::lowestFrequency;

        for (const auto frequency : { 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
        {
            if (frequency > topFrequency)
                break;

            const auto y = area.getY() + (int) std::round (area.getHeight() * std::log (topFrequency / frequency) / std::log (topFrequency / lowestFrequency));
            const auto label = frequency >= 1000 ? String (frequency / 1000) + "k" : String (frequency);

            g.setColour (gridLine);
            g.fillRect (area.getX(), y, area.getWidth(), 1);
            g.setColour (text);
            g.drawText (label, area.getX() - 40, y - 8, 34, 16, Justification::centredRight);
        }

        g.drawText ("Hz", 4, area.getY(), 20, area.getHeight(), Justification::centredLeft);
    }

    /** Seconds between time marks: 1, 2 or 5 times a power of ten, giving about ten marks. */
    double timeStep (double duration)
    {
        const auto rough = jmax (duration / 10.0, 1.0e-3);
        const auto power = std::pow (10.0, std::floor (std::log10 (rough)));

        for (const auto multiple : { 1.0, 2.0, 5.0 })
            if (multiple * power >= rough)
                return multiple * power;

        return 10.0 * power;
    }

    void drawTimeAxis (Graphics& g, Rectangle<int> plots, int labelsY, double duration)
    {
        if (duration <= 0.0)
            return;

        const auto step = timeStep (duration);

        for (int mark = 0; mark * step <= duration; ++mark)
        {
            const auto seconds = mark * step;
            const auto x = plots.getX() + (int) std::round (plots.getWidth() * seconds / duration);

            g.setColour (gridLine);
            g.fillRect (x, plots.getY(), 1, plots.getHeight());
            g.setColour (text);
            g.drawText (String (seconds, step < 1.0 ? 2 : 0) + " s", x - 40, labelsY, 80, 16, Justification::centred);
        }
    }

    /** Where the plots lie: the two waveforms, then the spectrogram, sharing one time axis. */
    struct Layout
    {
        Rectangle<int> plots, left, right, spectrogram;
    };

    Layout getLayout()
    {
        Layout layout;
        layout.plots = { leftMargin, topMargin, width - leftMargin - rightMargin, height - topMargin - bottomMargin };
        auto remaining = layout.plots;
        layout.left = remaining.removeFromTop (waveformHeight);
        remaining.removeFromTop (gap);
        layout.right = remaining.removeFromTop (waveformHeight);
        remaining.removeFromTop (gap * 2);
        layout.spectrogram = remaining;
        return layout;
    }
}

int getSpectrogramRows()
{
    return getLayout().spectrogram.getHeight();
}

Image drawPicture (const PictureSummary& summary, const String& title)
{
    // Every text in the typeface the plug-in embeds, whatever fonts this machine has, and no
    // connection to a display.
    const PictureTypeface typeface;

    Image image (Image::RGB, width, height, true);
    Graphics g (image);
    g.fillAll (background);
    g.setFont (14.0f);

    const auto layout = getLayout();
    const auto& plots = layout.plots;

    // The waveforms fill their panels at the render's peak, so quiet renders stay readable.
    const auto peak = summary.getPeak();
    const auto scale = peak > 0.0f ? 1.0f / peak : 1.0f;

    drawWaveform (g, layout.left, summary, 0, scale, leftColour);
    drawWaveform (g, layout.right, summary, 1, scale, rightColour);
    drawSpectrogram (image, layout.spectrogram, summary);

    g.setColour (text);
    g.drawText (title, plots.getX(), 10, plots.getWidth(), 20, Justification::centredLeft);

    if (peak > 0.0f)
        g.drawText ("waveforms scaled to the peak, " + String (Decibels::gainToDecibels (peak), 1) + " dBFS",
                    plots.getX(), 10, plots.getWidth(), 20, Justification::centredRight);

    for (const auto& [area, name] : { std::pair { layout.left, "left" }, std::pair { layout.right, "right" } })
        g.drawText (name, 4, area.getY(), leftMargin - 12, area.getHeight(), Justification::centredRight);

    drawFrequencyAxis (g, layout.spectrogram, summary.getTopFrequency());
    drawTimeAxis (g, plots, plots.getBottom() + 10, (double) summary.getLength() / summary.getSampleRate());
    return image;
}

void writePng (const PendingFile& file, const Image& picture)
{
    auto stream = file.openStream();

    const auto written = PNGImageFormat().writeImageToStream (picture, *stream);
    file.close (*stream);

    if (! written)
        file.fail ("writing the PNG picture failed");
}
