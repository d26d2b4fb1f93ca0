// The server's leaderboards, as the CDN serves them: the ranking lists of hosts, spenders and
// popularity by period (FuncTag 10002004, by rankType and slotType) and the weekly gift rankings
// of this week and last week (10002009, 10002010, by userType), from seed/rankings.json. Portraits
// and gift pictures are generated bitmaps under /CDN/output/rank/.
//
//   RankingService rankings;
//   if (!rankings.load(seedDir, &error)) ...
//   rankings.install(server);   // after start: pictures name the server's own address
#pragma once

#include "devserver/devserver.h"

#include <QJsonObject>

#include <functional>

namespace luvo::devserver {

inline constexpr char kFuncRankList[] = "10002004";
inline constexpr char kFuncThisWeekGiftList[] = "10002009";
inline constexpr char kFuncLastWeekGiftList[] = "10002010";
inline constexpr char kRankPicturePrefix[] = "/CDN/output/rank/";

class RankingService {
public:
    // Reads <dir>/rankings.json; false with `error` set when it is unusable.
    bool load(const QString& dir, QString* error);
    // An account's own nickname now (empty for none), over the seed's: a rename shows in the next
    // list. Set before install().
    using Nicknames = std::function<QString(int userId)>;
    void setNicknames(Nicknames nicknames) { nicknames_ = std::move(nicknames); }
    void install(DevServer& server) const;

private:
    struct Lists; // the endpoints, over the lists as the server's address shows them
    QJsonObject seed_;
    Nicknames nicknames_;
};

} // namespace luvo::devserver
