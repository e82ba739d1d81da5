#include "vstpreset/PresetMetaInfo.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace quarn::vstpreset
{

namespace
{
    const char* const instruments[] =
    {
        "Accordion", "Accordion|Accordion", "Accordion|Harmonica", "Accordion|Other", "Bass",
        "Bass|A. Bass", "Bass|E. Bass", "Bass|Synth Bass", "Bass|Other", "Brass", "Brass|French Horn",
        "Brass|Trumpet", "Brass|Trombone", "Brass|Tuba", "Brass|Section", "Brass|Synth", "Brass|Other",
        "Chromatic Perc", "Chromatic Perc|Bell", "Chromatic Perc|Mallett", "Chromatic Perc|Wood",
        "Chromatic Perc|Percussion", "Chromatic Perc|Timpani", "Chromatic Perc|Other", "Drum&Perc",
        "Drum&Perc|Drumset GM", "Drum&Perc|Drumset", "Drum&Perc|Drum Menues", "Drum&Perc|Beats",
        "Drum&Perc|Percussion", "Drum&Perc|Kick Drum", "Drum&Perc|Snare Drum", "Drum&Perc|Toms",
        "Drum&Perc|HiHats", "Drum&Perc|Cymbals", "Drum&Perc|Other", "Ethnic", "Ethnic|Asian",
        "Ethnic|African", "Ethnic|European", "Ethnic|Latin", "Ethnic|American", "Ethnic|Alien",
        "Ethnic|Other", "Guitar/Plucked", "Guitar/Plucked|A. Guitar", "Guitar/Plucked|E. Guitar",
        "Guitar/Plucked|Harp", "Guitar/Plucked|Ethnic", "Guitar/Plucked|Other", "Keyboard",
        "Keyboard|Clavi", "Keyboard|E. Piano", "Keyboard|Harpsichord", "Keyboard|Other", "Musical FX",
        "Musical FX|Hits&Stabs", "Musical FX|Motion", "Musical FX|Sweeps", "Musical FX|Beeps&Blips",
        "Musical FX|Scratches", "Musical FX|Other", "Organ", "Organ|Electric", "Organ|Pipe",
        "Organ|Other", "Piano", "Piano|A. Piano", "Piano|E. Grand", "Piano|Other", "Sound FX",
        "Sound FX|Nature", "Sound FX|Mechanical", "Sound FX|Synthetic", "Sound FX|Other", "Strings",
        "Strings|Violin", "Strings|Viola", "Strings|Cello", "Strings|Bass", "Strings|Section",
        "Strings|Synth", "Strings|Other", "Synth Lead", "Synth Lead|Analog", "Synth Lead|Digital",
        "Synth Lead|Arpeggio", "Synth Lead|Other", "Synth Pad", "Synth Pad|Synth Choir",
        "Synth Pad|Analog", "Synth Pad|Digital", "Synth Pad|Motion", "Synth Pad|Other", "Synth Comp",
        "Synth Comp|Analog", "Synth Comp|Digital", "Synth Comp|Other", "Vocal", "Vocal|Lead Vocal",
        "Vocal|Adlibs", "Vocal|Choir", "Vocal|Solo", "Vocal|FX", "Vocal|Spoken", "Vocal|Other",
        "Woodwinds", "Woodwinds|Ethnic", "Woodwinds|Flute", "Woodwinds|Oboe", "Woodwinds|Engl. Horn",
        "Woodwinds|Clarinet", "Woodwinds|Saxophone", "Woodwinds|Bassoon", "Woodwinds|Other"
    };

    const char* const characterTags[] =
    {
        "Mono", "Poly", "Split", "Layer", "Glide", "Glissando", "Major", "Minor", "Single", "Ensemble",
        "Acoustic", "Electric", "Analog", "Digital", "Vintage", "Modern", "Old", "New", "Clean",
        "Distorted", "Dry", "Processed", "Harmonic", "Dissonant", "Clear", "Noisy", "Thin", "Rich",
        "Dark", "Bright", "Cold", "Warm", "Metallic", "Wooden", "Glass", "Plastic", "Percussive",
        "Soft", "Fast", "Slow", "Short", "Long", "Attack", "Release", "Decay", "Sustain",
        "Fast Attack", "Slow Attack", "Short Release", "Long Release", "Static", "Moving", "Loop",
        "One Shot"
    };

    template <size_t size>
    bool isAmong (const char* const (&values)[size], const std::string& value)
    {
        return std::find (std::begin (values), std::end (values), value) != std::end (values);
    }
}

bool isPredefinedInstrument (const std::string& value)
{
    return isAmong (instruments, value);
}

bool isPredefinedCharacter (const std::string& value)
{
    if (value.empty() || value.back() == '|')
        return false;

    std::istringstream tags (value);

    for (std::string tag; std::getline (tags, tag, '|');)
        if (! isAmong (characterTags, tag))
            return false;

    return true;
}

} // namespace quarn::vstpreset
