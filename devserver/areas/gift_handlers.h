// What the room's gifts ask of the servers: the versioned gift list on the room socket (10010207:
// the list and its URL templates only when the client's version differs), the user's stock
// (10010266), the full gift list of the weekly resource refresh (10009002, from the default
// handlers), a host's gift ranking of the week (10005025) and the gift pictures on the CDN path:
// an icon, a small icon, an animated GIF and, for the gifts that have one, the animation package
// per seed gift, served with validators so a refresh of an unchanged file is a 304, and counted.
// The files are the seed's own (<seed>/gifts/<giftId>/, written by scripts/make-gift-art.py),
// except that with the source tree's seed a package the build gave sound effects
// (scripts/add-gift-sounds.py, at build time) is served from the build; pictures a gift has no
// file for are generated.
//
// A gift a client sends (10010208, bought or from the stock) goes to everyone in the room as the
// room's gift frame, with the sender and the receiver named. The demo (luvo-devserver --demo, set
// by scripts/run-local) gives a gift and an award in every seed room every 20 seconds, each round
// the next of the five animation kinds.
//
//   GiftService gifts;
//   if (!gifts.load(seedDir, &error)) ...
//   gifts.install(server);   // after start: replies name the server's own address
//   gifts.startDemo(server, 20000);   // optional; the calling thread's event loop runs it
#pragma once

#include "devserver/areas/room_controls_handlers.h"
#include "devserver/devserver.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace luvo::devserver {

inline constexpr int kMsgGiftList = 10010207;
inline constexpr int kMsgStoreGiftList = 10010266;
inline constexpr int kMsgGift = 10010208;
inline constexpr int kMsgAward = 20020132;
inline constexpr int kMsgGiftBalance = 10010238;
inline constexpr int kMsgGiftNotEnoughMoney = 20020111;
inline constexpr char kFuncGiftRankList[] = "10005025";
// Gift pictures: <prefix>/<giftId>/icon.png, small.png, anim.gif, anim.zip.
inline constexpr char kGiftPicturePrefix[] = "/CDN/output/gift";

// A GIF of `width` x `height` in two frames whose colours follow `seed`.
QByteArray generatedGif(const QString& seed, int width, int height);

// Someone a gift frame names.
struct GiftPerson {
    int userId = 0;
    QString nickname;
    bool mystery = false; // an account in invisible mode: "sIsMys" / "dIsMys"
};

class GiftService {
public:
    // Rounds of the demo before it starts over: one per animation kind.
    static constexpr int kDemoRounds = 5;

    GiftService();
    // Reads <dir>/gifts.json; false with `error` set when it is unusable.
    bool load(const QString& dir, QString* error);
    // The file served for `key` ("<giftId>/<name>") of the seed folder `dir`: the build's copy
    // when `dir` is the source tree's seed and the build made one (a package with its sound
    // effects), else <dir>/gifts/<key>.
    static QString giftFilePath(const QString& dir, const QString& key);
    // Installs the frames, the ranking and the pictures. Call after the server has started.
    void install(DevServer& server) const;

    // The catalogue version the room's gift list answers with (3 unless set). Any thread.
    void setGiftVersion(double version) const;
    // The stock the room's 10010266 answers with: objects with giftId, giftName, sendPrice and
    // quantity. Any thread.
    void setStock(const QJsonArray& stock) const;
    // The room's gift frame for `count` of the seed gift `giftId`: the gift's catalogue fields,
    // the count, the giver and the receiver. Empty for a gift not in the list or a count below 1.
    QJsonObject giftFrame(int roomId, int giftId, int count, const GiftPerson& from, const GiftPerson& to) const;
    // The demo's frames for room `roomId` in round `round` (any number; it wraps): a gift frame
    // from a viewer of the demo's own audience (never an account; the next one each round) to the
    // room's host, then an award frame shown as a banner. Empty for a room not in the seed.
    QStringList demoFrames(int roomId, int round) const;
    // Pushes each seed room its demo frames every `intervalMs`, the first round one interval from
    // now, on the calling thread's event loop, until the service goes.
    void startDemo(DevServer& server, int intervalMs) const;

    // Pays for bought gifts: takes `coins` from the user's balance and answers the balance left,
    // or nullopt when it is short. With a wallet a bought gift costs its price times its count:
    // the sender hears the balance left (10010238 "leftMoney") or, when short, 20020111 and the
    // gift goes nowhere. The debit is written before the room hears of the gift: when the kept
    // state cannot write it, it is taken back, the sender is answered kMsgTagNotKept with a "desc"
    // and the gift goes nowhere. Without a wallet (the default) gifts are free. Any thread.
    using Wallet = std::function<std::optional<qint64>(int userId, qint64 coins)>;
    void setWallet(Wallet wallet) const;
    // The nickname an account has now, over the seed's (a rename shows in the next gift); none: the seed's.
    using Nicknames = std::function<QString(int userId)>;
    void setNicknames(Nicknames nicknames) const;
    // The rooms' mysteries: an account in invisible mode gives and is given gifts as the room's
    // mystery member, as its chat lines name it (RoomControlsService::mysteries()). None: everyone
    // by name. Any thread.
    void setMysteries(RoomMysteries mysteries) const;

    // Picture bodies sent (200 replies) for one gift file, e.g. ("1001", "icon.png").
    int bodiesSent(const QString& giftId, const QString& file) const;

private:
    // The endpoints, in the order install() registers them.
    QStringList giftList(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList sendGift(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList stockList(const RoomFrame& frame, const QJsonObject& json) const;
    Reply rankList(const Request& request) const;

    struct State;
    explicit GiftService(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
