// What the room's gifts ask of the servers: the versioned gift list on the room socket (10010207:
// the list and its URL templates only when the client's version differs), the user's stock
// (10010266), the full gift list of the weekly resource refresh (10009002, from the default
// handlers), a host's gift ranking of the week (10005025) and the gift pictures on the CDN path:
// an icon, a small icon and an animated GIF per seed gift, served with validators so a refresh of
// an unchanged file is a 304, and counted.
//
//   GiftService gifts;
//   if (!gifts.load(seedDir, &error)) ...
//   gifts.install(server);   // after start: replies name the server's own address
#pragma once

#include "devserver/devserver.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace luvo::devserver {

inline constexpr int kMsgGiftList = 10010207;
inline constexpr int kMsgStoreGiftList = 10010266;
inline constexpr char kFuncGiftRankList[] = "10005025";
// Gift pictures: <prefix>/<giftId>/icon.png, small.png, anim.gif.
inline constexpr char kGiftPicturePrefix[] = "/CDN/output/gift";

// A GIF of `width` x `height` in two frames whose colours follow `seed`.
QByteArray generatedGif(const QString& seed, int width, int height);

class GiftService {
public:
    GiftService();
    // Reads <dir>/gifts.json; false with `error` set when it is unusable.
    bool load(const QString& dir, QString* error);
    // Installs the frames, the ranking and the pictures. Call after the server has started.
    void install(DevServer& server) const;

    // The catalogue version the room's gift list answers with (3 unless set). Any thread.
    void setGiftVersion(double version) const;
    // The stock the room's 10010266 answers with: objects with giftId, giftName, sendPrice and
    // quantity. Any thread.
    void setStock(const QJsonArray& stock) const;
    // Picture bodies sent (200 replies) for one gift file, e.g. ("1001", "icon.png").
    int bodiesSent(const QString& giftId, const QString& file) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
