#pragma once

#include <juce_core/juce_core.h>

/** A one-line progress bar on stderr: percent, time elapsed and speed as a multiple of real
    time. Draws nothing unless stderr is a terminal, so logs and pipes stay clean.
*/
class ProgressBar
{
public:
    explicit ProgressBar (double sampleRate);
    ~ProgressBar();

    void update (juce::int64 rendered, juce::int64 planned);

private:
    void clear();

    const double sampleRate;
    const bool enabled;
    const double startTime;
    double lastDrawTime = 0.0;
    int drawnLength = 0;   // characters on the bar's line, to blank it; 0 while nothing is drawn
};
