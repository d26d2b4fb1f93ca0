// The paid show of a seed room: a room whose seed object carries "ticket" answers a login with its
// ticket frame (10010303) after the host's record and the stream address, with the sale and the
// start placed relative to when the service was installed, and serves the show's preview clip. When
// the start comes, the room's open connections get the ticket frame of the live show.
//
//   "ticket": {"ticketId": 9001, "price": 100, "previewTime": 60,
//              "startsInSeconds": 90, "saleOpenedSecondsAgo": 3600,
//              "ticketState": 2, "ticketStateLive": 1,
//              "clip": "media/preview-100103.mp4"}
//
//   HDShowService show;
//   if (show.load(seedDir, &error)) show.install(server, mediaBase);   // after start
//
// The login is answered by its holder (the defaults); the ticket frame is this service's login
// frame, sent after that answer.
#pragma once

#include "devserver/devserver.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace luvo::devserver {

inline constexpr int kMsgTagBuyTicket = 10010303;
// The preview clips: <prefix>/<roomId>.mp4
inline constexpr char kPreviewClipPrefix[] = "/CDN/output/video/preview/";

class HDShowService {
public:
    HDShowService();
    ~HDShowService();
    // Reads the seed rooms and their clips from `dir`; false with `error` set when unusable.
    bool load(const QString& dir, QString* error);
    // Adds the ticket frame after the login's answer, serves the clips and schedules the live frames.
    // `now` tells the time in ms since 1970 (any thread); the shows' times count from the install.
    void install(DevServer& server, const QString& mediaBase, std::function<qint64()> now);

    // The ticket frame of `ticket` (a seed "ticket" object) at `nowMs` for a show that starts at
    // `startMs`; `mediaAddress` is the room's stream and `base` the server's own address.
    static QJsonObject ticketFrame(const QJsonObject& ticket, qint64 startMs, qint64 nowMs, const QString& mediaAddress,
                                   const QString& base, int roomId);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
