-- The devserver's account server as the chat server's modules ask it: `luvo_profile_source` names
-- its base address. A question is one POST whose answer comes as a promise, so nothing waits for it
-- unless it chooses to; one with no answer within `timeout` seconds is given up and its connection
-- closed, so a stalled account server holds no descriptor past that.
local http = require "net.http";
local json = require "util.json";
local promise = require "util.promise";
local timer = require "util.timer";

local accounts = {};

local source = module:get_option_string("luvo_profile_source");

function accounts.configured() return source ~= nil; end

-- The JSON object the account server answers to a form POSTed to `path`; rejected with a reason
-- when there is no source, no answer in time, or no JSON object.
function accounts.post(path, form, timeout)
	return promise.new(function(resolve, reject)
		if not source then return reject("no account server"); end
		local settled = false;
		local request, deadline;
		request = http.request(source .. path, {
			method = "POST";
			body = http.formencode(form);
			headers = { ["Content-Type"] = "application/x-www-form-urlencoded" };
		}, function(body, code)
			if settled then return; end
			settled = true;
			if deadline then timer.stop(deadline); end
			local reply = code == 200 and json.decode(body or "");
			if type(reply) == "table" then return resolve(reply); end
			reject(code == 0 and tostring(body) or ("HTTP " .. tostring(code)));
		end);
		if settled then return; end
		deadline = timer.add_task(timeout, function()
			if settled then return; end
			settled = true;
			if request then http.destroy_request(request); end
			reject("timed out");
		end);
	end);
end

return accounts;
