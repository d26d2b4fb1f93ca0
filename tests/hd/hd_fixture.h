// What the HD viewer suites share: the viewer in the window (turned to landscape) against the
// devserver's room 100103, whose login answer the test chooses, the media engine on the Qt
// platform, and a way to push room frames and wait until the viewer has handled them.
#pragma once

#include "Luvo/HDRoom/HDVideoViewController.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/rtmp_server.h"
#include "tests/support/screen_test_kit.h"

#include <QVariantMap>

#include <memory>

class ProgressHUD;

class HDViewerFixture : public ScreenTest {
protected:
    static constexpr int kRoom = 100103;
    static constexpr int kViewer = 7;

    // A loopback nginx for the suite: the room's stream address is a live one nobody publishes to
    // yet, so a player opened on it waits.
    static void SetUpTestSuite() { rtmp = new luvotest::ScopedRtmpServer; }
    static void TearDownTestSuite()
    {
        delete rtmp;
        rtmp = nullptr;
    }
    void SetUp() override;
    void TearDown() override;

    // Logged in as `userId` (0: a guest).
    void signIn(int userId);
    // What the room answers a login with (by default the host's record and a stream address).
    void answerLoginWith(const QList<QVariantMap>& frames);
    static QVariantMap ownerFrame(const QString& nickname = QStringLiteral("阿杰"));
    static QVariantMap streamFrame(const QString& address);
    static QString feedAddress() { return QString::fromStdString(rtmp->url("live", "100103")); }
    // The viewer presented full screen over a portrait screen, as the application does; joined
    // (or gone) when this returns.
    HDVideoViewController* openViewer();
    // The same, returning at once (the room is still being joined).
    HDVideoViewController* presentViewer();
    // Sends the frames to the room and waits until the viewer has handled them all.
    void push(HDVideoViewController* viewer, const QList<QVariantMap>& frames);
    // Frames of `msgTag` the viewer sent on its latest connection.
    QList<QVariantMap> sentFrames(int msgTag) const;
    // The texts of the toasts on screen.
    QStringList toasts() const;
    // Stores `count` gifts as the last gift list (user default "giftArray").
    static void storeGifts(int count);

    static QString json(const QVariantMap& map);
    luvo::devserver::DevServer& dev() { return server->server(); }

    static luvotest::ScopedRtmpServer* rtmp;
    FakeEntryPoints app;
    std::unique_ptr<ScopedDevServer> server;

private:
    int markers_ = 0;
};
