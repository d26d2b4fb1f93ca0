// Who the typed request call, the uploads and the collector speak for. The application delegate
// owns the current user record; it installs a provider here once at launch so this layer can
// read the id and token without depending on the delegate. Any thread; the provider must be
// callable from any thread.
#pragma once

#include <QString>

#include <functional>

class HttpRequestParam;

struct CurrentUserCredentials {
    int userId = 0; // 0: nobody logged in
    QString token;  // null when nobody is logged in
};

void setCurrentUserProvider(std::function<CurrentUserCredentials()> provider);
// The provider's answer; a guest (id 0, no token) while none is installed.
CurrentUserCredentials currentUserCredentials();

// The one place a request gets the user it speaks for: where it names no user or the logged-in
// one, it carries the user's id and token. A request about another user keeps its userId and gets
// no token; a guest's request gets neither.
void fillCurrentUserCredentials(HttpRequestParam& param);
