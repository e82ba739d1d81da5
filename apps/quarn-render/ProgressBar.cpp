#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace
{
    constexpr int barWidth = 30;
    constexpr double redrawInterval = 0.1;

    double now()
    {
        return juce::Time::getMillisecondCounterHiRes() / 1000.0;
    }
}

ProgressBar::ProgressBar (double rate)
    : sampleRate (rate), enabled (isatty (STDERR_FILENO) != 0), startTime (now())
{
}

ProgressBar::~ProgressBar()
{
    clear();
}

void ProgressBar::update (juce::int64 rendered, juce::int64 planned)
{
    const auto time = now();

    if (! enabled || time - lastDrawTime < redrawInterval)
        return;

    lastDrawTime = time;

    const auto fraction = planned > 0 ? juce::jlimit (0.0, 1.0, (double) rendered / (double) planned) : 1.0;
    const auto filled = (int) (fraction * barWidth);
    const auto elapsed = time - startTime;
    const auto speed = elapsed > 0.0 ? (double) rendered / sampleRate / elapsed : 0.0;

    const auto line = "\r[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", barWidth - filled) + "] "
                    + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%  "
                    + juce::String (elapsed, 1) + " s elapsed  "
                    + juce::String (speed, 1) + "x real time ";

    std::fputs (line.toRawUTF8(), stderr);
    std::fflush (stderr);
    drawnLength = juce::jmax (drawnLength, line.length());
}

void ProgressBar::clear()
{
    if (drawnLength > 0)
    {
        // Blank the bar's line so the summary starts on a clean one; spaces rather than an escape
        // sequence, which not every Windows console understands.
        std::fputs (("\r" + juce::String::repeatedString (" ", drawnLength) + "\r").toRawUTF8(), stderr);
        std::fflush (stderr);
        drawnLength = 0;
    }
}
