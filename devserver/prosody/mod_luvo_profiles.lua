-- Member profiles of the devserver's chat host: a vCard request to a user's address is answered
-- from the group state's `profiles` (user id -> {nickname, gender, richLevel, actorLevel,
-- pp_prefix, pp_128}), with the user's nicknames in every group. A user without a profile gets
-- an empty vCard; a profile marked `silent` gets no answer (time-outs).
local st = require "util.stanza";
local jid = require "util.jid";
local state = module:require "luvo_state";

local fields = { "nickname", "gender", "actorLevel", "richLevel", "pp_prefix", "pp_128" };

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
