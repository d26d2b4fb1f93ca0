-- Member profiles of the devserver's chat host: a vCard request to a user's address is answered
-- from the group state's `profiles` (user id -> {nickname, gender, richLevel, actorLevel,
-- pp_prefix, pp_128}), with the user's nicknames in every group. A user without a profile gets
-- an empty vCard; a profile marked `silent` gets no answer (time-outs).
--
-- With `luvo_profile_source` (the devserver's base address) the account server's own record of
-- the user (its user-information call) gives the nickname, gender, levels and picture over the
-- group state's, so that a rename or a new picture shows in group chat and a new account has a
-- profile; a user it does not know, or a request that fails, is answered from the group state.
local st = require "util.stanza";
local jid = require "util.jid";
local json = require "util.json";
local http = require "net.http";
local async = require "util.async";
local promise = require "util.promise";
local timer = require "util.timer";
local state = module:require "luvo_state";

local fields = { "nickname", "gender", "actorLevel", "richLevel", "pp_prefix", "pp_128" };

local source = module:get_option_string("luvo_profile_source");
local source_timeout = 5; -- seconds; the client waits longer for the vCard
local kFuncUserInfo = "10005001";

-- The account server's record of `user` as vCard fields, or nil (no source, not known there, the
-- request failed or timed out). Waits without holding up the server: the stanza's handler runs in
-- its session's own coroutine.
local function account_profile(user)
	local id = tonumber(user);
	if not source or not id or not async.ready() then return nil; end
	local body = http.formencode({ parameter = json.encode({ FuncTag = kFuncUserInfo, userId = id }) });
	local request = http.request(source .. "/viHall/entrance", {
		method = "POST";
		body = body;
		headers = { ["Content-Type"] = "application/x-www-form-urlencoded" };
	});
	local timeout = promise.new(function (_, reject)
		timer.add_task(source_timeout, function () reject("timed out"); end);
	end);
	local response, err = async.wait_for(promise.race({ request, timeout }));
	if not response then
		module:log("warn", "profile source: no answer for %s: %s", user, tostring(err));
		return nil;
	end
	local reply = response.code == 200 and json.decode(response.body or "");
	if type(reply) ~= "table" or tonumber(reply.TagCode) ~= 0 then return nil; end
	local profile = { nickname = type(reply.nickname) == "string" and reply.nickname or nil };
	-- Whole numbers, written without a fraction whichever way the JSON reader gave them.
	for _, field in ipairs({ "gender", "richLevel", "actorLevel" }) do
		if type(reply[field]) == "number" then profile[field] = math.floor(reply[field]); end
	end
	-- The account server names the picture by its whole address.
	if type(reply.portrait_path_128) == "string" then profile.pp_128 = reply.portrait_path_128; end
	return profile;
end

-- The group state's profile with the account server's fields over it.
local function merged_profile(user, stored)
	local account = account_profile(user);
	if not account then return stored; end
	local profile = {};
	for key, value in pairs(stored or {}) do profile[key] = value; end
	for key, value in pairs(account) do profile[key] = value; end
	if account.pp_128 then profile.pp_prefix = nil; end
	return profile;
end

local function answer_vcard(event)
	local stanza = event.stanza;
	local data = state.load();
	if not data then
		event.origin.send(st.error_reply(stanza, "wait", "internal-server-error"));
		return true;
	end
	local user = jid.node(stanza.attr.to) or event.origin.username or "";
	-- Tests read how often each profile was asked for.
	data.vcard_requests = data.vcard_requests or {};
	data.vcard_requests[user] = (data.vcard_requests[user] or 0) + 1;
	state.save(data, "vcard_requests");
	local profile = (data.profiles or {})[user];
	if profile and profile.silent then return true; end
	profile = merged_profile(user, profile);
	local reply = st.reply(stanza):tag("vCard", { xmlns = "vcard-temp" });
	if profile then
		reply:text_tag("userid", user);
		for _, field in ipairs(fields) do
			if profile[field] ~= nil then reply:text_tag(field, tostring(profile[field])); end
		end
		reply:tag("groupNicknames");
		local ids = {};
		for id in pairs(data.groups) do table.insert(ids, tonumber(id)); end
		table.sort(ids);
		for _, id in ipairs(ids) do
			local nick = (data.groups[tostring(id)].nicknames or {})[user];
			if nick then reply:tag("groupNickname", { groupid = tostring(id), nickname = nick }):up(); end
		end
		reply:up();
	end
	event.origin.send(reply);
	return true;
end

module:hook("iq-get/bare/vcard-temp:vCard", answer_vcard, 10);
-- A request for one's own profile goes to one's own address, which the server routes apart.
module:hook("iq-get/self/vcard-temp:vCard", answer_vcard, 10);
