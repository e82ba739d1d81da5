/*
    quarn-ui-picture OUTPUT.png

    Draws Quarn's editor background: the dark ground, the wordmark, every caption
    and the small line pictograms. The editor's controls are drawn over this picture
    at fixed bounds, so everything here is laid out on the editor's five 100-pixel
    columns and leaves the controls' own areas calm.
*/

#include "../../source/editor/PictureTypeface.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

using namespace juce;

namespace
{
    constexpr int width = 500;
    constexpr int height = 400;
    constexpr float columnWidth = 100.0f;

    const Colour groundTop    { 0xff1e2431 };
    const Colour groundBottom { 0xff11151d };
    const Colour caption      { Colours::white };
    const Colour pictogram    { 0xffb4bbc8 };
    const Colour accent       { 0xffff7b47 };

    // One stroke for every pictogram keeps the line weights consistent.
    const PathStrokeType pictogramStroke { 1.5f, PathStrokeType::curved, PathStrokeType::rounded };

    float columnX (int column)
    {
        return (float) column * columnWidth;
    }

    //==============================================================================
    /*  Captions are placed by their ink rather than their font metrics: top and bottom
        are where a word with both an ascender and a descender would reach, so words
        without them still share one baseline and one size per row.
    */
    void drawCaption (Graphics& g, const String& text, float centreX, float top, float bottom)
    {
        const Font reference (100.0f);

        Path extent;
        GlyphArrangement referenceGlyphs;
        referenceGlyphs.addLineOfText (reference, "dp", 0.0f, 0.0f);
        referenceGlyphs.createPath (extent);

        const auto referenceBounds = extent.getBounds();
        const auto scale = (bottom - top) / referenceBounds.getHeight();
        const auto baseline = top - referenceBounds.getY() * scale;

        Path word;
        GlyphArrangement glyphs;
        glyphs.addLineOfText (reference.withHeight (100.0f * scale), text, 0.0f, baseline);
        glyphs.createPath (word);

        word.applyTransform (AffineTransform::translation (centreX - word.getBounds().getCentreX(), 0.0f));
        g.fillPath (word);
    }

    //==============================================================================
    Path sineThenSaw (Rectangle<float> r)
    {
        // One sine period morphing into one saw period: the waveform control.
        Path p;
        const auto half = r.getWidth() * 0.5f;

        for (int i = 0; i <= 32; ++i)
        {
            const auto t = (float) i / 32.0f;
            const auto point = Point<float> (r.getX() + t * half,
                                             r.getCentreY() - std::sin (t * MathConstants<float>::twoPi) * r.getHeight() * 0.5f);

            if (i == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }

        const auto quarter = half * 0.5f;
        p.lineTo (r.getX() + half + quarter, r.getY());
        p.lineTo (r.getX() + half + quarter, r.getBottom());
        p.lineTo (r.getRight(), r.getCentreY());
        return p;
    }

    Path fan (Rectangle<float> r)
    {
        // Voices leaving one pitch and spreading apart.
        Path p;
        const auto origin = Point<float> (r.getX(), r.getCentreY());

        for (int voice = -2; voice <= 2; ++voice)
        {
            p.startNewSubPath (origin);
            p.lineTo (r.getRight(), r.getCentreY() + (float) voice * r.getHeight() * 0.25f);
        }

        return p;
    }

    Path attackRamp (Rectangle<float> r)
    {
        Path p;
        p.startNewSubPath (r.getBottomLeft());
        p.quadraticTo (r.getX() + r.getWidth() * 0.2f, r.getY(), r.getX() + r.getWidth() * 0.55f, r.getY());
        p.lineTo (r.getTopRight());
        return p;
    }

    Path releaseRamp (Rectangle<float> r)
    {
        Path p;
        p.startNewSubPath (r.getTopLeft());
        p.lineTo (r.getX() + r.getWidth() * 0.35f, r.getY());
        p.quadraticTo ({ r.getX() + r.getWidth() * 0.5f, r.getBottom() }, r.getBottomRight());
        return p;
    }

    Path clippedSine (Rectangle<float> r)
    {
        // Two sine periods driven past the rails: distortion.
        Path p;
        const auto rail = r.getHeight() * 0.5f;

        for (int i = 0; i <= 64; ++i)
        {
            const auto t = (float) i / 64.0f;
            const auto driven = jlimit (-1.0f, 1.0f, 1.8f * std::sin (t * 2.0f * MathConstants<float>::twoPi));
            const auto point = Point<float> (r.getX() + t * r.getWidth(), r.getCentreY() - driven * rail);

            if (i == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }

        return p;
    }

    Path reflections (Rectangle<float> r)
    {
        // A direct sound followed by ever denser, ever quieter echoes: a room.
        Path p;
        p.startNewSubPath (r.getX(), r.getBottom());
        p.lineTo (r.getX(), r.getY());

        for (int i = 0; i < 9; ++i)
        {
            const auto x = r.getX() + 8.0f + (float) i * 4.5f;
            const auto level = std::exp (-0.32f * (float) i) * 0.8f;

            p.startNewSubPath (x, r.getBottom());
            p.lineTo (x, r.getBottom() - level * r.getHeight());
        }

        return p;
    }

    Path amountScale (Rectangle<float> r)
    {
        // Ticks growing left to right: "more" of whatever the slider above sets.
        Path p;
        constexpr int ticks = 8;

        for (int i = 0; i < ticks; ++i)
        {
            const auto t = (float) i / (float) (ticks - 1);
            const auto x = r.getX() + t * r.getWidth();

            p.startNewSubPath (x, r.getBottom());
            p.lineTo (x, r.getBottom() - (0.25f + 0.75f * t) * r.getHeight());
        }

        return p;
    }

    //==============================================================================
    void drawGround (Graphics& g)
    {
        // Fill everything first: every pixel of the picture has to be opaque.
        g.setGradientFill (ColourGradient::vertical (groundTop, 0.0f, groundBottom, (float) height));
        g.fillAll();

        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.05f), 150.0f, 40.0f,
                                           Colours::transparentWhite, 150.0f, 340.0f, true));
        g.fillAll();

