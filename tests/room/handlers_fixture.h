// What the frame handler suites share: a room whose screen hooks write what they were asked into a
// list of calls, entered on the devserver's room, with frames pushed from the server and waited for.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/Room/LuvoBaseVideoViewController.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <QStringList>
#include <QVariantMap>

// A room screen that records each hook call as text ("play rtmp://...", ...), the stages the frames
// ask for ("stage 3", "pushUrl ..."), what the frames told the chat ("welcome", "kickLine ...",
// "silenceLine ..."), and what it would show of the state's marks: the chat's recipient, the HD
// viewer offered or taken back.
class RecordingRoom : public LuvoBaseVideoViewController {
public:
    QStringList calls;

    RecordingRoom()
    {
        roomState().watch(this, RoomState::Area::Chat, [this] { calls << chatNoteText(roomState().chatNote); });
        roomState().watch(this, RoomState::Area::Stage, [this] {
            calls << QStringLiteral("stage %1").arg(roomState().stage.kind);
            if (!roomState().stage.pushUrl.isEmpty())
                calls << "pushUrl " + roomState().stage.pushUrl;
        });
        roomState().watch(this, RoomState::Area::Recipients,
                          [this] { calls << "sendTo " + roomState().chatRecipientName(); });
        roomState().watch(this, RoomState::Area::Stream, [this] {
            if (roomState().hdOffered == hdOffered_)
                return;
            hdOffered_ = roomState().hdOffered;
            calls << QString::fromLatin1(hdOffered_ ? "startHD" : "endHD");
        });
    }
    void playVideo() override { calls << "play " + videoUrl(); }
    void stopVideo() override { calls << QStringLiteral("stop"); }

private:
    static QString chatNoteText(const RoomState::ChatNote& note)
    {
        switch (note.kind) {
        case RoomState::ChatNote::Kind::Welcome: return QStringLiteral("welcome");
        case RoomState::ChatNote::Kind::Kick:
            return QStringLiteral("kickLine %1 by %2 for %3")
                .arg(note.who.nickname, note.by.nickname)
                .arg(note.minutes);
        case RoomState::ChatNote::Kind::Silence:
            return QStringLiteral("silenceLine %1 by %2").arg(note.who.nickname, note.by.nickname);
        }
        return {};
    }

    bool hdOffered_ = false;
};

QString json(const QVariantMap& map);

class RoomHandlersTest : public ScreenTest {
protected:
    static constexpr int kRoom = 100101;
    static constexpr int kMe = 7;

    void SetUp() override;
    void TearDown() override;

    // Opens a room on `roomId`; `loginAnswer` is what the server answers the login with (the
    // default: the host's record and an empty stream address). Waits for the entry.
    RecordingRoom* enter(const QStringList& loginAnswer = {}, int roomId = kRoom);
    // Pushes the frames and waits until the room has handled all of them.
    void push(const QStringList& frames, int roomId = kRoom);
    RoomFrameHandlers& handlers() { return *room->frameHandlers(); }
    RoomState& state() { return room->roomState(); }
    // The frames the room sent with this tag since the last clear (all of them reached the server).
    int sentFrames(int msgTag);
    // Toast texts showing in the window.
    QStringList toasts() const;
    // Taps a button of the room's notice dialog (0 cancel, 1 confirm) through the window.
    void tapNoticeButton(int index);
    luvo::devserver::DevServer& dev() { return server->server(); }

    FakeEntryPoints app;
    FakeWebEntryPoints user;
    std::unique_ptr<ScopedDevServer> server;
    RecordingRoom* room = nullptr;
    int myId = kMe;

private:
    int recordedFrames(int msgTag) const;

    QObject markerOwner_;
    int markersSeen_ = 0;
    int markersSent_ = 0;
};
