-- Accepts a user id with the login token the devserver's group state lists for it.
local new_sasl = require "util.sasl".new;
local state = module:require "luvo_state";

local provider = {};

function provider.test_password(username, password)
	if state.setting("any_token") then return password ~= nil and password ~= ""; end -- make run: every devserver login
	local token = (state.setting("tokens") or {})[username];
	return token ~= nil and token ~= "" and token == password;
end
function provider.user_exists(username)
	return state.setting("any_token") or (state.setting("tokens") or {})[username] ~= nil;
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
