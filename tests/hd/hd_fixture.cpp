/*
 * Runs a real viewer against a local devserver and lets a test control what the room says. SetUp()
 * starts the server, sets the login answer and signs a user in, so a test that wants another user
 * or answer changes it before opening the viewer. openViewer() presents the viewer and returns
 * once the login answer has been handled. From then on push() sends room frames and waits for
 * them, while sentFrames() and toasts() read back what the viewer did.
 */
#include "tests/hd/hd_fixture.h"

#include "Luvo/Common/LuvoNavigationController.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "native/src/player/mmediaplatform.h"
#include "platform/media/media_platform.h"
#include "platform/reachability.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/view_controller.h"
#include "platform/user_defaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>

namespace {

// Tag of the frame push() adds after its own frames; it must differ from the tags the room really
// uses.
constexpr int kMarkerTag = 30009999;

} // namespace

luvotest::ScopedRtmpServer* HDViewerFixture::rtmp = nullptr;

void HDViewerFixture::SetUp()
{
    ScreenTest::SetUp();
    // A failed assertion leaves SetUp() here with `server` still null, which TearDown() copes
    // with: resetting an empty pointer does nothing.
    ASSERT_TRUE(rtmp && rtmp->ok()) << (rtmp ? rtmp->errorLog() : std::string());
    // No sound hardware is assumed.
    static QtMediaPlatform platform([] { return new CPacedAudioDevice; });
    // The engine gets a pointer to the platform, which is static so that it stays valid from one
    // test to the next.
    installMediaEngine(&platform);
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    server = std::make_unique<ScopedDevServer>();
    // Needs the server created above, because the handlers are registered on it.
    answerLoginWith({ownerFrame(), streamFrame(feedAddress())});
    signIn(kViewer);
    UserDefaults::standardUserDefaults().setBoolForKey(true, QStringLiteral("V40HDRoomGuide"));
}

void HDViewerFixture::TearDown()
{
    Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
    setCurrentUserProvider(nullptr);
    ScreenTest::TearDown();
    // Last, so the server is still running while ScreenTest::TearDown() does its work.
    server.reset();
}

void HDViewerFixture::signIn(int userId)
{
    // The id is captured by value because the provider is called long after this returns. User 7
    // gets "tk-7"; a guest still has a MeInfo, with userId 0.
    setCurrentUserProvider([userId] { return CurrentUserCredentials{userId, QStringLiteral("tk-%1").arg(userId)}; });
    app.logined = userId != 0;
    app.me = std::make_shared<MeInfo>();
    app.me->userId = userId;
}

void HDViewerFixture::answerLoginWith(const QList<QVariantMap>& frames)
{
    QStringList texts;
    for (const QVariantMap& frame : frames)
        texts << json(frame);
    // As the devserver's own login answer does, remember who logged in on each connection, so the
    // comment echo names its sender.
    struct Speakers {
        std::mutex mutex;
        std::map<int, int> byConnection;
    };
    // Shared by the two handlers below, which outlive this call; each locks the mutex before
    // touching the map. A connection that never logged in is echoed with sUserId 0.
    auto users = std::make_shared<Speakers>();
    dev().handleFrame(10010201, [texts, users](const luvo::devserver::RoomFrame& frame, const QJsonObject& login) {
        std::lock_guard lock(users->mutex);
        users->byConnection[frame.connectionId] = login.value("userId").toInt();
        return texts;
    });
    dev().handleFrame(10010300, [users](const luvo::devserver::RoomFrame& frame, const QJsonObject& comment) {
        std::lock_guard lock(users->mutex);
        const auto it = users->byConnection.find(frame.connectionId);
        const QJsonObject echo{{"MsgTag", 10010300},
                               {"sUserId", it == users->byConnection.end() ? 0 : it->second},
                               {"content", comment.value("content").toString()}};
        return QStringList{QString::fromUtf8(QJsonDocument(echo).toJson(QJsonDocument::Compact))};
    });
}

