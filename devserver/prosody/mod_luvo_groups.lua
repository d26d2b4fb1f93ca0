-- The group service of the devserver: answers the client's group protocol (group list, service
-- configuration, entering with unread counts and a millisecond `since`, create, apply, approve,
-- deny, pending applications, quit, kick, destroy; detail, members, search, recommendations,
-- configuration, member nicknames, push type) from the group state (luvo_state: Prosody's
-- storage), and sends the notices that go with each change. A change that cannot be kept is
-- answered with error 500 and its notices are not sent. Group messages are kept in the group's
-- history ({user, body, stamp}) and then relayed to the members (the sender too) with a
-- millisecond `stamp`; one that cannot be kept is refused to its sender and relayed to nobody.
-- Entering replays the history as delayed messages and the history query pages through it.
-- `unread` (user id -> count) is what each member missed: raised by every message relayed while
-- they are not connected, announced on entering (never fewer than the history holds newer than the
-- client's newest message), and cleared when they acknowledge the replay.
local st = require "util.stanza";
local jid = require "util.jid";
local state = module:require "luvo_state";

local base = "http://jabber.org/protocol/";
local domain = module.host:gsub("^muc%.", "");
local agent = "roomagent@" .. module.host;

local function user_address(user) return tostring(user) .. "@" .. domain .. "/iOS"; end
local function group_address(group) return tostring(group) .. "@" .. module.host; end

local function is_member(group, user)
	if group.members == "*" then return true; end -- a seed group everyone belongs to
	for _, member in ipairs(group.members or {}) do
		if tostring(member) == tostring(user) then return true; end
	end
	return false;
end

-- The members as a list. A seed group everyone belongs to lists its owner and those who have
-- entered it, so that its detail counts them and its member list names them.
local function member_list(group)
	if type(group.members) == "table" then return group.members; end
	if group.members ~= "*" then return {}; end
	local list = { tonumber(group.owner) };
	for _, user in ipairs(group.entered or {}) do
		if tostring(user) ~= tostring(group.owner) then table.insert(list, tonumber(user)); end
	end
	return list;
end

local function is_admin(group, user)
	for _, admin in ipairs(group.admins or {}) do
		if tostring(admin) == tostring(user) then return true; end
	end
	return false;
end

-- Who may remove whom, checked on every request: the owner anyone but the owner; an administrator
-- plain members only; nobody the owner or themselves.
local function may_kick(group, user, member)
	if tostring(member) == tostring(group.owner) or tostring(member) == tostring(user) then return false; end
	if tostring(group.owner) == tostring(user) then return true; end
	return is_admin(group, user) and not is_admin(group, member);
end

local function remove_member(group, user)
	for i, member in ipairs(group.members or {}) do
		if tostring(member) == tostring(user) then table.remove(group.members, i); return; end
	end
end

local function error_reply(stanza, code)
	local reply = st.reply(stanza);
	reply.attr.type = "error";
	reply:tag("error", { code = tostring(code), type = "cancel" })
		:tag("undefined-condition", { xmlns = "urn:ietf:params:xml:ns:xmpp-stanzas" }):up():up();
	return reply;
end

local function result(stanza) return st.reply(stanza); end

local xml_escape = require "util.stanza".xml_escape;
local now_ms = require "util.time".now;

-- Message times in milliseconds, strictly increasing while the server runs (and later than any
-- time a run before it gave, which ended before now).
local last_stamp = 0;
local function next_stamp()
	last_stamp = math.max(math.floor(now_ms() * 1000), last_stamp + 1);
	return last_stamp;
end

-- One kept message as a delayed group message to `to`.
local function delayed_message(group_id, entry, to)
	return st.message({ type = "groupchat", from = group_address(group_id) .. "/" .. tostring(entry.user), to = to,
		stamp = tostring(entry.stamp) })
		:text_tag("body", entry.body)
		:tag("x", { xmlns = "jabber:x:delay", stamp = tostring(entry.stamp) }):up();
end

-- History before `since` (ms): the newest `count` entries, oldest first, as items whose `body`
-- attribute holds the fragment escaped once more.
local function history_page(stanza, group_id, since, count)
	local older = state.history_before(group_id, since, count);
	if not older then return error_reply(stanza, 500); end
	local reply = result(stanza):tag("query", { xmlns = base .. "muc#refreshmessage" });
	for _, entry in ipairs(older) do
		reply:tag("item", { from = group_address(group_id), body = xml_escape(entry.body),
			timestamp = tostring(entry.stamp), nickname = tostring(entry.user) }):up();
	end
	return reply;
end

local function notify_members(data, group_id, group, functag, about, except)
	if type(group.members) ~= "table" then return; end
	for _, member in ipairs(group.members or {}) do
		if tostring(member) ~= tostring(except) then
			module:send(st.presence({ from = group_address(group_id) .. "/" .. tostring(about), to = user_address(member) })
				:tag("x", { xmlns = base .. "muc#user", functag = tostring(functag) }):up());
		end
	end
end

-- The group list of a user, with the user's limits.
local function group_list(stanza, data, user)
	local reply = result(stanza):tag("query", { xmlns = base .. "disco#items" });
	local ids = {};
	for id in pairs(data.groups) do table.insert(ids, tonumber(id)); end
	table.sort(ids);
	for _, id in ipairs(ids) do
		local group = data.groups[tostring(id)];
		if is_member(group, user) then
			reply:tag("item", { id = tostring(id), name = group.name or "", count = tostring(#member_list(group)),
				max = tostring(group.max or 50), createuserid = tostring(group.owner or 0), desc = group.desc or "",
				portrait = group.portrait or "", date = tostring(group.date or 0) }):up();
		end
	end
	local info = (data.info or {})[tostring(user)] or {};
	local attributes = {};
	for key, value in pairs(info) do attributes[key] = tostring(value); end
	reply:tag("info", attributes):up();
	return reply;
end

local function configuration(stanza, data)
	local reply = result(stanza):tag("query", { xmlns = base .. "muc#readconfig" }):tag("config");
	local keys = {};
	for key in pairs(data.config or {}) do table.insert(keys, key); end
	table.sort(keys);
	for _, key in ipairs(keys) do reply:text_tag(key, tostring(data.config[key])); end
	return reply;
end

-- Why a creation is refused, or nil: the state's scripted `create_error` (any code) first, then
-- the user's creation quota (-6) and a name already taken (-5).
local function create_refusal(stanza, data, user, unique)
	if data.create_error then return error_reply(stanza, data.create_error); end
	local info = (data.info or {})[tostring(user)];
	if info and tonumber(info.canCreateCount) and tonumber(info.createdCount or 0) >= tonumber(info.canCreateCount) then
		return error_reply(stanza, -6);
	end
	local name = unique:get_child_text("name") or "";
	for _, group in pairs(data.groups) do
		if group.name == name then return error_reply(stanza, -5); end
	end
end

-- A created group counts against the creator's quotas.
local function count_creation(data, user)
	local info = (data.info or {})[tostring(user)];
	if not info then return; end
	info.createdCount = tonumber(info.createdCount or 0) + 1;
	info.joinedCount = tonumber(info.joinedCount or 0) + 1;
end

-- An application of a user who has joined as many groups as allowed is refused with -8.
local function join_quota_refusal(stanza, data, user, group, query)
	if query.attr.node ~= "join" or is_member(group, user) then return nil; end
	local info = (data.info or {})[tostring(user)];
	if info and tonumber(info.canJoinCount) and tonumber(info.joinedCount or 0) >= tonumber(info.canJoinCount) then
		return error_reply(stanza, -8);
	end
end

local function create(stanza, data, user, unique)
	local id = tonumber(data.next_group or 500);
	data.next_group = id + 1;
	-- The number is taken before the group is written: a group is never written over another.
	if not state.save(data, "next_group") or not state.save_group(id, { name = unique:get_child_text("name") or "",
		desc = unique:get_child_text("desc") or "", portrait = unique:get_child_text("portrait") or "",
		owner = tonumber(user), members = { tonumber(user) }, max = 50 }) then
		return error_reply(stanza, 500);
	end
	count_creation(data, user);
	state.save(data, "info");
	return result(stanza):tag("unique", { xmlns = base .. "muc#unique" }):text(group_address(id));
end

-- Why the owner may not take `applicant` in: -7 already a member, -9 the group is full, -8 the
-- applicant has joined as many groups as allowed (the "info" quota); nil when nothing stands in the way.
local function approval_refusal(data, group, applicant)
	if is_member(group, applicant) then return -7; end
	if type(group.members) == "table" and #group.members >= (group.max or 50) then return -9; end
	local quota = (data.info or {})[tostring(applicant)] or {};
	if quota.canJoinCount and (quota.joinedCount or 0) >= quota.canJoinCount then return -8; end
	return nil;
end

local function group_join(stanza, data, user, group_id, group, query)
	local node = query.attr.node;
	if node == "join" then
		if is_member(group, user) then return error_reply(stanza, -7); end
		if #(group.members or {}) >= (group.max or 50) then return error_reply(stanza, -9); end
		local item = query:get_child("item") or st.stanza("item");
		local application = { user = tonumber(user), nick = item.attr.nick or "", desc = item.attr.desc or "", date = os.time() * 1000 };
		group.pending = group.pending or {};
		table.insert(group.pending, application);
		if not state.save_group(group_id, group) then return error_reply(stanza, 500); end
		module:send(st.message({ from = group_address(group_id), to = user_address(group.owner) })
			:tag("x", { xmlns = "jabber:x:muc#groupjoin", application = tostring(user) .. "@" .. domain,
				nick = application.nick, desc = application.desc, date = tostring(application.date) }):up());
		return result(stanza);
	end
	if node == "query" then
		local reply = result(stanza):tag("query", { xmlns = base .. "muc#groupjoin", node = "query" });
		for _, application in ipairs(group.pending or {}) do
			reply:tag("item", { application = tostring(application.user) .. "@" .. domain, nick = application.nick,
				desc = application.desc, date = tostring(application.date) }):up();
		end
		return reply;
	end
	if node == "quit" then
		if not is_member(group, user) then return error_reply(stanza, 407); end
		remove_member(group, user);
		if not state.save_members(group_id, group, "members") then return error_reply(stanza, 500); end
		notify_members(data, group_id, group, 1009, user, user);
		return result(stanza);
	end
	if node == "ok" or node == "deny" then
		if tostring(group.owner) ~= tostring(user) then return error_reply(stanza, 403); end
		if group.silent_answers then return nil; end -- owners' answers the service never confirms (time-outs)
		local item = query:get_child("item");
		local applicant = tonumber(node == "deny" and query.attr.applicationid
			or (item and jid.node(item.attr.application or "")) or 0);
		local refusal = node == "ok" and approval_refusal(data, group, applicant);
		if refusal then return error_reply(stanza, refusal); end
		for i, application in ipairs(group.pending or {}) do
			if application.user == applicant then table.remove(group.pending, i); break; end
		end
		local notice = st.message({ from = group_address(group_id), to = user_address(applicant) })
			:tag("x", { xmlns = "jabber:x:muc#groupjoin", result = node }):up();
		if node == "ok" then
			table.insert(group.members, applicant);
			notice:tag("item", { name = group.name or "", createuserid = tostring(group.owner), max = tostring(group.max or 50),
				desc = group.desc or "", portrait = group.portrait or "", count = tostring(#group.members),
				date = tostring(group.date or 0) }):up();
		end
		if not state.save_group(group_id, group) then return error_reply(stanza, 500); end
		module:send(notice);
		return result(stanza):tag("query", { xmlns = base .. "muc#groupjoin", applicationid = tostring(applicant) });
	end
	return error_reply(stanza, 400);
end

-- The group's detail: its identity, members, and the asking user's push type and nickname flag.
local function room_info(stanza, group_id, group, user)
	local reply = result(stanza):tag("query", { xmlns = base .. "disco#roominfo" });
	reply:tag("identity", { name = group.name or "", desc = group.desc or "", portrait = group.portrait or "",
		createuserid = tostring(group.owner or 0), max = tostring(group.max or 50),
		count = tostring(#member_list(group)), date = tostring(group.date or 0) }):up();
	for _, member in ipairs(member_list(group)) do
		reply:tag("member", { var = tostring(member) }):up();
	end
	reply:tag("pushtype", { var = tostring((group.pushtypes or {})[user] or 0) }):up();
	reply:tag("hasnewnick", { var = (group.nicknames or {})[user] and "true" or "false" }):up();
	return reply;
end

-- The members with their affiliations: the owner, the administrators, the rest.
local function member_items(stanza, group)
	local reply = result(stanza):tag("query", { xmlns = base .. "disco#items" });
	local admins = {};
	for _, admin in ipairs(group.admins or {}) do admins[tostring(admin)] = true; end
	for _, member in ipairs(member_list(group)) do
		local affiliation = "member";
		if tostring(member) == tostring(group.owner) then affiliation = "owner";
		elseif admins[tostring(member)] then affiliation = "administrator"; end
		reply:tag("item", { jid = tostring(member) .. "@" .. domain, affiliation = affiliation }):up();
	end
	return reply;
end

-- A search by number: the group with that number, and the groups whose owner has that id. The
-- state's `search_extra` names an element the answer carries before them (an entry that is no group).
local function search(stanza, data, number)
	local reply = result(stanza):tag("query", { xmlns = base .. "muc#searchgroup" });
	if data.search_extra then reply:tag(tostring(data.search_extra)):up(); end
	local ids = {};
	for id in pairs(data.groups) do table.insert(ids, tonumber(id)); end
	table.sort(ids);
	for _, id in ipairs(ids) do
		local group = data.groups[tostring(id)];
		local attributes = { roomid = tostring(id), roomname = group.name or "", portrait = group.portrait or "" };
		if tostring(id) == number then
			attributes.section = "group";
			reply:tag("identity", attributes):up();
		elseif tostring(group.owner) == number then
			attributes.section = "owner";
			reply:tag("identity", attributes):up();
		end
	end
	return reply;
end

-- Recommended groups, `recommend_page_size` (3) a page, by group number.
local function recommend(stanza, data, query)
	local page = tonumber(query:get_child_text("pagenum") or "0") or 0;
	data.recommend_pages = data.recommend_pages or {};
	table.insert(data.recommend_pages, page);
	state.save(data, "recommend_pages");
	if data.recommend_error then return error_reply(stanza, data.recommend_error); end
	local size = tonumber(data.recommend_page_size or 3);
	local ids = {};
	for id in pairs(data.groups) do table.insert(ids, tonumber(id)); end
	table.sort(ids);
	local reply = result(stanza):tag("query", { xmlns = base .. "muc#recommend" })
		:tag("total", { count = tostring(#ids) }):up():tag("rooms");
	for i = page * size + 1, math.min(#ids, (page + 1) * size) do
		local group = data.groups[tostring(ids[i])];
		reply:tag("room", { room_id = tostring(ids[i]), room_name = group.name or "", room_portrait = group.portrait or "" }):up();
	end
	return reply;
end

-- The owner's new name, description or portrait, with the configuration notice to the members.
local function configure(stanza, data, group_id, group, user, query)
	if tostring(group.owner) ~= tostring(user) then return error_reply(stanza, 403); end
	local form = query:get_child("x", "jabber:x:data");
	local fields = { ["muc#roomconfig_roomname"] = "name", ["muc#roomconfig_roomdesc"] = "desc",
		["muc#roomconfig_roomportrait"] = "portrait" };
	-- Tests read which fields the last form held, in order.
	data.configured = {};
	for field in (form and form:childtags("field") or function() end) do
		table.insert(data.configured, field.attr.var or "");
		local key = fields[field.attr.var or ""];
		if key then group[key] = field:get_child_text("value") or ""; end
	end
	state.save(data, "configured");
	if not state.save_group(group_id, group) then return error_reply(stanza, 500); end
	for _, member in ipairs(type(group.members) == "table" and group.members or {}) do
		module:send(st.message({ from = group_address(group_id), to = user_address(member) })
			:tag("x", { xmlns = base .. "muc#user" }):tag("status", { code = "104" }):up():up());
	end
	return result(stanza);
end

-- A member's nickname in the group, set by the member or the owner; the other members hear of it.
local function alter_nickname(stanza, data, group_id, group, user, query)
	local member = jid.resource(stanza.attr.to);
	if not member or (member ~= user and tostring(group.owner) ~= tostring(user)) then return error_reply(stanza, 403); end
	if not is_member(group, member) then return error_reply(stanza, 404); end
	local item = query:get_child("item");
	local nick = item and item.attr.nick or "";
	group.nicknames = group.nicknames or {};
	group.nicknames[member] = nick;
	if not state.save_group(group_id, group) then return error_reply(stanza, 500); end
	for _, other in ipairs(type(group.members) == "table" and group.members or {}) do
		if tostring(other) ~= tostring(user) then
			module:send(st.presence({ from = group_address(group_id) .. "/" .. member, to = user_address(other) })
				:tag("x", { xmlns = base .. "muc#user", functag = "1005" }):tag("item", { nick = nick }):up():up());
		end
	end
	return result(stanza);
end

-- The member removed from `group` (already taken out of its list) is written, told, and every
-- remaining member hears of it, the remover too: member lists refresh on this notice.
local function kick(stanza, group_id, group, member)
	if not state.save_members(group_id, group, "members") then return error_reply(stanza, 500); end
	module:send(st.presence({ from = group_address(group_id) .. "/" .. tostring(member), to = user_address(member) })
		:tag("x", { xmlns = base .. "muc#user", functag = "1008" }):up());
	notify_members(nil, group_id, group, 1007, member, nil);
	return result(stanza);
end

-- The list of user `hold_list_of` (group state) waits for the next list request and goes out right
-- after that one's answer: two lists answered in the reverse order of their requests.
local held_list;

local function handle_iq(event)
	local stanza = event.stanza;
	if stanza.attr.type ~= "get" and stanza.attr.type ~= "set" then return true; end
	local data = state.load();
	if not data then module:send(error_reply(stanza, 500)); return true; end
	local user = jid.node(stanza.attr.from);
	local to = jid.bare(stanza.attr.to);
	local query = stanza.tags[1];
	if not query then module:send(error_reply(stanza, 400)); return true; end
	local xmlns = query.attr.xmlns;
	local reply;
	if to == module.host and xmlns == base .. "disco#items" then
		local item = query:get_child("item");
		local of = item and item.attr.userid or user;
		reply = group_list(stanza, data, of);
		if not data.hold_list_of then held_list = nil; end -- a state without it drops what an earlier one held
		if not held_list and data.hold_list_of and tostring(data.hold_list_of) == tostring(of) then
			held_list = reply;
			return true;
		elseif held_list then
			module:send(reply);
			reply, held_list = held_list, nil;
		end
	elseif to == agent and xmlns == base .. "muc#readconfig" then
		reply = configuration(stanza, data);
	elseif to == agent and query.name == "unique" then
		if data.create_silent then return true; end -- a creation the service never answers (time-outs)
		reply = create_refusal(stanza, data, user, query) or create(stanza, data, user, query);
	elseif to == agent and xmlns == base .. "muc#recommend" then
		reply = recommend(stanza, data, query);
	elseif xmlns == base .. "muc#searchgroup" then
		if data.search_silent then return true; end -- a search the service never answers (time-outs)
		reply = data.search_error and error_reply(stanza, data.search_error) or search(stanza, data, jid.node(to) or "");
	else
		local group_id = jid.node(to);
		local group = group_id and data.groups[group_id];
		if group and group.silent then
			return true; -- a group whose service does not answer (time-outs)
		elseif not group then
			reply = error_reply(stanza, 404);
		elseif xmlns == base .. "muc#groupjoin" then
			reply = join_quota_refusal(stanza, data, user, group, query) or group_join(stanza, data, user, group_id, group, query);
		elseif group.refuse_info then
			reply = error_reply(stanza, group.refuse_info); -- a group whose information requests fail
		elseif xmlns == base .. "disco#roominfo" then
			reply = room_info(stanza, group_id, group, user);
		elseif xmlns == base .. "disco#items" then
			reply = member_items(stanza, group);
		elseif xmlns == base .. "muc#alternickname" then
			reply = alter_nickname(stanza, data, group_id, group, user, query);
		elseif xmlns == base .. "muc#alterpushtype" then
			local item = query:get_child("item");
			group.pushtypes = group.pushtypes or {};
			group.pushtypes[user] = tonumber(item and item.attr.pushtype or "0") or 0;
			reply = state.save_group(group_id, group) and result(stanza) or error_reply(stanza, 500);
		elseif xmlns == base .. "muc#admin" then
			local item = query:get_child("item");
			local member = item and item.attr.nick;
			if not may_kick(group, user, member) then
				reply = error_reply(stanza, 403);
			elseif not is_member(group, member) then
				reply = error_reply(stanza, 404);
			else
				remove_member(group, member);
				reply = kick(stanza, group_id, group, member);
			end
		elseif xmlns == base .. "muc#owner" and query:get_child("destroy") then
			if tostring(group.owner) ~= tostring(user) then
				reply = error_reply(stanza, 403);
			elseif not state.remove_group(group_id) then
				reply = error_reply(stanza, 500);
			else
				data.groups[group_id] = nil;
				notify_members(data, group_id, group, 1006, user, nil);
				reply = result(stanza);
			end
		elseif xmlns == base .. "muc#owner" then
			reply = configure(stanza, data, group_id, group, user, query);
		elseif xmlns == base .. "muc#receviedmessage" then
			-- The member has what entering replayed and knows how many came before it: the
			-- server's count of what they missed starts again from nothing, so the next enter
			-- announces only what arrives after this. Tests read how often it was acknowledged.
			if group.unread then
				group.unread[user] = nil;
				state.save_members(group_id, group, "unread");
			end
			data.acks = data.acks or {};
			data.acks[group_id] = (data.acks[group_id] or 0) + 1;
			state.save(data, "acks");
			return true;
		elseif xmlns == base .. "muc#refreshmessage" then
			data.history_requests = data.history_requests or {};
			table.insert(data.history_requests, { group = group_id, since = query.attr.since,
				maxstanzas = query.attr.maxstanzas });
			state.save(data, "history_requests");
			if group.history_error then
				reply = error_reply(stanza, group.history_error);
			elseif group.history_silent then
				return true;
			else
				reply = history_page(stanza, group_id, tonumber(query.attr.since) or 0,
					tonumber(query.attr.maxstanzas) or 0);
			end
		else
			reply = error_reply(stanza, 501);
		end
	end
	if reply then module:send(reply); end -- nil: a request left unanswered on purpose
	return true;
end

-- Entering a group: refused for unknown groups (404), non-members (407) and groups the state
-- refuses (any code); otherwise the own presence with status 110 and the unread count.
local function handle_presence(event)
	local stanza = event.stanza;
	if stanza.attr.type then return true; end
	local user = jid.node(stanza.attr.from);
	local group_id = jid.node(stanza.attr.to);
	local data = state.load();
	local group = data and group_id and data.groups[group_id];
	local code = data and (data.refuse or {})[group_id];
	if not data then code = 500; end
	if not code and not group then code = 404; end
	if not code and not is_member(group, user) then code = 407; end
	if code then
		-- Tests read how often an enter was refused.
		if data then
			data.refused = data.refused or {};
			data.refused[group_id] = (data.refused[group_id] or 0) + 1;
			state.save(data, "refused");
		end
		local reply = st.reply(stanza);
		reply.attr.type = "error";
		reply:tag("error", { code = tostring(code), type = "cancel" }):up();
		module:send(reply);
		return true;
	end
	local x = stanza:get_child("x", base .. "muc");
	local history = x and x:get_child("history");
	local since = history and tonumber(history.attr.since) or 0; -- milliseconds since 1970
	-- History newer than `since`: the newest `maxstanzas` entries, replayed as delayed messages.
	-- `replay` offers the history again whatever the client holds (duplicates).
	local wanted = history and tonumber(history.attr.maxstanzas) or 0;
	local newer = state.history_after(group_id, since, wanted, group.replay) or {};
	-- The count covers every message newer than what the client holds, not only those replayed: the
	-- client takes it as the number that lie before the newest it is given, unfetched, and pages
	-- them from the history. A client that holds nothing (a new install) is told of the whole
	-- history. What is replayed again was missed too (a client takes a duplicate back).
	local lacking = group.replay and #newer or state.count_after(group_id, since) or #newer;
	local unread = math.max(tonumber(((group.unread or {})[user])) or 0, lacking, #newer);
	local reply = st.presence({ from = stanza.attr.to, to = stanza.attr.from, id = stanza.attr.id })
		:tag("x", { xmlns = base .. "muc#user", functag = group.functag and tostring(group.functag) or nil })
		:tag("item", { affiliation = tostring(group.owner) == user and "owner" or "member", role = "participant" }):up()
		:tag("status", { code = tostring(group.status_code or 110) }):up();
	if unread > 0 then reply:tag("unreadmessage", { count = tostring(unread), since = tostring(since) }):up(); end
	module:send(reply);
	if group.members == "*" then
		group.entered = group.entered or {};
		if not is_member({ members = group.entered }, user) then
			table.insert(group.entered, user);
			state.save_members(group_id, group, "entered");
		end
	end
	for _, entry in ipairs(newer) do
		module:send(delayed_message(group_id, entry, stanza.attr.from));
	end
	return true;
end

-- A group message from a member is kept in the group's history, then goes to every member,
-- stamped with the group's time. One the history cannot take goes to nobody: its sender gets it
-- back as an error (a member who saw it would find it missing from the history later).
local function handle_message(event)
	local stanza = event.stanza;
	if stanza.attr.type ~= "groupchat" then return true; end
	local user = jid.node(stanza.attr.from);
	local group_id = jid.node(stanza.attr.to);
	local group = group_id and state.group(group_id);
	if not group or not is_member(group, user) then return true; end
	local body = stanza:get_child_text("body");
	local entry = { user = tonumber(user), body = body or "", stamp = next_stamp() };
	if not state.append(group_id, entry) then
		module:send(st.error_reply(stanza, "wait", "resource-constraint"));
		return true;
	end
	-- A seed group everyone belongs to reaches those who entered it.
	local members = type(group.members) == "table" and group.members or group.entered or {};
	-- Members not connected miss it: their next enter announces it with the rest they missed.
	local away = false;
	for _, member in ipairs(members) do
		local id = tostring(member);
		if id ~= user and not prosody.bare_sessions[id .. "@" .. domain] then
			group.unread = group.unread or {};
			group.unread[id] = (tonumber(group.unread[id]) or 0) + 1;
			away = true;
		end
	end
	if away then state.save_members(group_id, group, "unread"); end
	for _, member in ipairs(members) do
		local copy = st.clone(stanza);
		copy.attr.from = group_address(group_id) .. "/" .. user;
		copy.attr.to = user_address(member);
		copy.attr.stamp = tostring(entry.stamp);
		module:send(copy);
	end
	return true;
end

module:hook("message/bare", handle_message);
module:hook("iq/host", handle_iq);
module:hook("iq/bare", handle_iq);
module:hook("iq/full", handle_iq); -- requests about one member (nicknames)
module:hook("presence/full", handle_presence);
module:hook("presence/bare", handle_presence);
-- Stores found empty take the seed (luvo_group_seed) before the first client comes.
module:hook_global("server-started", function() state.load(); end);
