#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn::vstpreset
{

using Bytes = std::vector<std::uint8_t>;

/** The meta-information a preset file carries in its `Info` chunk: its name, its
    `MusicalInstrument` (one of the SDK's predefined values, such as "Synth Lead|Analog") and its
    `MusicalCharacter` (the SDK's predefined tags joined by '|', such as "Analog|Bright").
*/
struct PresetInfo
{
    std::string name, instrument, character;
};

/** The contents of a `.vstpreset` file: the class ID of the processor it belongs to (32
    hexadecimal digits, as the VST3 SDK writes them), the component's state, the controller's
    state if the file has one and the meta-information found in it.
*/
struct Preset
{
    std::string classId;
    Bytes componentState;
    std::optional<Bytes> controllerState;
    PresetInfo info;
};

/** Why a file is not a preset that can be loaded. */
enum class PresetFault
{
    empty,
    truncated,
    wrongMagic,
    unknownVersion,
    badClassId,
    chunkListOutsideFile,
    chunkOutsideFile,
    noComponentState
};

/** A file's bytes read as a preset, or the reason they cannot be. */
struct PresetReading
{
    std::optional<Preset> preset;
    PresetFault fault = PresetFault::empty;
    std::string problem;
};

/** Reads a `.vstpreset` file's bytes. Every offset and size is checked against the file's length
    before use, so nothing outside the bytes is read whatever they hold. A later format version
    is read with the first version's layout; chunks other than `Comp`, `Cont` and `Info` are
    ignored, and of chunks that appear more than once the first counts. The meta-information is
    taken from the `Info` chunk's attributes where it has them; an `Info` chunk it cannot read
    leaves them empty.
*/
PresetReading readPreset (const Bytes& file);

/** The bytes of a `.vstpreset` file: the header, the `Comp`, `Cont` (if there is a controller
    state) and `Info` chunks, and the chunk list. The same preset always gives the same bytes.
    Factory presets are marked write-protected in their meta-information, as hosts expect.
*/
Bytes writePreset (const Preset& preset, bool isFactoryPreset);

/** A preset's file name: its name with the characters that VST3 preset folders do not allow in
    names (\ * ? / : < > |) replaced by '_', and the `.vstpreset` extension.
*/
std::string toPresetFileName (const std::string& presetName);

} // namespace quarn::vstpreset