QVariantMap HDViewerFixture::ownerFrame(const QString& nickname)
{
    return {{"MsgTag", 10010204}, {"roomOwner", QVariantMap{{"userInfo", QVariantMap{{"nickname", nickname}}}}}};
}

QVariantMap HDViewerFixture::streamFrame(const QString& address)
{
    return {{"MsgTag", 10010210}, {"mediaAddress", address}};
}

HDVideoViewController* HDViewerFixture::presentViewer()
{
    auto* viewer = new HDVideoViewController;
    viewer->setRoomID(kRoom);
    viewer->setRoomMode(1);
    app.room = viewer;
    auto* below = new ViewController;
    openRoot(below);
    below->presentViewController(new LuvoNavigationController(viewer), false);
    return viewer;
}

HDVideoViewController* HDViewerFixture::openViewer()
{
    // The viewer may be deleted while the wait runs, for instance when the room turns it away. The
    // guarded pointer then becomes null, which ends the wait, and null is what the caller gets.
    QPointer<HDVideoViewController> viewer = presentViewer();
    waitFor([&] { return !viewer || viewer->isConnected() || viewer->isExiting(); });
    settle(0);
    if (viewer && viewer->isConnected() && !viewer->isExiting()) {
        // The login's answer comes before anything the room sends after the login arrived.
        waitFor([&] { return !sentFrames(10010201).isEmpty(); });
        // With no frames this sends just the marker, which arrives behind the login's answer.
        push(viewer, {});
    }
    return viewer;
}

void HDViewerFixture::push(HDVideoViewController* viewer, const QList<QVariantMap>& frames)
{
    // A new number for each push, so a marker left over from an earlier one is not mistaken for
    // this one.
    const int marker = ++markers_;
    int seen = 0;
    // The handler refers to locals of this call, so it is registered under an owner that dies with
    // them.
    QObject owner;
    viewer->channel().dispatcher().onTag(&owner, kMarkerTag, [&](int, const QVariantMap& frame) {
        if (frame.value("n").toInt() == marker)
            ++seen;
    });
    QStringList texts;
    for (const QVariantMap& frame : frames)
        texts << json(frame);
    // Goes last: frames are handled in order, so once the marker is seen, those before it are
    // done.
    texts << json({{"MsgTag", kMarkerTag}, {"n", marker}});
    dev().pushFrames(viewer->roomID(), texts);
    waitFor([&] { return seen > 0; });
    settle(0);
}

QList<QVariantMap> HDViewerFixture::sentFrames(int msgTag) const
{
    QList<QVariantMap> sent;
    const auto frames = server->server().framesFromClients(kRoom);
    int newest = 0;
    // The highest connection id is taken as the latest. If frames came on connections 3 and 5,
    // those of 3 are left out, so a reconnect starts the count afresh.
    for (const auto& frame : frames)
        newest = std::max(newest, frame.connectionId);
    for (const auto& frame : frames) {
        if (frame.connectionId != newest)
            continue;
        const QVariantMap map = QJsonDocument::fromJson(frame.text.toUtf8()).object().toVariantMap();
        if (map.value("MsgTag").toInt() == msgTag)
            sent << map;
    }
    return sent;
}

QStringList HDViewerFixture::toasts() const
{
    QStringList texts;
    // Toasts are told from other progress displays by their tag, and hidden ones are skipped.
    for (ProgressHUD* hud : window->findChildren<ProgressHUD*>())
        if (hud->tag() == ToastView::kTag && !isViewHidden(hud))
            texts << hud->detailsLabelText();
    return texts;
}

void HDViewerFixture::storeGifts(int count)
{
    QVariantList gifts;
    // Ids run up from 1001, so a count of 2 stores 1001 and 1002. The list replaces the one stored
    // before.
    for (int i = 0; i < count; ++i)
        gifts << QVariantMap{{"giftId", 1001 + i},
                             {"giftName", QStringLiteral("礼物%1").arg(i)},
                             {"sendPrice", 10},
                             {"iphoneIcon", QString()}};
    UserDefaults::standardUserDefaults().setObjectForKey(gifts, QStringLiteral("giftArray"));
}

QString HDViewerFixture::json(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}
