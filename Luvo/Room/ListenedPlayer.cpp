#include "Luvo/Room/ListenedPlayer.h"

#include "native/src/engine/mengine.h"
#include "platform/dispatch.h"

#include <atomic>
#include <cstring>

// What the engine's threads hold of one player: where its events go, and whether its stream has
// ended already. It outlives the player (the engine calls no more once the player is destroyed).
struct ListenedPlayer::Events {
    std::weak_ptr<std::function<void()>> target;
    std::atomic<bool> ended{false};
};

int32_t ListenedPlayer::onEvent(int32_t code, void*, int32_t, void* user, void*)
{
    auto* events = static_cast<Events*>(user);
    // A failed connection is raised again on every tick of its loop: its end counts once.
    if (!events || code != kMEngineEventConnectionFailed || events->ended.exchange(true))
        return 0;
    Dispatch::main([target = events->target] {
        if (const auto heard = target.lock())
            (*heard)();
    });
    return 0;
}

ListenedPlayer::ListenedPlayer(QObject* context, std::function<void()> playAgain, std::function<void()> lost)
    : context_(context), playAgain_(std::move(playAgain)), lost_(std::move(lost))
{}

ListenedPlayer::~ListenedPlayer()
{
    stop();
}

bool ListenedPlayer::start(void* view, QSize size, const QByteArray& url)
{
    if (handle_ || url.size() >= kMPlayerUrlSize)
        return false;
    auto events = std::make_unique<Events>();
    auto target = std::make_shared<std::function<void()>>([this] { ended(); });
    events->target = target;
    MEngineHandle* player = MPlayerCreate(&ListenedPlayer::onEvent, events.get());
    if (!player)
        return false; // no media engine in this run
    MPlayerOpenParams params{};
    params.view = view;
    params.right = size.width();
    params.bottom = size.height();
    params.renderMode = 0;
    std::memcpy(params.url, url.constData(), size_t(url.size()));
    if (MPlayerOpen(player, &params) != 0 || MPlayerStart(player) != 0) {
        MPlayerDestroy(player);
        return false;
    }
    handle_ = player;
    url_ = QString::fromUtf8(url);
    events_ = std::move(events);
    eventTarget_ = std::move(target);
    startedAt_ = Clock::now();
    return true;
}

void ListenedPlayer::stop()
{
    replayTask_.cancel();
    shortTries_ = 0;
    release();
}

void ListenedPlayer::release()
{
    if (!handle_)
        return;
    MPlayerStop(handle_);
    MPlayerDestroy(handle_);
    handle_ = nullptr;
    url_.clear();
    eventTarget_.reset();
    events_.reset();
}

void ListenedPlayer::ended()
{
    // A stream that ran for a while before it ended starts the count again.
    if (Clock::now() - startedAt_ >= kLastedMs)
        shortTries_ = 0;
    if (shortTries_ >= kShortTries) {
        stop();
        if (lost_)
            lost_();
        return;
    }
    replayTask_.cancel();
    if (context_)
        replayTask_ = Clock::after(kReplayDelayMs, context_, [this] { replay(); });
}

void ListenedPlayer::replay()
{
    ++shortTries_;
    release();
    if (playAgain_)
        playAgain_();
    if (!handle_) {
        // Refused at once (or not to be played now): a try that lasted no time.
        startedAt_ = Clock::now();
        ended();
    }
}
