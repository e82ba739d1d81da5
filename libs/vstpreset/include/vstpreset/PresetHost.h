#pragma once

#include "vstpreset/PresetFile.h"

#include <vst3host/Module.h>
#include <vst3host/PluginInstance.h>

#include <string>
#include <vector>

namespace quarn::vstpreset
{

/** The class ID of a module's processor ("Audio Module Class") as preset files carry it. */
std::string getProcessorClassId (const vst3host::Module& module);

/** Loads a preset as a host does: the component state into the component and then into the
    controller, and the controller state, if the preset has one, into the controller. Returns the
    component's answer to its state; the controller's answers are not errors, since a controller
    may leave either call unimplemented.
*/
Steinberg::tresult loadPreset (vst3host::PluginInstance& plugIn, const Preset& preset);

/** The change that sets the parameter with the given ID (its name in lower case, as Quarn's IDs
    are) to the value in its own units, converted to the normalised value by the controller.
    Throws HostError if no parameter has that ID, or if the value is out of range or off the
    parameter's step: the controller must show the value it is given as the same number.
*/
vst3host::ParameterChange toParameterChange (const vst3host::PluginInstance& plugIn,
                                             const std::string& parameterId, const std::string& valueText);

/** The controller's text for the current value of the parameter with the given ID; throws
    HostError if there is none.
*/
std::string getValueText (const vst3host::PluginInstance& plugIn, const std::string& parameterId);

/** Sets parameters as a host does outside playback: through the controller, then to the
    processor in one short processing block, which leaves the component inactive again. Throws
    HostError if the plug-in refuses to process.
*/
void applyParameterChanges (vst3host::PluginInstance& plugIn, const std::vector<vst3host::ParameterChange>& changes);

/** The preset of the instance's current settings: its component and controller states. */
Preset capturePreset (const vst3host::Module& module, const vst3host::PluginInstance& plugIn, const PresetInfo& info);

} // namespace quarn::vstpreset
