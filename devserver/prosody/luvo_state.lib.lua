-- The group state shared by the devserver's Prosody modules: one JSON file (the path in the
-- setting luvo_group_state) that tests and scripts write and the modules read on every request
-- and write back after a change.
--
-- Group messages come in floods: `save_soon` keeps their changes in memory and writes them once at
-- the end of the server's turn, so a burst of stanzas costs one write of the file, not one each
-- (every write encodes the whole state, histories included). Once the histories are long, one
-- write costs more than a turn: the next write then waits until nine times as long as the last
-- one took has passed, so writing never takes more than about a tenth of the server's time however
-- large the state grows (a small state is still written at the end of the turn). `load`, and a
-- change once someone else has written the file, write what waits first: a file written by someone
-- else meanwhile gets the waiting changes laid over it (`merge`), unless its `epoch` differs: a
-- writer that replaces the whole state (a test's set-up) gives it a new epoch, and changes made to
-- the state it replaced are dropped.
local json = require "util.json";
local now = require "util.time".now;
local lfs = require "lfs";

local state = {};

-- { data = ..., text = the file's text it was read from, merge = function(fresh), file = that file
-- held open, ino = its inode }
local pending = nil;
local held = nil; -- { file, ino } of the text load_for_soon read last, for the save_soon after it
local last = { text = nil, data = nil }; -- the file as the last flush wrote it, and its table
local quiet_until = 0; -- no write that can wait starts before this (see above)

local function path()
	return module:get_option_string("luvo_group_state");
end

local function read_text()
	local file = io.open(path(), "r");
	if not file then return nil; end
	local text = file:read("*a");
	file:close();
	return text;
end

-- Every writer puts a new file in place of the old one (written beside it, then renamed), so a
-- path naming another inode than the file read is a file written since. The file read is held
-- open while changes made to it wait: its inode goes to no newer file meanwhile.
local function inode()
	return lfs.attributes(path(), "ino");
end

-- The file's text, the file held open, and its inode (nil when there is no file).
local function read_held()
	while true do
		local ino = inode();
		local file = io.open(path(), "r");
		if not file then return nil; end
		if inode() == ino then return file:read("*a"), file, ino; end
		file:close(); -- replaced while it was being opened
	end
end

-- The waiting changes, no longer waiting.
local function take_pending()
	local waiting = pending;
	pending = nil;
	if waiting and waiting.file then waiting.file:close(); end
	return waiting;
end

local function decode(text)
	local data = text and json.decode(text) or {};
	data.tokens = data.tokens or {};
	data.groups = data.groups or {};
	return data;
end

local function write(data)
	local text = json.encode(data);
	local temporary = path() .. ".new";
	local file = assert(io.open(temporary, "w"));
	file:write(text);
	file:close();
	os.rename(temporary, path());
	return text;
end

local function flush()
	if not pending then return; end
	local started = now();
	local waiting = take_pending();
	local text = read_text();
	if text ~= waiting.text then
		-- Written by someone else meanwhile: the waiting changes go over what they wrote, unless
		-- they wrote a new world (another `epoch`, as a test's set-up does): the changes belong to
		-- the one it replaced.
		local fresh = decode(text);
		if fresh.epoch ~= waiting.data.epoch then
			last.text, last.data = nil, nil;
			return;
		end
		waiting.merge(fresh);
		waiting.data = fresh;
	end
	last.text = write(waiting.data);
	last.data = waiting.data; -- what the next burst starts from while nobody else writes the file
	local finished = now();
	quiet_until = finished + 9 * (finished - started);
end

function state.load()
	flush();
	return decode(read_text());
end

function state.save(data)
	take_pending();
	last.text = write(data);
	last.data = nil; -- the caller keeps its table
end

-- The state for a change that `save_soon` will write: the waiting one, or the file's. A file
-- written by someone else since the waiting changes were read has them written (or dropped, for a
-- new world) first, so that no change is made to a world the file no longer holds.
function state.load_for_soon()
	if pending then
		if inode() == pending.ino then return pending.data; end
		flush();
	end
	if held then held.file:close(); end
	local text, file, ino = read_held();
	held = file and { file = file, ino = ino } or nil;
	if text ~= nil and text == last.text and last.data then return last.data, text; end
	return decode(text), text;
end

-- Writes `data` at the end of the turn. `text` is the file's text `data` was read from (as
-- load_for_soon returned it); `merge(fresh)` lays every change made to `data` since over `fresh`.
function state.save_soon(data, text, merge)
	if pending then
		local earlier = pending.merge;
		pending.merge = function(fresh) earlier(fresh); merge(fresh); end;
		return;
	end
	pending = { data = data, text = text, merge = merge };
	if held then pending.file, pending.ino = held.file, held.ino; end
	held = nil;
	module:add_timer(math.max(0, quiet_until - now()), flush);
end

return state;
