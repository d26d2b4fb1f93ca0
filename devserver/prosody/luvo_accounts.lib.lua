-- The devserver's account server as the chat server's modules ask it: `luvo_profile_source` names
-- its base address (plain HTTP). A question is one POST whose answer comes as a promise, so nothing
-- waits for it unless it chooses to; one with no answer within `timeout` seconds is given up and its
-- connection closed, so a stalled account server holds no descriptor past that.
--
-- A connection whose answer came whole stays open for the next question (HTTP/1.1 keep-alive), a
-- few of them for a short while: a member list's burst of questions then costs a request and an
-- answer each, not a connection each, which is most of what the one thread spends on a question.
-- A question sent on a kept connection that the account server closed meanwhile, before a byte of
-- the answer, is sent again on a new one (every question here only reads).
local connect = require "net.connect".connect;
local basic_resolver = require "net.resolvers.basic";
local new_parser = require "net.http.parser".new;
local formencode = require "util.http".formencode;
local url = require "socket.url";
local json = require "util.json";
local promise = require "util.promise";
local timer = require "util.timer";

local accounts = {};

local source = module:get_option_string("luvo_profile_source");
local host, port, base, host_header;
do
	local parsed = source and url.parse(source);
	if source and not (parsed and parsed.scheme == "http" and parsed.host) then
		module:log("error", "luvo_profile_source must be an http:// address; the account server is not asked");
		source = nil;
	elseif source then
		host, port = parsed.host, tonumber(parsed.port) or 80;
		base = (parsed.path or ""):gsub("/+$", "");
		host_header = parsed.port and (parsed.host .. ":" .. parsed.port) or parsed.host;
	end
end

-- Connections kept open between questions, and for how long one may wait unused: well inside the
-- devserver's own minute, after which it closes a silent connection.
local kKeptConnections = 32;
local kKeptSeconds = 10;

local kept = {}; -- idle connections, the most recently used last: { conn = , timer = }
local carrying = {}; -- connection -> the question on it

function accounts.configured() return source ~= nil; end

local function unkeep(conn)
	for i, entry in ipairs(kept) do
		if entry.conn == conn then
			table.remove(kept, i);
			timer.stop(entry.timer);
			return true;
		end
	end
	return false;
end

local function keep(conn)
	if #kept >= kKeptConnections then return conn:close(); end
	local entry = { conn = conn };
	entry.timer = timer.add_task(kKeptSeconds, function()
		if unkeep(conn) then conn:close(); end
	end);
	table.insert(kept, entry);
end

local function settle(question, reply, err)
	if question.settled then return; end
	question.settled = true;
	timer.stop(question.deadline);
	if reply then return question.resolve(reply); end
	question.reject(err);
end

-- Closes the connection the question is on, if any, and forgets it.
local function hang_up(question)
	local conn = question.conn;
	question.conn = nil;
	if conn then
		carrying[conn] = nil;
		conn:close();
	end
end

local function request_bytes(question)
	return table.concat({
		"POST ", base, question.path, " HTTP/1.1\r\n",
		"Host: ", host_header, "\r\n",
		"Content-Type: application/x-www-form-urlencoded\r\n",
		"Content-Length: ", tostring(#question.body), "\r\n\r\n",
		question.body,
	});
end

local function has_token(header, token)
	for item in (header or ""):gmatch("[^,%s]+") do
		if item:lower() == token then return true; end
	end
	return false;
end

local listener = {};
local send;

-- The question's answer read from its connection; the connection is kept when the answer says it
-- may be.
local function parser_for(question)
	return new_parser(function(response)
		if response.partial then return; end -- the rest of the body is still to come
		local conn = question.conn;
		question.conn = nil;
		if conn then
			carrying[conn] = nil;
			local reusable = response.httpversion == "1.1" and response.body_length
				and not has_token(response.headers.connection, "close");
			if reusable and not question.settled then keep(conn); else conn:close(); end
		end
		local reply = response.code == 200 and json.decode(response.body or "");
		if type(reply) == "table" then return settle(question, reply); end
		settle(question, nil, "HTTP " .. tostring(response.code));
	end, function(reason)
		hang_up(question);
		settle(question, nil, reason);
	end, "client", function() return question; end);
end

function listener.onattach(conn, question)
	carrying[conn] = question;
	question.conn = conn;
end

function listener.onconnect(conn)
	local question = carrying[conn];
	if not question or question.settled then
		carrying[conn] = nil;
		return conn:close();
	end
	conn:write(request_bytes(question));
end

function listener.onincoming(conn, data)
	local question = carrying[conn];
	if not question then return conn:close(); end -- nothing was asked on it
	question.heard = true;
	question.parser:feed(data);
end

function listener.ondisconnect(conn, err)
	unkeep(conn);
	local question = carrying[conn];
	carrying[conn] = nil;
	if not question or question.conn ~= conn then return; end
	question.conn = nil;
	if question.settled then return; end
	if question.reused and not question.heard then return send(question); end
	question.parser:feed(nil); -- an answer whose end is the connection's
	settle(question, nil, err or "connection closed");
end

function listener.onfail(question, reason)
	settle(question, nil, reason or "connection failed");
end

-- Sends `question` on a kept connection, or on a new one when none is kept.
function send(question)
	question.parser, question.heard = parser_for(question), false;
	local entry = table.remove(kept);
	question.reused = entry ~= nil;
	if not entry then
		connect(basic_resolver.new(host, port, "tcp", {}), listener, {}, question);
		return;
	end
	timer.stop(entry.timer);
	carrying[entry.conn] = question;
	question.conn = entry.conn;
	entry.conn:write(request_bytes(question));
end

-- The JSON object the account server answers to a form POSTed to `path`; rejected with a reason
-- when there is no source, no answer in time, or no JSON object.
function accounts.post(path, form, timeout)
	return promise.new(function(resolve, reject)
		if not source then return reject("no account server"); end
		local question = { method = "POST", path = path, body = formencode(form), resolve = resolve, reject = reject };
		question.deadline = timer.add_task(timeout, function()
			if question.settled then return; end
			settle(question, nil, "timed out");
			hang_up(question);
		end);
		send(question);
	end);
end

return accounts;
