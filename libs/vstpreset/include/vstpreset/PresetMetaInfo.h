#pragma once

#include <string>

namespace quarn::vstpreset
{

/*  The SDK's predefined meta-info values (its vstpresetkeys.h), by which hosts' preset browsers and
    media bays filter presets.
*/

/** True for one of the SDK's MusicalInstrument values, such as "Synth Lead|Analog". */
bool isPredefinedInstrument (const std::string& value);

/** True for one or more of the SDK's MusicalCharacter tags joined by '|', such as "Analog|Bright". */
bool isPredefinedCharacter (const std::string& value);

} // namespace quarn::vstpreset
