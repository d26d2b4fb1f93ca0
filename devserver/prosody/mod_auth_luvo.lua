-- Logins of the devserver's chat host: a user id with its login token. A token the group state's
-- `tokens` lists for the user holds; with an account server (`luvo_profile_source`) so does the
-- account's standing token, as that server answers for the pair at the moment of the login, so a
-- token its logout ended, or another account's, is refused. `any_token` (every non-empty token) is
-- for a chat server without an account server only. A client logs in with the legacy login or with
-- SASL PLAIN (the chat server loads the SASL module beside this one). The token itself is never
-- logged.
local new_sasl = require "util.sasl".new;
local async = require "util.async";
local state = module:require "luvo_state";
local accounts = module:require "luvo_accounts";

local kTokenCheckPath = "/account/check-token";
local kCheckTimeout = 5; -- seconds; the client gives a login longer
local kTagCodeTokenInvalid = 30001005;

local provider = {};

-- Asks the account server, waiting in the logging-in session's own coroutine (nothing else waits).
local function account_holds(username, password)
	if not accounts.configured() or not tonumber(username) or not async.ready() then return false; end
	local reply, err = async.wait_for(accounts.post(kTokenCheckPath, { userId = username, token = password },
		kCheckTimeout));
	if not reply then
		module:log("warn", "account server: no answer to the login of %s: %s", username, tostring(err));
		return false;
	end
	if tonumber(reply.TagCode) ~= 0 and tonumber(reply.TagCode) ~= kTagCodeTokenInvalid then
		module:log("warn", "account server: the login of %s answered %s", username, tostring(reply.TagCode));
	end
	return tonumber(reply.TagCode) == 0;
end

function provider.test_password(username, password)
	if type(password) ~= "string" or password == "" then return false; end
	local token = (state.setting("tokens") or {})[username];
	if token ~= nil and token ~= "" and token == password then return true; end
	if accounts.configured() then return account_holds(username, password); end
	return state.setting("any_token") == true;
end
function provider.user_exists(username)
	if (state.setting("tokens") or {})[username] ~= nil then return true; end
	if accounts.configured() then return tonumber(username) ~= nil; end
	return state.setting("any_token") == true;
end
function provider.get_password() return nil; end
function provider.set_password() return nil, "not supported"; end
function provider.create_user() return nil, "not supported"; end
function provider.delete_user() return nil, "not supported"; end
function provider.users() return pairs(state.setting("tokens") or {}); end
function provider.get_sasl_handler()
	return new_sasl(module.host, {
		plain_test = function(_, username, password) return provider.test_password(username, password), true; end;
	});
end

module:provides("auth", provider);

-- A SASL element the SASL module leaves (one sent after the login, or for another host) would be
-- logged whole as an unhandled element, and an `auth` carries the user and the token: the stream is
-- closed as it would be, with only the element's name in the log.
local function out_of_place(event)
	local origin, stanza = event.origin, event.stanza;
	module:log("warn", "SASL %s out of place on a %s stream; closing it", stanza.name, tostring(origin.type));
	origin:close("unsupported-stanza-type");
	return true;
end
for _, name in ipairs({ "auth", "response" }) do
	module:hook("stanza/urn:ietf:params:xml:ns:xmpp-sasl:" .. name, out_of_place, -100);
end
