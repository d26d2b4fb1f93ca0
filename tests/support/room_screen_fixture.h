// What the room screen suites share: a normal room in the window against the devserver's scripted
// room, the media engine on the Qt platform (silent sound, the generated camera), and a way to
// push room frames and wait until the room has handled them.
#pragma once

#include "Luvo/Room/RoomGiftUpdate.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "tests/support/chat_page_fixture.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/rtmp_server.h"

#include <QVariantMap>

#include <memory>

// The gift resource refresh as a test says: `answer` is what update() says; the calls are recorded.
class FakeGiftUpdate : public RoomGiftUpdate {
public:
    bool answer = false;
    QStringList calls;
    GiftResourceManagerDelegate* delegate = nullptr;

    bool update(QWidget*) override
    {
        calls << "update";
        return answer;
    }
    void setDelegate(GiftResourceManagerDelegate* d) override { delegate = d; }
    void pause() override { calls << "pause"; }
};

class RoomScreenFixture : public ChatPageTest {
protected:
    static constexpr int kRoom = 100101;
    static constexpr int kViewer = 7;

    void SetUp() override;
    void TearDown() override;

    // Logged in as `userId` (0: a guest).
    void signIn(int userId);
    // The guide of a first visit already seen (or not).
    static void setGuideSeen(bool seen);
    // A normal room, opened in the window; `joins`: it runs its own entry sequence.
    VideoChatViewController* openRoom(int roomId = kRoom, bool joins = false);
    // Connects at once and waits for the entry.
    VideoChatViewController* enterRoom(int roomId = kRoom);
    // Sends the frames to the room and waits until it has handled them all.
    void push(VideoChatViewController* room, const QList<QVariantMap>& frames);
    // Room lookups the server has answered so far.
    int lookups() const;
    // Frames of `msgTag` the room sent to the server on its latest connection.
    QList<QVariantMap> sentFrames(int msgTag) const;

    static QString json(const QVariantMap& map);
    luvo::devserver::DevServer& dev() { return server->server(); }

    FakeEntryPoints app;
    std::unique_ptr<ScopedDevServer> server;
    std::shared_ptr<FakeGiftUpdate> gifts = std::make_shared<FakeGiftUpdate>();

private:
    int markers_ = 0;
};

// The room against a loopback nginx with its RTMP module, started once per suite.
class RoomRtmpFixture : public RoomScreenFixture {
protected:
    static void SetUpTestSuite() { rtmp = new luvotest::ScopedRtmpServer; }
    static void TearDownTestSuite()
    {
        delete rtmp;
        rtmp = nullptr;
    }
    void SetUp() override
    {
        RoomScreenFixture::SetUp();
        ASSERT_TRUE(rtmp->ok()) << rtmp->errorLog();
    }

    static luvotest::ScopedRtmpServer* rtmp;
};
