-- Member profiles of the devserver's chat host: a vCard request to a user's address is answered
-- from the group state's `profiles` (user id -> {nickname, gender, richLevel, actorLevel,
-- pp_prefix, pp_128}), with the user's nicknames in every group. A user without a profile gets
-- an empty vCard; a profile marked `silent` gets no answer (time-outs).
--
-- With `luvo_profile_source` (the devserver's base address) the account server's own record of
-- the user (its user-information call) gives the nickname, gender, levels and picture over the
-- group state's, so that a rename or a new picture shows in group chat and a new account has a
-- profile; a user it does not know, or a request that fails, is answered from the group state.
-- The account server is asked beside the session, not in its order: what the member sends after a
-- vCard request is handled at once, whatever the account server takes. Each question out holds a
-- connection until its answer or its time-out, so only a few are out at once for a member and a few
-- more in all, and a member's burst of requests for many users leaves the chat server its
-- descriptors for everyone else's logins. A question past them waits its turn (a member's list asks
-- for every member's profile at once) and is asked when one comes back. What waits longer than the
-- account server's time-out is answered from the group state, unless the account server is still
-- answering the questions before it: then a long queue on a busy machine is only slow, and a waiting
-- question keeps its turn a while longer, still well inside the client's own wait. So that a burst cannot grow memory
-- without end, only so many requests wait for a member and in all: past them a request is answered
-- from the group state at once. Every text of the vCard is cut to what XML allows, so no record,
-- wherever it came from, can end the asking member's stream.
--
-- A request writes nothing and reads only the profiles and the groups' records: each is logged
-- ("vCard of <user> asked by <member>", the name cut short), which is where tests count them.
local st = require "util.stanza";
local jid = require "util.jid";
local json = require "util.json";
local state = module:require "luvo_state";
local accounts = module:require "luvo_accounts";
local promise = require "util.promise";
local timer = require "util.timer";
local now = require "util.time".monotonic;

local fields = { "nickname", "gender", "actorLevel", "richLevel", "pp_prefix", "pp_128" };

local kSourceTimeout = 5; -- seconds; the client waits longer for the vCard
-- The longest a request waits for its turn while the account server keeps answering the questions
-- out, in seconds from its arrival: the client gives up on a vCard after 30.
local kLongestTurn = 20;
-- A waiting question with less time left than this is not worth a connection: no answer would come.
local kLeastTimeLeft = 1;
-- Questions out to the account server at once, for one asking member and in all.
local kQuestionsPerMember = 4;
local kQuestions = 32;
-- Requests waiting for the account server's answer, for one asking member and in all: a few groups'
-- member lists.
local kWaitingPerMember = 200;
local kWaiting = 2000;
local kFuncUserInfo = "10005001";
-- The longest texts taken from the account server, in characters: no nickname it keeps is longer,
-- and a picture's address is far shorter.
local kMaxNickname = 32;
local kMaxAddress = 2048;
-- A name asked for, as the log shows it: any name a member makes up costs the log no more.
local kMaxLoggedName = 64;

-- XML 1.0's characters: tab, line feed, carriage return and the planes without the surrogates,
-- U+FFFE and U+FFFF.
local function xml_char(code)
	return code == 0x9 or code == 0xA or code == 0xD or (code >= 0x20 and code <= 0xD7FF)
		or (code >= 0xE000 and code <= 0xFFFD) or (code >= 0x10000 and code <= 0x10FFFF);
end

-- `text` with every character XML does not allow (and every byte that is not UTF-8) left out, cut
-- to `limit` characters when one is given.
local function xml_text(text, limit)
	text = tostring(text);
	local kept, count = {}, 0;
	for run in text:gmatch("[\0-\127\194-\244][\128-\191]*") do
		-- A lead byte and as many continuation bytes as it announces; any more are strays.
		local lead = run:byte(1);
		local char = run:sub(1, lead < 0xC0 and 1 or lead < 0xE0 and 2 or lead < 0xF0 and 3 or 4);
		local ok, code = pcall(utf8.codepoint, char);
		if ok and utf8.len(char) == 1 and xml_char(code) then
			count = count + 1;
			if limit and count > limit then break; end
			kept[count] = char;
		end
	end
	return table.concat(kept);
end

-- Questions out (`asking` by user), and the users whose question waits for a turn, oldest first
-- (`queued` by user, each with the time it came).
local asking, queued, queue = {}, {}, {};
local out, out_for = 0, {};
local waiting, waiting_for = 0, {};
-- When the account server last answered a question (not known there counts), by the monotonic clock.
local last_answer = -math.huge;

-- What is left of a waiting question's time, in seconds: what the account server's time-out leaves of
-- it, or while the account server is answering, its time-out up to the longest turn.
local function time_left(entry)
	local t = now();
	if t - last_answer < kSourceTimeout then
		return math.min(kSourceTimeout, entry.arrival + kLongestTurn - t);
	end
	return entry.arrival + kSourceTimeout - t;
end

local function can_ask(member)
	return out < kQuestions and (out_for[member] or 0) < kQuestionsPerMember;
end

local function unqueue(entry)
	for i, other in ipairs(queue) do
		if other == entry then
			table.remove(queue, i);
			break;
		end
	end
	queued[entry.user] = nil;
	timer.stop(entry.timer);
end

local pump;

-- Asks the account server for `user`'s record on behalf of `member`, waiting at most `timeout`
-- seconds: a promise of the record as vCard fields, or of nil (not known there, or no answer in
-- time).
local function ask(user, member, timeout)
	out, out_for[member] = out + 1, (out_for[member] or 0) + 1;
	local form = { parameter = json.encode({ FuncTag = kFuncUserInfo, userId = tonumber(user) }) };
	local answer = accounts.post("/viHall/entrance", form, timeout):next(function(reply)
		last_answer = now();
		if tonumber(reply.TagCode) ~= 0 then return nil; end
		local profile = {};
		if type(reply.nickname) == "string" then profile.nickname = xml_text(reply.nickname, kMaxNickname); end
		-- Whole numbers, written without a fraction whichever way the JSON reader gave them.
		for _, field in ipairs({ "gender", "richLevel", "actorLevel" }) do
			if type(reply[field]) == "number" and reply[field] == reply[field] and math.abs(reply[field]) < 2^53 then
				profile[field] = math.floor(reply[field]);
			end
		end
		-- The account server names the picture by its whole address.
		if type(reply.portrait_path_128) == "string" then
			profile.pp_128 = xml_text(reply.portrait_path_128, kMaxAddress);
		end
		return profile;
	end, function(err)
		module:log("warn", "profile source: no answer for %s: %s", user, tostring(err));
		return nil;
	end);
	asking[user] = answer;
	answer:finally(function()
		asking[user] = nil;
		out = out - 1;
		out_for[member] = out_for[member] > 1 and out_for[member] - 1 or nil;
		pump();
	end);
	return answer;
end

-- Settles a waiting question's answer with `value` (a record, nil, or a question's promise). The
-- server starts a promise on the next turn of its loop, so its resolver may not be there yet.
local function settle(entry, value)
	if entry.resolve then return entry.resolve(value); end
	entry.settled, entry.value = true, value;
