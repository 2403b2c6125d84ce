-- SPDX-License-Identifier: GPL-3.0-or-later
-- Makes a session with one audio track per TRACK=SEND,RECEIVE,DRY argument,
-- each holding the Linux VST plug-in UNIQUE_ID with those levels set through
-- ardour's own parameter controls, then saves it and quits.
--   ardour7-lua save_session.lua SESSION_DIR NAME UNIQUE_ID TRACK=SEND,RECEIVE,DRY...
-- Prints "kelbra-processor TRACK ROUTE_ID PROCESSOR_ID" for each inserted
-- plug-in (ardour names the plug-in's window after these two), "kelbra-level
-- TRACK INDEX VALUE" for each level as the plug-in answers it afterwards, and
-- "kelbra-saved" once the session file is written.
local dir, name, unique_id = arg[1], arg[2], arg[3]
assert(dir and name and unique_id and arg[4], "usage: SESSION_DIR NAME UNIQUE_ID TRACK=SEND,RECEIVE,DRY...")

AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "cannot start the dummy engine")
assert(create_session(dir, name, 48000), "cannot create the session")

for i = 4, #arg do
  local track_name, levels = arg[i]:match("^([^=]+)=(.+)$")
  assert(track_name, "bad track argument " .. arg[i])
  local tracks = Session:new_audio_track(2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true)
  assert(tracks:size() == 1, "cannot add track " .. track_name)
  local track = tracks:front()
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, unique_id, ARDOUR.PluginType.LXVST, "")
  assert(not plugin:isnil(), "ardour does not know the plug-in " .. unique_id)
  assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert the plug-in")
  print(string.format("kelbra-processor %s %s %s", track:name(), track:to_stateful():id():to_s(),
                      plugin:to_stateful():id():to_s()))
  local index = 0
  for value in levels:gmatch("[^,]+") do
    assert(ARDOUR.LuaAPI.set_processor_param(plugin, index, tonumber(value)), "cannot set parameter " .. index)
    index = index + 1
  end
  for k = 0, index - 1 do
    local value, result = ARDOUR.LuaAPI.get_processor_param(plugin, k, false)
    assert(result[3], "cannot read parameter " .. k)
    print(string.format("kelbra-level %s %d %.9g", track:name(), k, value))
  end
end

assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")
print("kelbra-saved")
close_session()
