/*
 * Holds one process-wide provider behind a mutex and uses its answer to complete requests.
 */
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::function<CurrentUserCredentials()> g_provider;
} // namespace

void setCurrentUserProvider(std::function<CurrentUserCredentials()> provider)
{
    std::lock_guard lock(g_mutex);
    g_provider = std::move(provider);
}

CurrentUserCredentials currentUserCredentials()
{
    // The provider runs on a copy, outside the lock, so it may itself call into this layer without
    // deadlocking.
    std::function<CurrentUserCredentials()> provider;
    {
        std::lock_guard lock(g_mutex);
        provider = g_provider;
    }
    return provider ? provider() : CurrentUserCredentials{};
}

void fillCurrentUserCredentials(HttpRequestParam& param)
{
    const CurrentUserCredentials user = currentUserCredentials();
    if (user.userId == 0)
        return;
    // This comes first: a request naming no user then passes the check below and gets the token.
    if (param.userId == 0)
        param.userId = user.userId;
    if (param.userId == user.userId && param.token.isNull())
        param.token = user.token;
}
