-- Lists the LV2 plug-ins that Ardour's plug-in manager finds, one a line:
-- URI|name|category|instrument|audio inputs|audio outputs|MIDI inputs|MIDI outputs
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)

for p in ARDOUR.LuaAPI.list_plugins ():iter () do
    if p.type == ARDOUR.PluginType.LV2 then
        print (string.format ("%s|%s|%s|%s|%d|%d|%d|%d", p.unique_id, p.name, p.category, tostring (p:is_instrument ()),
                              p.n_inputs:n_audio (), p.n_outputs:n_audio (), p.n_inputs:n_midi (), p.n_outputs:n_midi ()))
    end
end
