// Routes the room's incoming frames to the handlers that registered for them, in the room's order:
// exact tags first, then tag ranges, then the frame's "modType" (a room module's id, or the id of
// the open lucky-draw game), and what is left to the fallback (the room's error rule). Within a
// module, a registration for one of its tags comes before the module's own.
//
//   dispatcher.onTag(panel, RoomMsgTag::kChat, [this](int, const QVariantMap& f) { addChat(f); });
//   dispatcher.onModType(redPackets, RoomModType::kRedPaper, [..](int tag, const QVariantMap& f) {..});
//   dispatcher.onModTypeTag(bags, RoomModType::kLuckyStar, 10010271, [..](int, const QVariantMap& f) {..});
//
// Every registration names an owner; once the owner is destroyed its handlers are skipped and
// forgotten, so a closed panel stops receiving frames without unregistering. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class RoomFrameDispatcher {
public:
    using Handler = std::function<void(int msgTag, const QVariantMap& frame)>;

    // A later registration for the same tag, range or module replaces the earlier one.
    void onTag(QObject* owner, int msgTag, Handler handler);
    void onTags(QObject* owner, std::initializer_list<int> msgTags, const Handler& handler);
    void onTagRange(QObject* owner, int first, int last, Handler handler);
    void onModType(QObject* owner, int modType, Handler handler);
    // Frames of `msgTag` that carry `modType`; the same tag without it is not taken here.
    void onModTypeTag(QObject* owner, int modType, int msgTag, Handler handler);
    // Frames no registration takes.
    void setFallback(QObject* owner, Handler handler);

    // The open lucky-draw page and its game id: frames whose "modType" equals the id go to it.
    // With no page open the game id counts as 0, so a leftover frame without "modType" is dropped.
    void openGame(QObject* page, int gameId, Handler handler);
    void closeGame(QObject* page);
    int gameId() const;

    // Routes one frame; answers whether a handler took it.
    bool dispatch(int msgTag, const QVariantMap& frame);

    // Which registration would take a frame, and whose it is: what the room's own checks read.
    struct Route {
        enum class Kind { None, Tag, Range, ModTypeTag, ModType, Game, Fallback };
        Kind kind = Kind::None;
        QObject* owner = nullptr;
    };
    Route routeOf(int msgTag, const QVariantMap& frame) const;

private:
    struct Entry {
        QPointer<QObject> owner;
        Handler handler;
        bool live() const { return !owner.isNull() && handler; }
    };
    struct Range {
        int first = 0;
        int last = 0;
        Entry entry;
    };

    std::map<int, Entry> tags_;
    std::vector<Range> ranges_;
    std::map<std::pair<int, int>, Entry> modTypeTags_; // (modType, msgTag)
    std::map<int, Entry> modTypes_;
    Entry fallback_;
    Entry game_;
    int gameId_ = 0;

    // The live registration that takes the frame, or nullptr.
    const Entry* taker(int msgTag, int modType, Route::Kind& kind) const;
};
