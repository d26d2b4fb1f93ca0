// The news posts users publish (10006002) and the page that takes applications to become a host.
//
// A post goes into one store, newest first, that the feed and the users' lists read. The post
// names the stored paths of its uploads as the client sent them (the upload service's keys); the
// lists join them with their prefixes. Each step's failure is scripted with
// DevServer::queueFuncReply (10004012, 10004014, 10006002).
//   10006002  0 {newsId}, 30001005 not the user's token, 90000400 a field out of range
//
// The application page "/m/applyActor/index.php" answers a small HTML page to the user whose id
// and token it is given, and 403 to anyone else.
//
//   NewsStore store(accounts);
//   store.install(server);
//   store.posts();     // what has been published, newest first
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/account_handlers.h"
#include "devserver/devserver.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace luvo::devserver {

inline constexpr char kFuncPublishNews[] = "10006002";
inline constexpr char kApplyActorPath[] = "/m/applyActor/index.php";
inline constexpr int kMaxNewsContent = 280; // UTF-16 units; the composer cuts at 140

class NewsStore {
public:
    explicit NewsStore(AccountService accounts);
    void install(DevServer& server) const;

    // Every post published so far, newest first, as the lists carry them.
    QJsonArray posts() const;
    // The requests to the application page that were let through.
    int applyPagesServed() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
