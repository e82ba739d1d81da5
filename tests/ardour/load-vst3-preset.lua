-- Makes a session with a MIDI track whose instrument is Quarn (VST3), loads the factory preset
-- named by QUARN_PRESET as Ardour's preset menu does, and prints what Ardour then holds:
--   loaded true|false
--   preset LABEL
--   value NAME NORMALISED   (one line a parameter, as Ardour reads it back from the plug-in)
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)

local session = create_session (os.getenv ("QUARN_SESSION_DIR"), "presets", 48000)
assert (session, "no session")

local quarn

for p in ARDOUR.LuaAPI.list_plugins ():iter () do
    if p.type == ARDOUR.PluginType.VST3 and p.name == "Quarn" then quarn = p end
end

assert (quarn, "Ardour does not list Quarn")

local tracks = session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                       true, quarn, nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local instrument = tracks:front ():the_instrument ()
local plugin = instrument:to_insert ():plugin (0)

local preset = plugin:preset_by_label (os.getenv ("QUARN_PRESET"))
assert (preset, "Ardour does not list the preset")
print ("loaded " .. tostring (plugin:load_preset (preset)))
print ("preset " .. plugin:last_preset ().label)

for i = 0, 8 do
    local _, descriptor = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
    print (string.format ("value %s %.6f", descriptor[2].label, ARDOUR.LuaAPI.get_processor_param (instrument, i, true)))
end

close_session ()
