// The news posts: what users publish (10006002), the recommended feed (10006014), one post with
// its top rewarders (10006012), its comments (10006007), a new comment (10006005), deleting a post
// (10006003); and the page that takes applications to become a host.
//
// A post goes into one store, newest first, that the feed and the users' lists read; load() puts
// the seed's posts of every kind (seed/news.json "posts", by the authors of "authors") and their
// comments in it first, their pictures, voice, talk and film files served by the upload service
// under /seed/news/. A post names the stored paths of its uploads as the client sent them (the
// upload service's keys); replies give the server's address as pathPrefix and mediaPathPrefix
// and the paths under the storage's folder, so the client joins them as it joins the real
// server's. Each step's failure is scripted with DevServer::queueFuncReply (10004012, 10004014,
// 10006002, ...).
//   10006002  0 {newsId}, 30001005 not the user's token, 90000400 a field out of range
//   10006014  0 {pageTotal, pathPrefix, mediaPathPrefix, newsList}
//   10006012  0 {the post's fields, mediaSource, pathPrefix, mediaPathPrefix, newsRewardList,
//             totalRewarders}, 6030103 no such post
//   10006007  0 {pathPrefix, commentTotal, commentList} newest first, from "start", "offset" of them
//   10006005  0, 30001005 not the user's token, 6030103 no such post, 90000400 empty or too long
//   10006003  0, 30001005 not the user's token, 6030103 no such post, 6030104 another user's post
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
inline constexpr char kFuncDeleteNews[] = "10006003";
inline constexpr char kFuncAddComment[] = "10006005";
inline constexpr char kFuncComments[] = "10006007";
inline constexpr char kFuncNewsInfo[] = "10006012";
inline constexpr char kFuncRecommendNews[] = "10006014";
inline constexpr int kTagCodeNewsNotExist = 6030103;
inline constexpr int kTagCodeNewsNotMine = 6030104;
inline constexpr char kApplyActorPath[] = "/m/applyActor/index.php";
inline constexpr int kMaxNewsContent = 280; // UTF-16 units; the composer cuts at 140

class NewsStore {
public:
    explicit NewsStore(AccountService accounts);
    // The seed's posts and comments from <seedDir>/news.json (default: the source tree's seed
    // folder); false with `error` set when the file is unusable.
    bool load(const QString& seedDir, QString* error);
    void install(DevServer& server) const;

    // Every post published so far, newest first, as the lists carry them.
    QJsonArray posts() const;
    // The comments of one post, newest first.
    QJsonArray comments(int newsId) const;
    // The requests to the application page that were let through.
    int applyPagesServed() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
