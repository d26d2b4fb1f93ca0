// A room's player, listened to: the media engine's player handle, the bridge that brings its end
// of stream from the engine's threads to the main thread, and the room's rule for a stream that
// ends under it (the publisher gone, the connection cut): play it again after kReplayDelayMs;
// after kShortTries tries in a row that did not last kLastedMs, the owner hears the stream is lost.
// A start the engine refuses counts as a short try, so a stream that played for a while and then
// finds no player is told after three tries all the same. The normal room's stage and the HD
// viewer each hold one:
//
//   ListenedPlayer player(screen, [this] { playVideo(); }, [this] { clearPicture(); tellTheUser(); });
//   player.start(videoView, size, url);   // in playVideo
//   player.stop();                        // in stopVideo: a broadcast that really ended
//
// Main thread only.
#pragma once

#include "platform/clock.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct MEngineHandle;

class ListenedPlayer {
public:
    static constexpr qint64 kReplayDelayMs = 2'000;
    static constexpr int kShortTries = 3;
    // Longer than the engine waits for a stream's first media (15 s), so a try that never got
    // its media is short.
    static constexpr qint64 kLastedMs = 20'000;

    // `context`: the screen whose life bounds the pause before a replay. `playAgain`: the owner's
    // own way to play (it calls start again, or finds it may not play now: a short try too).
    // `lost`: the stream stayed away; the player is stopped already, its last picture still on the
    // view (the owner clears it).
    ListenedPlayer(QObject* context, std::function<void()> playAgain, std::function<void()> lost);
    ~ListenedPlayer();
    ListenedPlayer(const ListenedPlayer&) = delete;
    ListenedPlayer& operator=(const ListenedPlayer&) = delete;

    // A running player on `url` drawing into `view` over `size`, listened to. False when the
    // engine refused it (nothing kept); a refusal during a replay counts as a short try.
    bool start(void* view, QSize size, const QByteArray& url);
    // Stops and destroys the player and forgets the replay rule's count: the owner stopped it.
    void stop();

    MEngineHandle* handle() const { return handle_; }
    // The address the player was started with; empty without a player.
    QString url() const { return url_; }
    // The stream ended under the owner and plays again shortly.
    bool isReplayPending() const { return replayTask_.isPending(); }

private:
    struct Events;
    static int32_t onEvent(int32_t code, void* object, int32_t argument, void* user, void* user2);
    void release();
    void ended();
    void replay();

    QPointer<QObject> context_;
    std::function<void()> playAgain_;
    std::function<void()> lost_;
    MEngineHandle* handle_ = nullptr;
    QString url_;
    // What the engine's threads hold of the running player, and this end of it (gone with the
    // player, so a late event finds nobody).
    std::unique_ptr<Events> events_;
    std::shared_ptr<std::function<void()>> eventTarget_;
    TaskHandle replayTask_;
    int shortTries_ = 0;
    qint64 startedAt_ = 0;
};
