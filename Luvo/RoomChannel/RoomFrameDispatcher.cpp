#include "Luvo/RoomChannel/RoomFrameDispatcher.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

namespace {

// Runs the entry when its owner is alive; forgets it otherwise.
template <typename Map>
bool runFrom(Map& map, int key, int msgTag, const QVariantMap& frame)
{
    const auto it = map.find(key);
    if (it == map.end())
        return false;
    if (!it->second.live()) {
        map.erase(it);
        return false;
    }
    const auto handler = it->second.handler; // the handler may replace its own entry
    handler(msgTag, frame);
    return true;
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
    std::erase_if(ranges_, [&](const Range& r) { return r.first == first && r.last == last; });
    ranges_.push_back(Range{first, last, Entry{owner, std::move(handler)}});
}

void RoomFrameDispatcher::onModType(QObject* owner, int modType, Handler handler)
{
    modTypes_[modType] = Entry{owner, std::move(handler)};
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
    if (game_.owner == page) {
        game_ = {};
        gameId_ = 0;
    }
}

int RoomFrameDispatcher::gameId() const
{
    return game_.live() ? gameId_ : 0;
}

bool RoomFrameDispatcher::dispatch(int msgTag, const QVariantMap& frame)
{
    if (runFrom(tags_, msgTag, msgTag, frame))
        return true;
    for (const Range& range : ranges_) {
        if (msgTag < range.first || msgTag > range.last)
            continue;
        if (!range.entry.live())
            break;
        const auto handler = range.entry.handler;
        handler(msgTag, frame);
        return true;
    }
    const int modType = jsonInt(frame.value(QStringLiteral("modType")));
    if (runFrom(modTypes_, modType, msgTag, frame))
        return true;
    if (modType == gameId()) {
        // The open game's frames go to its page; without a page this is the "no module" case.
        if (!game_.live())
            return false;
        const auto handler = game_.handler;
        handler(msgTag, frame);
        return true;
    }
    if (!fallback_.live())
        return false;
    const auto handler = fallback_.handler;
    handler(msgTag, frame);
    return true;
}
