/*
 * Keeps the handler registrations and gives each frame to at most one of them. Registering stores
 * an entry under its tag, range or module; dispatching reads the frame's "modType", drops dead
 * entries under the frame's own keys, lets one lookup choose the entry, and calls its handler. The
 * route query uses the same lookup without calling or erasing, so both agree on who takes a frame.
 */
#include "Luvo/RoomChannel/RoomFrameDispatcher.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

namespace {

// A gone owner's registration is forgotten.
template <typename Map, typename Key>
void forgetGone(Map& map, const Key& key)
{
    // An entry counts as dead when its owner was destroyed or its handler is empty, so registering
    // an empty handler amounts to having none.
    if (const auto it = map.find(key); it != map.end() && !it->second.live())
        map.erase(it);
}

template <typename Map, typename Key>
auto liveEntry(const Map& map, const Key& key) -> const typename Map::mapped_type*
{
    const auto it = map.find(key);
    return it != map.end() && it->second.live() ? &it->second : nullptr;
}

} // namespace

void RoomFrameDispatcher::onTag(QObject* owner, int msgTag, Handler handler)
{
    tags_[msgTag] = Entry{owner, std::move(handler)};
}

void RoomFrameDispatcher::onTags(QObject* owner, std::initializer_list<int> msgTags, const Handler& handler)
{
    for (const int tag : msgTags)
        onTag(owner, tag, handler);
}

void RoomFrameDispatcher::onTagRange(QObject* owner, int first, int last, Handler handler)
{
    // Only a range with exactly the same bounds is replaced. Overlapping ranges stay side by side,
    // and the new one goes to the end, behind those registered earlier.
    std::erase_if(ranges_, [&](const Range& r) { return r.first == first && r.last == last; });
    ranges_.push_back(Range{first, last, Entry{owner, std::move(handler)}});
}

void RoomFrameDispatcher::onModType(QObject* owner, int modType, Handler handler)
{
    modTypes_[modType] = Entry{owner, std::move(handler)};
}

void RoomFrameDispatcher::onModTypeTag(QObject* owner, int modType, int msgTag, Handler handler)
{
    modTypeTags_[{modType, msgTag}] = Entry{owner, std::move(handler)};
}

void RoomFrameDispatcher::setFallback(QObject* owner, Handler handler)
{
    fallback_ = Entry{owner, std::move(handler)};
}

void RoomFrameDispatcher::openGame(QObject* page, int gameId, Handler handler)
{
    game_ = Entry{page, std::move(handler)};
    gameId_ = gameId;
}

void RoomFrameDispatcher::closeGame(QObject* page)
{
    // The owner check keeps a page that closes late from removing the registration of a page
    // opened after it.
    if (game_.owner == page) {
        game_ = {};
        gameId_ = 0;
    }
}

int RoomFrameDispatcher::gameId() const
{
    return game_.live() ? gameId_ : 0;
}

// The order of the lookups is the priority. `kind` is written only when an entry is returned, so
// the caller's initial None survives a miss.
const RoomFrameDispatcher::Entry* RoomFrameDispatcher::taker(int msgTag, int modType, Route::Kind& kind) const
{
    using Kind = Route::Kind;
    if (const Entry* entry = liveEntry(tags_, msgTag)) {
        kind = Kind::Tag;
        return entry;
    }
    for (const Range& range : ranges_) {
        if (msgTag < range.first || msgTag > range.last)
            continue;
        // The first range containing the tag decides. If its owner is gone, later overlapping
        // ranges are not tried and the search goes on with the module lookups.
        if (!range.entry.live())
            break;
        kind = Kind::Range;
        return &range.entry;
    }
    if (const Entry* entry = liveEntry(modTypeTags_, std::pair(modType, msgTag))) {
        kind = Kind::ModTypeTag;
        return entry;
    }
    if (const Entry* entry = liveEntry(modTypes_, modType)) {
        kind = Kind::ModType;
        return entry;
    }
    // Without a live page gameId() is 0, so a frame with modType 0 ends here and never reaches the
    // fallback. With game 7 open, modType 0 doesn't match and goes on to the fallback, while
    // modType 7 goes to the page.
    if (modType == gameId()) {
        // The open game's frames go to its page; without a page this is the "no module" case.
        if (!game_.live())
            return nullptr;
        kind = Kind::Game;
        return &game_;
    }
    if (!fallback_.live())
        return nullptr;
    kind = Kind::Fallback;
    return &fallback_;
}

RoomFrameDispatcher::Route RoomFrameDispatcher::routeOf(int msgTag, const QVariantMap& frame) const
{
    Route route;
    if (const Entry* entry = taker(msgTag, jsonInt(frame.value(QStringLiteral("modType"))), route.kind))
        route.owner = entry->owner;
    return route;
}

bool RoomFrameDispatcher::dispatch(int msgTag, const QVariantMap& frame)
{
    const int modType = jsonInt(frame.value(QStringLiteral("modType")));
    // Erasing must come before taker(), which returns a pointer into these maps.
    forgetGone(tags_, msgTag);
    forgetGone(modTypeTags_, std::pair(modType, msgTag));
    forgetGone(modTypes_, modType);
    Route::Kind kind = Route::Kind::None;
    const Entry* entry = taker(msgTag, modType, kind);
    if (!entry)
        return false;
    const auto handler = entry->handler; // the handler may replace its own entry
    handler(msgTag, frame);
    return true;
}