end

-- A waiting user's question, asked for `member`, with what is left of its time.
local function ask_queued(entry, member)
	unqueue(entry);
	local left = time_left(entry);
	settle(entry, left >= kLeastTimeLeft and ask(entry.user, member, left) or nil);
end

-- Asks the oldest waiting questions whose members have a question free.
function pump()
	local i = 1;
	while out < kQuestions and queue[i] do
		local entry = queue[i];
		if can_ask(entry.member) then
			ask_queued(entry, entry.member);
		else
			i = i + 1;
		end
	end
end

-- The account server's record of `user` as vCard fields for `member`, a promise of a table or of
-- nil (not known there, or no answer in time). One question at a time for a user: requests while
-- it is out or waits share it. nil when `member`, or everyone, has too many requests waiting.
local function account_profile(user, member)
	if waiting >= kWaiting or (waiting_for[member] or 0) >= kWaitingPerMember then return nil; end
	local answer, entry = asking[user], queued[user];
	if not answer and entry then
		-- Waiting behind another member's questions: asked now when this member has one free.
		if can_ask(member) then ask_queued(entry, member); end
		answer = entry.answer;
	elseif not answer and can_ask(member) then
		answer = ask(user, member, kSourceTimeout);
	elseif not answer then
		entry = { user = user, member = member, arrival = now() };
		entry.answer = promise.new(function(resolve)
			entry.resolve = resolve;
			if entry.settled then resolve(entry.value); end
		end);
		entry.timer = timer.add_task(kSourceTimeout, function()
			if queued[user] ~= entry then return; end
			-- Still its turn to come while the account server answers the questions before it.
			if time_left(entry) >= kLeastTimeLeft then return kLeastTimeLeft; end
			unqueue(entry);
			settle(entry, nil);
		end);
		queued[user] = entry;
		table.insert(queue, entry);
		answer = entry.answer;
	end
	waiting, waiting_for[member] = waiting + 1, (waiting_for[member] or 0) + 1;
	return answer:finally(function()
		waiting = waiting - 1;
		waiting_for[member] = waiting_for[member] > 1 and waiting_for[member] - 1 or nil;
	end);
