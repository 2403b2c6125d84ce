-- SPDX-License-Identifier: GPL-3.0-or-later
-- Opens a saved session in a fresh engine, reports every instance of the
-- Linux VST plug-in UNIQUE_ID, and holds the session open until a line (or
-- the end) arrives on stdin; then saves it again as the snapshot SNAPSHOT
-- and quits.
--   ardour7-lua reopen_session.lua SESSION_DIR NAME UNIQUE_ID SNAPSHOT
-- Prints "kelbra-param TRACK INDEX VALUE" for each parameter as the plug-in
-- answers it, "kelbra-ready" while the session runs, "kelbra-saved" at the end.
local dir, name, unique_id, snapshot = arg[1], arg[2], arg[3], arg[4]
assert(dir and name and unique_id and snapshot, "usage: SESSION_DIR NAME UNIQUE_ID SNAPSHOT")

AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "cannot start the dummy engine")
assert(load_session(dir, name), "cannot load the session")

for route in Session:get_routes():iter() do
  local n = 0
  while true do
    local processor = route:nth_plugin(n)
    if processor:isnil() then break end
    local plugin = processor:to_insert():plugin(0)
    if plugin:unique_id() == unique_id then
      for k = 0, plugin:parameter_count() - 1 do
        local value, result = ARDOUR.LuaAPI.get_processor_param(processor, k, false)
        assert(result[3], "cannot read parameter " .. k)
        print(string.format("kelbra-param %s %d %.9g", route:name(), k, value))
      end
    end
    n = n + 1
  end
end

print("kelbra-ready")
io.stdout:flush()
io.read("l")

assert(Session:save_state(snapshot, false, false, false, false, false) == 0, "cannot save the session")
print("kelbra-saved")
close_session()
