// The paid show of a seed room: a room whose seed object carries "ticket" answers a login with its
// ticket frame (10010303) after the host's record and the stream address, with the sale and the
// start placed relative to when the service was installed, and serves the show's preview clip. When
// the start comes, each open connection of the room gets the ticket frame of the live show with its
// own state: 1 when its standing login is an account holding the ticket, else the seed's.
//
//   "ticket": {"ticketId": 9001, "price": 100, "previewTime": 60,
//              "startsInSeconds": 90, "saleOpenedSecondsAgo": 3600,
//              "ticketState": 2, "ticketStateLive": 2,
//              "clip": "media/preview-100103.mp4"}
//
//   HDShowService show;
//   if (show.load(seedDir, &error)) show.install(server, mediaBase);   // after start
//
// The login is answered by its holder (the defaults, which name a paid show's stream nowhere
// else); the ticket frame is this service's login frame, sent after that answer. A login whose id
// and token are an account holding the show's ticket is told it may watch (ticketState 1) at any
// time. Anyone else gets one try-see of the show: the try-see frame (10010304) uses it for the
// login's account, or for a guest the guest id it carries, and later logins are told it is used
// (experienceState 1). The stream's address goes only to a holder and, once the show is live, to a
// login that may still start its try-see; a login without any identity has none to keep.
//
// It is also the ticket office behind the ticket page: the shows' tickets as one user sees them,
// and the purchase, paid from the wallet it is given (setWallet; without one nothing is sold).
// The tickets held and the try-sees used are lasting records (kept()): a purchase's debit and
// ticket are written before the buyer's rooms hear of it, and one the state cannot write is taken
// back (NotKept).
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace luvo::devserver {

inline constexpr int kMsgTagBuyTicket = 10010303;
inline constexpr int kMsgTagTrySee = 10010304;
// The preview clips: <prefix>/<roomId>.mp4
inline constexpr char kPreviewClipPrefix[] = "/CDN/output/video/preview/";

// One show's ticket as the ticket page offers it to a user.
struct TicketOffer {
    int ticketId = 0;
    int roomId = 0;
    QString title;
    qint64 startMs = 0;
    qint64 price = 0;
    bool onSale = false; // between the sale's opening and the show's end
    bool held = false;   // the user has it
};

enum class TicketPurchase {
    Bought,
    AlreadyHeld,
    NotOnSale,
    NoSuchTicket,
    Short,
    NotKept, // the state could not write the debit and the ticket: both were taken back
};

class HDShowService {
public:
    // Takes `coins` from the user's balance and answers what is left; nullopt when short.
    using Spend = std::function<std::optional<qint64>(int userId, qint64 coins)>;

    HDShowService();
    ~HDShowService();
    // Reads the seed rooms and their clips from `dir`; false with `error` set when unusable.
    bool load(const QString& dir, QString* error);
    // Adds the ticket frame after the login's answer, serves the clips and schedules the live frames.
    // `now` tells the time in ms since 1970 (any thread); the shows' times count from the install.
    void install(DevServer& server, const QString& mediaBase, std::function<qint64()> now);
    // Before install(): the wallet tickets are paid from, and the accounts whose logins are
    // checked before a held ticket is honoured.
    void setWallet(Spend spend) const;
    void setAccounts(AccountService accounts) const;
    // The server is going: no show's start is told any more (the thread that installed it).
    void stopTelling() const;

    // After install(): the shows' tickets in room order, as `userId` sees them.
    QList<TicketOffer> offers(int userId) const;
    // Sells `ticketId` to `userId`; on Bought `balance` (when given) is what is left.
    TicketPurchase buy(int userId, int ticketId, qint64* balance = nullptr) const;
    bool holds(int userId, int ticketId) const;
    // The tickets held, "ticket/<user>/<ticketId>", and the try-sees used, "trySee/<user>/<ticketId>"
    // and "guestTrySee/<guestId>/<ticketId>", for the state keeper.
    KeptArea kept() const;

    // The ticket frame of `ticket` (a seed "ticket" object) at `nowMs` for a show that starts at
    // `startMs`; `mediaAddress` is the room's stream and `base` the server's own address.
    static QJsonObject ticketFrame(const QJsonObject& ticket, qint64 startMs, qint64 nowMs, const QString& mediaAddress,
                                   const QString& base, int roomId);

private:
    // The try-see frame: the show's try-see is used for the connection's viewer.
    QStringList trySee(const RoomFrame& frame, const QJsonObject& json) const;

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
