/*  libFuzzer target: arbitrary bytes as a .vstpreset file, read by the preset reader that
    quarn-render uses.

    AddressSanitizer catches any read outside the input. Afterwards:
    - a file that is refused has a reason;
    - a file that is read yields no chunk larger than itself, and whatever was read, written out
      again as a preset, reads back as the same class ID, states and meta-information.
    A broken check aborts, which libFuzzer reports as a crash with the input that caused it.
*/

#include <vstpreset/PresetFile.h>
#include "SlowestInput.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    void check (bool condition, const char* failure)
    {
        if (! condition)
        {
            std::fprintf (stderr, "Preset fuzzer: %s\n", failure);
            std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const SlowestInput::Timer timer;
    using namespace quarn::vstpreset;

    const Bytes file (data, data + size);
    const auto reading = readPreset (file);

    if (! reading.preset)
    {
        check (! reading.problem.empty(), "a refused file has no reason");
        return 0;
    }

    const auto& preset = *reading.preset;
    check (preset.componentState.size() <= size, "the component state is larger than the file");
    check (! preset.controllerState || preset.controllerState->size() <= size, "the controller state is larger than the file");

    const auto again = readPreset (writePreset (preset, false));
    check (again.preset.has_value(), "a written preset cannot be read");
    check (again.preset->classId == preset.classId, "the class ID changed");
    check (again.preset->componentState == preset.componentState, "the component state changed");
    check (again.preset->controllerState == preset.controllerState, "the controller state changed");
    check (again.preset->info.name == preset.info.name, "the name changed");
    check (again.preset->info.instrument == preset.info.instrument, "the instrument changed");
    check (again.preset->info.character == preset.info.character, "the character changed");
    return 0;
}
