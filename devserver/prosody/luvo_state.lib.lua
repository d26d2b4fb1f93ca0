-- The group state shared by the devserver's Prosody modules, kept in Prosody's storage (the SQL
-- store: SQLite by default, PostgreSQL by configuration). Every module uses the stores of the
-- group service's host (`luvo_groups_host`, else the module's own host with "muc." before it):
--
--   luvo_groups   map, host-wide: group id -> the group's record (name, owner, admins, pending,
--                 nicknames, push types and what tests script for it)
--   luvo_members  map, one per group: "members" (ids, or "*" for a seed group everyone belongs
--                 to), "entered" (who has entered such a group), "unread" (user id -> missed)
--   luvo_history  archive, one per group: {user, body, stamp} for each message relayed
--   luvo_service  map, host-wide: "tokens", "any_token", "profiles", "info" (users' quotas),
--                 "config", "next_group" and the answers tests script
--
-- Each write is one transaction of its store. A write that fails (a full disk) is logged and
-- returns nil and the error: what was kept before stays, and the caller answers with an error.
-- The state is read from the stores for every request, so a test may change it between two.
-- With `luvo_group_seed` naming a JSON file of the whole state, empty stores start from it.
local storagemanager = require "core.storagemanager";
local json = require "util.json";
local time = require "util.time";

local state = {};

local host = module:get_option_string("luvo_groups_host",
	module.host:match("^muc%.") and module.host or ("muc." .. module.host));

local stores;

local function failed(what, err)
	module:log("error", "Could not %s: %s", what, tostring(err));
	return nil, err;
end

-- The SQLite connection of the SQL store commits every write with a sync of the database and
-- its rollback journal: some 20 ms, so a flood of group messages would wait behind the disk.
-- With a write-ahead log synced at its checkpoints a commit costs no sync, and still survives
-- the process being killed. A wait for a test's write in another process replaces a refusal; it
-- comes first, so the others wait for such a write too.
local function tune(conn)
	conn:autocommit(true); -- the driver holds a transaction open; these are taken outside one
	for _, pragma in ipairs({ "PRAGMA busy_timeout=10000", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL" }) do
		local statement = conn:prepare(pragma);
		if statement then
			statement:execute();
			statement:close();
		end
	end
	conn:autocommit(false);
end

-- The server is one thread: a transaction that waits on the disk (a sync behind a machine's busy
-- writeback) or on another process's write holds every client for as long. Such a wait is logged,
-- so that a client's time-out can be laid beside it.
--
-- A statement that failed on a lock ("database is locked") stays active in the connection's cache
-- of prepared statements, and SQLite refuses every later commit while one is: each request after
-- it would fail ("commit failed"), logins too. A failed transaction lets the cache go, so the next
-- one starts clean.
local slow_transaction = 0.5; -- seconds
local function guard_transactions(engine)
	local transaction = engine.transaction;
	engine.transaction = function(self, ...)
		local start = time.now();
		local results = table.pack(transaction(self, ...));
		local took = time.now() - start;
		if took >= slow_transaction then
			module:log("warn", "An SQL transaction took %.2f s", took);
		end
		if not results[1] and self.prepared then
			for _, statement in pairs(self.prepared) do statement:close(); end
			self.prepared = {};
		end
		return table.unpack(results, 1, results.n);
	end;
end

local function tune_sqlite()
	for _, engine in pairs(module:shared("/*/sql/connections")) do
		if engine.params and engine.params.driver == "SQLite3" and not engine.luvo_tuned then
			engine.luvo_tuned = true;
			guard_transactions(engine);
			-- Every connection the engine makes, whatever its own set-up answered: one whose set-up
			-- failed on a lock (a test's write as the server starts) is kept and used all the same,
			-- and untuned it would refuse every write that meets a lock at once.
			local connect = engine.connect;
			engine.connect = function(self)
				local ok, err = connect(self);
				if self.conn and self.luvo_tuned_conn ~= self.conn then
					self.luvo_tuned_conn = self.conn;
					tune(self.conn);
				end
				return ok, err;
			end;
			if engine.conn then
				engine.luvo_tuned_conn = engine.conn;
				tune(engine.conn);
			end
		end
	end
end

local apart = { members = true, entered = true, unread = true, history = true };

local function open()
	if stores then return stores; end
	stores = {
		groups = storagemanager.open(host, "luvo_groups", "map"),
		group_rows = storagemanager.open(host, "luvo_groups", "keyval"),
		members = storagemanager.open(host, "luvo_members", "map"),
		member_rows = storagemanager.open(host, "luvo_members", "keyval"),
		history = storagemanager.open(host, "luvo_history", "archive"),
		service = storagemanager.open(host, "luvo_service", "map"),
		service_rows = storagemanager.open(host, "luvo_service", "keyval"),
	};
	tune_sqlite();
	local seed = module:get_option_string("luvo_group_seed");
	if seed and not stores.service_rows:get(nil) and not stores.group_rows:get(nil) then
		local file = io.open(seed, "r");
		local world = file and json.decode(file:read("*a"));
		if file then file:close(); end
		if world then
			module:log("info", "Starting the groups from %s", seed);
			state.import(world);
		else
			module:log("error", "Could not read the seed groups in %s", seed);
		end
	end
	return stores;
end

-- Everything but the histories: the service's records at the top, `groups` by id, each with its
-- members. Nil and the error when the stores cannot be read.
function state.load()
	local s = open();
	local data, err = s.service_rows:get(nil);
	if err then return failed("read the group service's records", err); end
	data = data or {};
	data.tokens = data.tokens or {};
	local groups;
	groups, err = state.group_records();
	if not groups then return nil, err; end
	for _, field in ipairs({ "members", "entered", "unread" }) do
		local all;
		all, err = s.members:get_all(field);
		if err then return failed("read the groups' members", err); end
		for id, value in pairs(all or {}) do
			if groups[id] then groups[id][field] = value; end
		end
	end
	data.groups = groups;
	return data;
end

-- Every group's record (name, owner, admins, nicknames, ...) by id, without its members.
function state.group_records()
	local groups, err = open().group_rows:get(nil);
	if err then return failed("read the groups", err); end
	return groups or {};
end

-- One of the service's records (tokens, profiles, ...).
function state.setting(key)
	local value, err = open().service:get(nil, key);
	if err then return failed("read the group service's " .. key, err); end
	return value;
end

-- Reads for requests that only look at what they read (a vCard request decoding the whole of
-- `profiles` would spend more on it than on the rest of the request): the rows of a store are read
-- each time, as ever, but a row's stored text is decoded only when it changed since the last read,
-- whoever wrote it (tests write the store from another process). What these give is shared
-- between requests: never changed. Without the one SQL connection to read rows through, they read
-- through the store like the others.
local kept_rows = {};

local function sql_engine()
	local found;
	for _, engine in pairs(module:shared("/*/sql/connections")) do
		if found then return nil; end
		found = engine;
	end
	return found;
end

local function decode(kind, text)
	if kind == "json" then return json.decode(text); end
	if kind == "string" then return text; end
	if kind == "number" then return tonumber(text); end
	if kind == "boolean" then return text == "true"; end
end

-- The rows of `store` (only the one named `key` when given) as {key -> value}, its values shared;
-- false when there is no one connection to read them through; nil and the error when they cannot
-- be read.
local function shared_rows(store, key)
	open();
	local engine = sql_engine();
	if not engine then return false; end
	local query = [[SELECT "key", "type", "value" FROM "prosody" WHERE "host"=? AND "user"=? AND "store"=?]];
	local ok, rows = engine:transaction(function()
		local kept = kept_rows[store .. "/" .. (key or "")] or { kinds = {}, texts = {}, values = {} };
		local kinds, texts, values = {}, {}, {};
		local found;
		if key then
			found = engine:select(query .. [[ AND "key"=?]], host, "", store, key);
		else
			found = engine:select(query, host, "", store);
		end
		for row in found do
			local name, kind, text = row[1], row[2], row[3];
			kinds[name], texts[name] = kind, text;
			if kept.texts[name] == text and kept.kinds[name] == kind then
				values[name] = kept.values[name];
			else
				values[name] = decode(kind, text);
			end
		end
		kept_rows[store .. "/" .. (key or "")] = { kinds = kinds, texts = texts, values = values };
		return values;
	end);
	if not ok then return failed("read the " .. store .. " store", rows); end
	return rows;
end

-- Every group's record, as group_records gives it, shared: never changed.
function state.shared_group_records()
	local rows, err = shared_rows("luvo_groups");
	if rows == false then return state.group_records(); end
	if not rows then return nil, err; end
	local groups = {};
	for id, record in pairs(rows) do
		if id ~= "" then
			groups[id] = record;
		elseif type(record) == "table" then
			for other, value in pairs(record) do groups[other] = value; end
		end
	end
	return groups;
end

-- One of the service's records, as setting gives it, shared: never changed.
function state.shared_setting(key)
	local rows, err = shared_rows("luvo_service", key);
	if rows == false then return state.setting(key); end
	if not rows then return nil, err; end
	return rows[key];
end

-- One group with its members, or nil.
function state.group(id)
	local s = open();
	local group, err = s.groups:get(nil, tostring(id));
	if err then return failed("read group " .. tostring(id), err); end
	if not group then return nil; end
	local members;
	members, err = s.member_rows:get(tostring(id)); -- the three fields in one read
	if err then return failed("read the members of group " .. tostring(id), err); end
	for field, value in pairs(members or {}) do group[field] = value; end
	return group;
end

-- Writes the service's records named by `keys` (the values `data` holds), in one transaction.
function state.save(data, ...)
	local s = open();
	local values = {};
	for _, key in ipairs({ ... }) do
		local value = data[key];
		if value == nil then value = s.service.remove; end
		values[key] = value;
	end
	local ok, err = s.service:set_keys(nil, values);
	if not ok then return failed("write the group service's " .. table.concat({ ... }, ", "), err); end
	return true;
end

-- Writes the group's member fields named by `fields` (all three when none are named).
function state.save_members(id, group, ...)
	local s = open();
	local fields = { ... };
	if #fields == 0 then fields = { "members", "entered", "unread" }; end
	local values = {};
	for _, field in ipairs(fields) do
		local value = group[field];
		if value == nil then value = s.members.remove; end
		values[field] = value;
	end
	local ok, err = s.members:set_keys(tostring(id), values);
	if not ok then return failed("write the members of group " .. tostring(id), err); end
	return true;
end

-- Writes the group: its members first, then its record, which makes it a group.
function state.save_group(id, group)
	local ok, err = state.save_members(id, group);
	if not ok then return ok, err; end
	local record = {};
	for key, value in pairs(group) do
		if not apart[key] then record[key] = value; end
	end
	ok, err = open().groups:set(nil, tostring(id), record);
	if not ok then return failed("write group " .. tostring(id), err); end
	return true;
end

-- Removes the group's record (it is gone from then on), then its members and history.
function state.remove_group(id)
	local s = open();
	local ok, err = s.groups:set(nil, tostring(id), nil);
	if not ok then return failed("remove group " .. tostring(id), err); end
	state.save_members(id, {});
	s.history:delete(tostring(id));
	return true;
end

-- Adds a message {user, body, stamp (ms)} to the group's history.
function state.append(id, entry)
	local key, err = open().history:append(tostring(id), nil, entry, math.floor(entry.stamp / 1000), tostring(entry.user));
	if not key then return failed("keep a message of group " .. tostring(id), err); end
	return true;
end

-- The newest `limit` entries of the group's history that `keep` takes, oldest first, among those
-- the archive's time range `query` (whole seconds) holds.
local function newest(id, query, keep, limit)
	if limit <= 0 then return {}; end
	query.reverse = true;
	local entries, err = open().history:find(tostring(id), query);
	if not entries then return failed("read the history of group " .. tostring(id), err); end
	local list = {};
	for _, entry in entries do
		if keep(entry) then
			table.insert(list, 1, entry);
			if #list >= limit then break; end
		end
	end
	return list;
end

-- The newest `count` messages before `since` (ms), oldest first.
function state.history_before(id, since, count)
	return newest(id, { ["end"] = math.floor((since - 1) / 1000) },
		function(entry) return tonumber(entry.stamp) < since; end, count);
end

-- The newest `count` messages after `since` (ms), oldest first; with `all`, whatever their time.
function state.history_after(id, since, count, all)
	return newest(id, all and {} or { start = math.floor(since / 1000) },
		function(entry) return all or tonumber(entry.stamp) > since; end, count);
end

-- How many messages are newer than `since` (ms): the store counts those from its second on, less
-- those of that second that are not newer. Nil and the error when the history cannot be read.
function state.count_after(id, since)
	local history, second = open().history, math.floor(since / 1000);
	local counted, total = history:find(tostring(id), { start = second, limit = 0, total = true });
	if type(total) ~= "number" then
		return failed("count the history of group " .. tostring(id), counted and "no count" or total);
	end
	local entries, err = history:find(tostring(id), { start = second, ["end"] = second });
	if not entries then return failed("read the history of group " .. tostring(id), err); end
	for _, entry in entries do
		if tonumber(entry.stamp) <= since then total = total - 1; end
	end
	return total;
end

-- Writes a whole state as the seed files and tests describe it ({tokens, groups: {id: {...,
-- members, history}}, ...}) into the stores.
function state.import(world)
	local keys = {};
	for key in pairs(world) do
		if key ~= "groups" then table.insert(keys, key); end
	end
	if #keys > 0 then state.save(world, table.unpack(keys)); end
	for id, group in pairs(world.groups or {}) do
		for _, entry in ipairs(group.history or {}) do state.append(id, entry); end
		state.save_group(id, group);
	end
end

return state;
