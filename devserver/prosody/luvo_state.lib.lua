-- The group state shared by the devserver's Prosody modules: one JSON file (the path in the
-- setting luvo_group_state) that tests and scripts write and the modules read on every request
-- and write back after a change.
local json = require "util.json";

local state = {};

local function path()
	return module:get_option_string("luvo_group_state");
end

function state.load()
	local file = io.open(path(), "r");
	if not file then return { tokens = {}, groups = {} }; end
	local text = file:read("*a");
	file:close();
	local data = json.decode(text) or {};
	data.tokens = data.tokens or {};
	data.groups = data.groups or {};
	return data;
end

function state.save(data)
	local temporary = path() .. ".new";
	local file = assert(io.open(temporary, "w"));
	file:write(json.encode(data));
	file:close();
	os.rename(temporary, path());
end

return state;