end

-- The group state's profile with the account server's fields over it.
local function merged_profile(stored, account)
	if not account then return stored; end
	local profile = {};
	for key, value in pairs(stored or {}) do profile[key] = value; end
	for key, value in pairs(account) do profile[key] = value; end
	if account.pp_128 then profile.pp_prefix = nil; end
	return profile;
end

local function vcard(stanza, user, profile, groups)
	local reply = st.reply(stanza):tag("vCard", { xmlns = "vcard-temp" });
	if not profile then return reply; end
	reply:text_tag("userid", xml_text(user));
	for _, field in ipairs(fields) do
		if profile[field] ~= nil then reply:text_tag(field, xml_text(profile[field])); end
	end
	reply:tag("groupNicknames");
	local ids = {};
	for id in pairs(groups) do table.insert(ids, tonumber(id)); end
	table.sort(ids);
	for _, id in ipairs(ids) do
		local nick = (groups[tostring(id)].nicknames or {})[user];
		if nick then reply:tag("groupNickname", { groupid = tostring(id), nickname = xml_text(nick) }):up(); end
	end
	return reply:up();
end

-- Servers before this one counted every request in the group state, under whatever name was asked
-- for, without end; a state they grew lets the counts go at the first request.
local leftover_checked = false;
local function drop_leftover_counts()
	if leftover_checked then return; end
	local counts, err = state.setting("vcard_requests");
	if err then return; end
	leftover_checked = true;
	if counts ~= nil and state.save({}, "vcard_requests") then
		module:log("info", "Dropped the vCard request counts an older server kept in the group state");
	end
end

local function answer_vcard(event)
	local stanza, origin = event.stanza, event.origin;
	local user = jid.node(stanza.attr.to) or origin.username or "";
	-- A request writes nothing: the log is where it is counted (tests count these lines).
	module:log("info", "vCard of %s asked by %s", xml_text(user, kMaxLoggedName), xml_text(origin.username or "?"));
	drop_leftover_counts();
	local profiles, err = state.shared_setting("profiles");
	local groups = not err and state.shared_group_records();
	if not groups then
		origin.send(st.error_reply(stanza, "wait", "internal-server-error"));
		return true;
	end
	local stored = (profiles or {})[user];
	if stored and stored.silent then return true; end
	local send = function(account) origin.send(vcard(stanza, user, merged_profile(stored, account), groups)); end
	if not accounts.configured() or not tonumber(user) then
		send(nil);
		return true;
	end
	local asked = account_profile(user, origin.username or origin.id);
	if not asked then
		send(nil);
		return true;
	end
	asked:next(send):catch(function(err)
		module:log("error", "Could not answer the vCard of %s: %s", user, tostring(err));
		origin.send(st.error_reply(stanza, "wait", "internal-server-error"));
	end);
	return true;
end

module:hook("iq-get/bare/vcard-temp:vCard", answer_vcard, 10);
-- A request for one's own profile goes to one's own address, which the server routes apart.
module:hook("iq-get/self/vcard-temp:vCard", answer_vcard, 10);
