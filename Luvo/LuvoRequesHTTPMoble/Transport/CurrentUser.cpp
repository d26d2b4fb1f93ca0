#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"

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
    std::function<CurrentUserCredentials()> provider;
    {
        std::lock_guard lock(g_mutex);
        provider = g_provider;
    }
    return provider ? provider() : CurrentUserCredentials{};
}