        // The header band, a touch darker, with a hairline beneath it.
        g.setColour (Colours::black.withAlpha (0.18f));
        g.fillRect (0.0f, 0.0f, (float) width, 36.0f);
        g.setColour (Colours::white.withAlpha (0.07f));
        g.fillRect (0.0f, 36.0f, (float) width, 1.0f);
    }

    void drawCard (Graphics& g, Rectangle<float> r)
    {
        g.setGradientFill (ColourGradient::vertical (Colours::white.withAlpha (0.045f), r.getY(),
                                                     Colours::white.withAlpha (0.015f), r.getBottom()));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (Colours::white.withAlpha (0.06f));
        g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
    }

    void drawKnobScale (Graphics& g, Point<float> centre)
    {
        // Dots just outside the knob's arc, over the same 7 to 5 o'clock sweep a rotary slider uses.
        constexpr int dots = 11;
        const auto start = MathConstants<float>::pi * 1.2f;
        const auto end = MathConstants<float>::pi * 2.8f;

        g.setColour (pictogram.withAlpha (0.35f));

        for (int i = 0; i < dots; ++i)
        {
            const auto angle = start + (end - start) * (float) i / (float) (dots - 1);
            const auto dot = centre.getPointOnCircumference (36.0f, angle);
            g.fillEllipse (Rectangle<float> (2.0f, 2.0f).withCentre (dot));
        }
    }

    void drawHeader (Graphics& g)
    {
        // The mark: a saw wave cut out of an accent tile, Quarn's sound in one glyph.
        const Rectangle<float> tile (14.0f, 7.0f, 24.0f, 24.0f);
        g.setGradientFill (ColourGradient::vertical (accent.brighter (0.25f), tile.getY(), accent.darker (0.2f), tile.getBottom()));
        g.fillRoundedRectangle (tile, 5.0f);

        Path wave;
        wave.startNewSubPath (tile.getX() + 4.5f, tile.getBottom() - 7.0f);
        wave.lineTo (tile.getCentreX(), tile.getY() + 7.0f);
        wave.lineTo (tile.getCentreX(), tile.getBottom() - 7.0f);
        wave.lineTo (tile.getRight() - 4.5f, tile.getY() + 7.0f);
        wave.lineTo (tile.getRight() - 4.5f, tile.getBottom() - 7.0f);

        g.setColour (groundBottom);
        g.strokePath (wave, PathStrokeType (2.0f, PathStrokeType::mitered, PathStrokeType::rounded));

        g.setColour (caption);
        g.setFont (Font (25.0f));
        g.drawText ("Quarn", Rectangle<float> (46.0f, 4.0f, 100.0f, 30.0f), Justification::centredLeft, false);

        g.setColour (pictogram.withAlpha (0.8f));
        g.setFont (Font (11.0f));
        g.drawText ("polyphonic supersaw", Rectangle<float> (138.0f, 9.0f, 150.0f, 24.0f), Justification::centredLeft, false);

        // Placed to read "by Osterin // Aldmere" with the two link texts drawn over the picture.
        g.setColour (pictogram);
        drawCaption (g, "by", 317.5f, 15.0f, 26.0f);
        drawCaption (g, "//", 389.0f, 15.0f, 26.0f);
    }

    void drawSupersaw (Graphics& g, Rectangle<float> r)
    {
        // Five detuned saws in phase at the centre and drifting apart towards the edges:
        // decoration for the free lower middle.
        for (int voice = -2; voice <= 2; ++voice)
        {
            const auto periods = 4.0f * (1.0f + (float) voice * 0.04f);
            Path p;

            for (int i = 0; i <= 400; ++i)
            {
                const auto t = (float) i / 400.0f;
                const auto phase = std::fmod ((t - 0.5f) * periods + 100.5f, 1.0f);
                const auto point = Point<float> (r.getX() + t * r.getWidth(), r.getBottom() - phase * r.getHeight());

                if (i == 0)
                    p.startNewSubPath (point);
                else
                    p.lineTo (point);
            }

            const auto strength = voice == 0 ? 1.0f : 0.45f - 0.1f * (float) std::abs (voice);
            ColourGradient fade (accent.withAlpha (0.0f), r.getX(), 0.0f, accent.withAlpha (0.0f), r.getRight(), 0.0f, false);
            fade.addColour (0.5, accent.withAlpha (strength));

            // The centre voice glows a little, as if lit from within.
            if (voice == 0)
            {
                auto glow = fade;
                glow.multiplyOpacity (0.15f);
                g.setGradientFill (glow);
                g.strokePath (p, PathStrokeType (6.0f, PathStrokeType::curved, PathStrokeType::rounded));
            }

            g.setGradientFill (fade);
            g.strokePath (p, PathStrokeType (voice == 0 ? 1.5f : 1.0f));
        }
    }

    //==============================================================================
    Image drawPicture()
    {
        // Every text in the typeface the plug-in embeds, whatever fonts this machine has, and no
        // connection to a display.
        const PictureTypeface typeface;

        Image image (Image::ARGB, width, height, true);
        Graphics g (image);

        drawGround (g);
        drawHeader (g);

        // The upper band: each control sits on a card, captioned above and below.
        for (int column = 0; column < 5; ++column)
            drawCard (g, Rectangle<float> (columnX (column) + 6.0f, 100.0f, columnWidth - 12.0f, 200.0f));

        // A rotary slider centres its knob in the area above its 20-pixel value box.
        drawKnobScale (g, { 250.0f, 140.0f });
        drawKnobScale (g, { 250.0f, 240.0f });

        using Pictogram = Path (*) (Rectangle<float>);
        const char* const upperCaptions[] = { "shape", "spread", "attack", "dirt", "space" };
        const Pictogram upperPictograms[] = { sineThenSaw, fan, attackRamp, clippedSine, reflections };

        for (int column = 0; column < 5; ++column)
        {
            const auto centreX = columnX (column) + columnWidth * 0.5f;

            g.setColour (caption);
            drawCaption (g, upperCaptions[column], centreX, 43.0f, 59.0f);

            g.setColour (pictogram);
            g.strokePath (upperPictograms[column] (Rectangle<float> (44.0f, 26.0f).withCentre ({ centreX, 81.0f })),
                          pictogramStroke);

            const auto lower = Rectangle<float> (40.0f, 17.0f).withCentre ({ centreX, 315.5f });
            g.strokePath (column == 2 ? releaseRamp (lower) : amountScale (lower), pictogramStroke);
        }

        g.setColour (caption);
        drawCaption (g, "release", 250.0f, 327.0f, 339.0f);

        // The lower band: three bars with their captions beneath, and decoration between.
        g.setColour (Colours::white.withAlpha (0.07f));
        g.fillRect (0.0f, 343.0f, (float) width, 1.0f);

        const std::pair<int, const char*> lowerCaptions[] = { { 0, "tone" }, { 1, "unison" }, { 4, "master" } };

        for (const auto& [column, text] : lowerCaptions)
        {
            drawCard (g, Rectangle<float> (columnX (column) + 6.0f, 350.0f, columnWidth - 12.0f, 30.0f));
            g.setColour (caption);
            drawCaption (g, text, columnX (column) + columnWidth * 0.5f, 381.0f, 392.0f);
        }

        drawSupersaw (g, { 214.0f, 354.0f, 172.0f, 32.0f });
        return image;
    }
}

//==============================================================================
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: quarn-ui-picture OUTPUT.png" << std::endl;
        return 1;
    }

    // The typeface comes through JUCE's typeface singletons, which this tears down cleanly on exit.
    const ScopedJuceInitialiser_GUI juceInitialiser;

    const File output (File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    output.deleteFile();

    FileOutputStream stream (output);
    PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (drawPicture(), stream))
    {
        std::cerr << "could not write " << output.getFullPathName() << std::endl;
        return 1;
    }

    return 0;
}
