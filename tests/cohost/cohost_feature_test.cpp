// Co-hosting as a feature on a fake room over the devserver's room hub: what each queue frame does to
// the queue and to this user's state, the connect wait, the frames that name this user's own entry
// without a request, and what the feature asks of the room through its host (the co-host button's
// place, the feature box, the bottom bar, the shop, leaving). The refusals against the server's
// queue, the camera and microphone check, a turn on air and the views' controls are the whole
// room's (cohost). No room screen, no browser.
#include "Luvo/Common/JyControllers.h"
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/LianMai/LuvoLianMaiListView.h"
#include "Luvo/LianMai/RoomLianMai.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "platform/media/capture_authorization.h"
#include "platform/media/capture_session.h"
#include "platform/string_table.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/view.h"
#include "tests/support/room_feature_test.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

namespace {

// What co-hosting posts for the room, as the room would take it.
class CohostPosts : public QObject {
public:
    QPointer<JyBadgeBtn> maiXu;
    QStringList calls; // playback, the camera flag, the feature box and leaving, in order
    QList<qreal> placedTops;
    QStringList alerts;
    QPointer<QWidget> overlay;

    void listen(RoomEvents& events)
    {
        events.coHost.replayAsked.subscribe(
            this, [this](bool audioOnly) { calls << "stopVideo" << (audioOnly ? "playAudio" : "playVideo"); });
        events.coHost.ownCameraShowing.subscribe(
            this, [this](bool showing) { calls << QStringLiteral("camera %1").arg(showing); });
        events.coHost.featureBoxAsked.subscribe(this, [this] { calls << "featureBox"; });
        events.coHost.connectButtonShown.subscribe(this,
                                                   [this](QWidget*, qreal restingTop) { placedTops << restingTop; });
        events.coHost.queueListShown.subscribe(this, [this](QWidget* list) { addSubview(overlay, list); });
        events.coHost.alertAsked.subscribe(this, [this](const QString& message) { alerts << message; });
        events.coHost.leaveAsked.subscribe(this, [this] { calls << "leave"; });
    }
};

class CohostFeatureTest : public RoomFeatureTest<RoomLianMai> {
protected:
    static constexpr int kOther = 900;

    void SetUp() override
    {
        RoomFeatureTest::SetUp();
        UserDefaults::standardUserDefaults().setIntegerForKey(1, "maiXu");
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Authorized);
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Audio, CaptureAuthorizationStatus::Authorized);
        CameraDevice::setAvailableCameras(true, true);
        openScreen(room->screen());
        host.listen(room->events());
        host.overlay = room->slot(RoomContext::Slot::Overlay);
        host.maiXu = new JyBadgeBtn(QRectF(0, 0, 40, 40), room->slot(RoomContext::Slot::FeatureBox));
        host.maiXu->setStupidMode(false); // counts, as the room's
        feature = std::make_unique<RoomLianMai>();
        feature->setMaiXuButton(host.maiXu);
        feature->attach(*room);
        room->join();
        waitFor([&] { return room->isConnected(); });
    }
    void TearDown() override
    {
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Authorized);
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Audio, CaptureAuthorizationStatus::Authorized);
        CameraDevice::setAvailableCameras(true, true);
        RoomFeatureTest::TearDown();
    }

    // The room switched to co-host mode with `count` entries.
    void enterCohostMode(int count = 0) { push({frame(10010251, {{"modeNumber", 2}, {"count", count}})}); }
    // This user asks with the floating button.
    void tapConnect()
    {
        ASSERT_NE(feature->lianMaiConnectBtn(), nullptr);
        ASSERT_FALSE(isViewHidden(feature->lianMaiConnectBtn()));
        Touch::tap(feature->lianMaiConnectBtn());
    }

    static QVariantMap entry(int userId, const QString& nickname, int state, int sortIndex)
    {
        return {{"MsgTag", 10010252},
                {"userId", userId},
                {"nickname", nickname},
                {"state", state},
                {"sortIndex", sortIndex}};
    }
    static QVariantMap frame(int msgTag, const QVariantMap& fields = {})
    {
        QVariantMap map = fields;
        map.insert("MsgTag", msgTag);
        return map;
    }
    // Nicknames of the queue in its current order, with their states.
    QStringList queueNames() const
    {
        QStringList names;
        for (const auto& e : feature->lianMaiArray())
            names << QStringLiteral("%1:%2").arg(e->nickname).arg(e->state);
        return names;
    }

    CohostPosts host;
};

