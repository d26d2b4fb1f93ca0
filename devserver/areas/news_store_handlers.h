// The news posts: what users publish (10006002), the recommended feed (10006014), one user's posts
// (10006004), one post with its top rewarders (10006012), its comments (10006007), a new comment
// (10006005), deleting a post (10006003), rewards (10006013 pays, 10006015 the top 20, 10006016 the
// reward sizes); and the page that takes applications to become a host.
//
// A post goes into one store, newest first, that the feed and the users' lists read; load() puts
// the seed's posts of every kind (seed/news.json "posts", by the authors of "authors") and their
// comments in it first ("userPosts" are a host's own posts over two years, listed by 10006004 but
// kept out of the recommended feed), their pictures, voice, talk and film files served by the upload service
// under /seed/news/. A post names the stored paths of its uploads as the client sent them (the
// upload service's keys); replies give the server's address as pathPrefix and mediaPathPrefix
// and the paths under the storage's folder, so the client joins them as it joins the real
// server's. Each step's failure is scripted with DevServer::queueFuncReply (10004012, 10004014,
// 10006002, ...).
//   10006002  0 {newsId}, 30001005 not the user's token, 90000400 a field out of range
//   10006014  0 {pageTotal, pathPrefix, mediaPathPrefix, newsList}
//   10006004  0 {pageTotal, pathPrefix, mediaPathPrefix, newsList}: "userId"'s posts, newest first
//             (the room's form, inRoom 1, answers the same)
//   10006013  0 {showMoney, rewardCount, commentCount} (the post's new totals), 30001005 not the
//             user's token, 6030103 no such post, 6130007 the wallet is short, 90000400 a size that
//             is not on offer; the price (rewardCost x rewardCount) goes from the one wallet
//   10006015  0 {pathPrefix, topUserList} the biggest rewarders first, at most 20
//   10006016  0 {rewardList, rewardCost}
//   10006012  0 {the post's fields, mediaSource, pathPrefix, mediaPathPrefix, newsRewardList,
//             totalRewarders}, 6030103 no such post
//   10006007  0 {pathPrefix, commentTotal, commentList} newest first, from "start", "offset" of them
//   10006005  0, 30001005 not the user's token, 6030103 no such post, 90000400 empty or too long
//   10006003  0, 30001005 not the user's token, 6030103 no such post, 6030104 another user's post
//
// The application page "/m/applyActor/index.php" answers a small HTML page to the user whose id
// and token it is given, and 403 to anyone else. The share page "/extra/share_state?newsId=<id>",
// which a shared post's link opens, shows anyone that post's author, text and picture (404 for
// no such post).
//
//   NewsStore store(accounts);
//   store.install(server);
//   store.posts();     // what has been published, newest first
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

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
inline constexpr char kFuncUserNews[] = "10006004";
inline constexpr char kFuncRewardNews[] = "10006013";
inline constexpr char kFuncRewardTop20[] = "10006015";
inline constexpr char kFuncRewardPrompts[] = "10006016";
inline constexpr int kTagCodeNotEnoughMoney = 6130007;
inline constexpr int kRewardCost = 10; // coins per reward unit
inline constexpr int kTagCodeNewsNotExist = 6030103;
inline constexpr int kTagCodeNewsNotMine = 6030104;
inline constexpr char kApplyActorPath[] = "/m/applyActor/index.php";
inline constexpr char kSharePagePath[] = "/extra/share_state";
inline constexpr int kMaxNewsContent = 280; // UTF-16 units; the composer cuts at 140

class NewsStore {
public:
    // Rewards are paid from `wallet` (without one: a wallet of its own over the accounts).
    explicit NewsStore(AccountService accounts);
    NewsStore(AccountService accounts, PurchaseService wallet);
    // The seed's posts and comments from <seedDir>/news.json (default: the source tree's seed
    // folder); false with `error` set when the file is unusable.
    bool load(const QString& seedDir, QString* error);
    void install(DevServer& server) const;

    PurchaseService wallet() const;
    // The reward sizes on offer ({rewardCount, rewardDes}); the seed's by default.
    void setRewardList(const QJsonArray& sizes) const;

    // Every post of the feed so far (a seeded user's own posts aside), newest first, as stored.
    QJsonArray posts() const;
    // The comments of one post, newest first.
    QJsonArray comments(int newsId) const;
    // The requests to the application page that were let through.
    int applyPagesServed() const;

    // The posts (the seed's and the published ones, with their rewards) and comments, kept across runs.
    KeptArea kept() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