TEST_F(CohostFeatureTest, FramesChangeTheQueue)
{
    const QVariantMap me = entry(kMe, "me", 0, 1);
    struct Row {
        const char* name;
        bool asked;                // this user tapped connect first
        QList<QVariantMap> frames; // after the mode frame
        QStringList queue;         // nickname:state in shown order
        bool request;              // isLianMaiRequest afterwards
    };
    const Row rows[] = {
        {"another user's reply appends", false, {entry(kOther, "a", 0, 1)}, {"a:0"}, false},
        {"a second reply updates the entry",
         false,
         {entry(kOther, "a", 0, 1), entry(901, "b", 0, 2), entry(kOther, "a", 1, 3)},
         {"b:0", "a:1"},
         false},
        {"own acceptance", true, {me, entry(kOther, "a", 0, 2)}, {"me:0", "a:0"}, true},
        {"the queue frame replaces, shown by sortIndex",
         false,
         {entry(950, "old", 0, 1), frame(10010253, {{"list", QVariantList{entry(903, "c", 0, 3), entry(901, "a", 2, 1),
                                                                          entry(902, "b", 1, 2)}}})},
         {"a:2", "b:1", "c:0"},
         false},
        {"exchange trades keys and places",
         false,
         {entry(901, "a", 0, 1), entry(902, "b", 0, 2), entry(903, "c", 0, 3),
          frame(10010254, {{"changeItemIndex", 1}, {"direction", 1}, {"changeToItemIndex", 3}})},
         {"c:0", "b:0", "a:0"},
         false},
        {"front move keeps the keys",
         false,
         {entry(901, "a", 0, 1), entry(902, "b", 0, 2),
          frame(10010254, {{"changeItemIndex", 2}, {"direction", 0}, {"changeToItemIndex", 1}})},
         {"a:0", "b:0"},
         false},
        {"own end resets this user",
         true,
         {me, entry(kOther, "a", 0, 2), frame(10010258, {{"sortIndex", 1}})},
         {"a:0"},
         false},
        {"another's end keeps this user",
         true,
         {me, entry(kOther, "a", 0, 2), frame(10010258, {{"sortIndex", 2}})},
         {"me:0"},
         true},
        {"unmatched end removes nothing",
         true,
         {me, entry(kOther, "a", 0, 2), frame(10010257, {{"sortIndex", 9}})},
         {"me:0", "a:0"},
         true},
        {"live frames of others change their state",
         true,
         {me, entry(kOther, "a", 0, 2), frame(10010259, {{"sortIndex", 2}, {"mediaAddress", "rtmp://x/y"}}),
          frame(10010260, {{"sortIndex", 2}})},
         {"me:0", "a:2"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        feature = std::make_unique<RoomLianMai>();
        feature->setMaiXuButton(host.maiXu);
        feature->attach(*room);
        enterCohostMode();
        if (row.asked)
            tapConnect();
        else
            feature->onMaiXuBtnClicked(); // the list shows the queue in its order
        push(row.frames);
        EXPECT_EQ(queueNames(), row.queue);
        EXPECT_EQ(feature->isLianMaiRequest(), row.request);
        EXPECT_EQ(isViewHidden(feature->lianMaiConnectBtn()), row.request);
        EXPECT_EQ(host.maiXu->badge(), row.queue.size());
        EXPECT_EQ(feature->coHostLiveView(), nullptr); // no ready frame named this user
        if (feature->lianMaiListView()) {
            EXPECT_EQ(feature->lianMaiListView()->listTableView()->numberOfRowsInSection(0), row.queue.size());
        }
        room->loading = false;
    }
}

TEST_F(CohostFeatureTest, OwnEntryFramesActOnlyWhileThisUserAsks)
{
    enterCohostMode();
    // Nobody asked: an acceptance naming this user is not taken, and a ready frame for this user's
    // entry (as a queue frame listed it) publishes nothing and tells the room nothing.
    push({entry(kMe, "me", 0, 1)});
    EXPECT_FALSE(feature->isLianMaiRequest());
    EXPECT_TRUE(feature->lianMaiArray().isEmpty());
    EXPECT_EQ(feature->lianMaiListView(), nullptr);
    push({frame(10010253, {{"list", QVariantList{entry(kMe, "me", 0, 1)}}}),
          frame(10010259, {{"sortIndex", 1}, {"mediaAddress", "rtmp://127.0.0.1/live/unasked"}}),
          frame(10010260, {{"sortIndex", 1}})});
    EXPECT_EQ(feature->coHostLiveView(), nullptr);
    EXPECT_FALSE(feature->isLianMaiRequest());
    EXPECT_EQ(queueNames(), QStringList({"me:2"}));
    EXPECT_TRUE(host.calls.isEmpty());

    // Asked and accepted: the feature box is chosen, the list shows this user in the queue; push
    // addresses that are not rtmp:// start nothing.
    tapConnect();
    push({entry(kMe, "me", 0, 1)});
    ASSERT_TRUE(feature->isLianMaiRequest());
    EXPECT_EQ(host.calls, QStringList{"featureBox"});
    ASSERT_NE(feature->lianMaiListView(), nullptr);
    EXPECT_TRUE(feature->lianMaiListView()->isLianMai());
    for (const QString& address : {QStringLiteral("http://127.0.0.1/live/x"), QStringLiteral("rtmp://"), QString()}) {
        SCOPED_TRACE(address.toStdString());
        push({frame(10010259, {{"sortIndex", 1}, {"mediaAddress", address}})});
        EXPECT_EQ(feature->coHostLiveView(), nullptr);
    }
    EXPECT_EQ(host.calls, QStringList{"featureBox"});
}

TEST_F(CohostFeatureTest, AnUnansweredConnectStopsWaitingAfterThirtySeconds)
{
    enterCohostMode();
    tapConnect();
    EXPECT_TRUE(room->loading);
    EXPECT_TRUE(feature->isLianMaiConnectPending());
    settle(RoomLianMai::kConnectTimeoutMs - 1000);
    EXPECT_TRUE(room->loading);
    settle(1000);
    EXPECT_FALSE(room->loading);
    EXPECT_FALSE(feature->isLianMaiConnectPending());
    // A late acceptance is no longer taken.
    push({entry(kMe, "me", 0, 1)});
    EXPECT_FALSE(feature->isLianMaiRequest());
}

TEST_F(CohostFeatureTest, WhatTheRoomIsAskedFor)
{
    // The co-host button at the stage's lower left, placed by the room beside the seats strip.
    enterCohostMode(3);
    ASSERT_NE(feature->lianMaiConnectBtn(), nullptr);
    EXPECT_EQ(host.placedTops, QList<qreal>{FakeRoomContext::kStageHeight - 47});
    EXPECT_EQ(host.maiXu->badge(), 3);

    // This user's end while a chat tab shows and the list is gone: the bottom bar comes back.
    QWidget* bar = room->slot(RoomContext::Slot::BottomBar);
    setViewHidden(bar, true);
    room->chatTabSelected = true;
    feature->setIsLianMaiRequest(true);
    push({frame(10010258, {{"sortIndex", 4}})});
    EXPECT_FALSE(feature->isLianMaiRequest());
    EXPECT_FALSE(isViewHidden(feature->lianMaiConnectBtn()));
    EXPECT_FALSE(isViewHidden(bar));

    // The leave notice's confirm: the end goes out and the room is left; the shop notice's opens the
    // shop with the room as the referrer.
    feature->setIsLianMaiRequest(true);
    feature->lianMaiNoticeConfirmed(RoomLianMai::kNoticeModeLeave);
    EXPECT_FALSE(feature->isLianMaiRequest());
    EXPECT_EQ(host.calls.last(), "leave");
    waitFor([&] { return sentFrames(10010258).size() == 1; });
    const ScopedSetting web(QStringLiteral("mobile_web_url"), QStringLiteral("http://m.example/"));
    feature->lianMaiNoticeConfirmed(RoomLianMai::kNoticeModeShop);
    EXPECT_EQ(room->webPages, QStringList{localizedString("商城") + " http://m.example/shop/?referrerId=100101"});

    // Out of the queue closing sends nothing; a room whose socket has gone tells nobody.
    feature->closeLianMai();
    feature->setIsLianMaiRequest(true);
    room->socketUp = false;
    feature->closeLianMai();
    EXPECT_FALSE(feature->isLianMaiRequest());
    settle(0);
    EXPECT_EQ(sentFrames(10010258).size(), 1);

    // The user's own room keeps the mode only.
    room->keptUserId = kRoom;
    feature = std::make_unique<RoomLianMai>();
    feature->setMaiXuButton(host.maiXu);
    feature->attach(*room);
    push({frame(10010251, {{"modeNumber", 2}, {"count", 1}})});
    EXPECT_EQ(feature->lianMaiMode(), 2);
    EXPECT_EQ(feature->lianMaiConnectBtn(), nullptr);
    EXPECT_FALSE(feature->hasLianMaiArray());
}

} // namespace
