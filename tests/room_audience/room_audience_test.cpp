// The audience feature on its own: attached to a fake room context whose channel is the real room
// channel on the devserver's room hub and its audience pages, without the room screen, its chat
// pages or a browser. The tab's count, the pages and the signed "more" test, the user's anonymous
// entry, places of arrivals within the loaded list, enter lines in full rooms, paging at the last
// row, the accounts and guests really in the room, the open row's actions, a family medal's page,
// and the user menu of a name tap with what its rows ask of the room.
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/RoomAudience/JyRoomMenu.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomAudience/VideoChatTableViewExpandCell.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "devserver/areas/room_controls_handlers.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/view.h"
#include "tests/support/room_feature_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// What the audience posts for the chat, the bar and the room, and the room's question, as text.
class RecordingPosts : public QObject {
public:
    QStringList calls;
    // The kick's question: an alert kept here, never shown.
    std::vector<std::unique_ptr<AlertView>> alerts;

    void listen(FakeRoomContext& room)
    {
        RoomEvents& events = room.events();
        events.audience.userEnteredLine.subscribe(this, [this](const QVariantMap& frame) {
            calls << "enterLine " + frame.value("userInfo").toMap().value("nickname").toString();
        });
        events.audience.chatPlaceholderAsked.subscribe(this,
                                                       [this](const QString& text) { calls << "placeholder " + text; });
        events.audience.giftToAsked.subscribe(this, [this](int userId, const QString& nickname) {
            calls << QStringLiteral("gift %1 %2").arg(userId).arg(nickname);
        });
        events.audience.chatToAsked.subscribe(this, [this](int userId, const QString& nickname, bool isPrivate) {
            calls << QStringLiteral("chat %1 %2 %3").arg(userId).arg(nickname).arg(isPrivate);
        });
        events.audience.chatWithAsked.subscribe(this, [this](int userId, const QString& nickname) {
            calls << QStringLiteral("chatWith %1 %2").arg(userId).arg(nickname);
        });
        events.audience.reportAsked.subscribe(this,
                                              [this](int userId) { calls << QStringLiteral("report %1").arg(userId); });
        events.chat.publicChatAsked.subscribe(this, [this] { calls << QStringLiteral("publicChat"); });
        room.onConfirmAlert = [this](const QString& title) {
            calls << "ask " + title;
            alerts.push_back(std::make_unique<AlertView>(title, QString(), nullptr, "Cancel", QStringList{"OK"}));
            return alerts.back().get();
        };
    }
};

QVariantMap viewer(int userId, const QString& nickname, QVariantMap extra = {})
{
    extra.insert("userId", userId);
    extra.insert("nickname", nickname);
    return extra;
}

QVariantMap userIn(const QVariantMap& userInfo, int sortIndex, int userCount, bool withCar = false)
{
    QVariantMap frame{{"MsgTag", RoomMsgTag::kUserIn},
                      {"userInfo", userInfo},
                      {"sortIndex", sortIndex},
                      {"userCount", userCount},
                      {"guestCount", 1}};
    if (withCar)
        frame.insert("carInfo", QVariantMap{{"carId", 3}});
    return frame;
}

QVariantMap page(int userCount, int guestCount, const QVariantList& users)
{
    return {{"MsgTag", RoomMsgTag::kAudienceList},
            {"userCount", userCount},
            {"guestCount", guestCount},
            {"userList", users}};
}

QString kickQuestion(const QString& nickname)
{
    return "ask " + luvo_tools_detail::localizedFormat("Are you sure kick %@?", {nickname});
}

QString countTitle(int count)
{
    return localizedString("Audience(%d)").replace("%d", QString::number(count));
}

} // namespace

class RoomAudienceTest : public RoomFeatureTest<RoomAudience> {
protected:
    void SetUp() override
    {
        RoomFeatureTest::SetUp();
        controls.install(server->server());
        host.listen(*room);
    }

    // The tab and the list's view in the feature box's slot, the feature attached, the room joined;
    // `showing`: the tab is the selected one. Without `table` the frames alone change the list (a
    // table would ask for the next page at its last row).
    void attach(bool showing = true, bool table = true)
    {
        openScreen(room->screen());
        QWidget* box = room->slot(RoomContext::Slot::FeatureBox);
        tab = new Button(QRectF(0, 0, 160, 30));
        tab->setObjectName(QStringLiteral("audienceBtn"));
        tab->setSelected(showing);
        addSubview(box, tab);
        auto* list = new View(QRectF(0, 30, 320, viewFrame(box).height() - 30));
        addSubview(box, list);
        feature = std::make_unique<RoomAudience>();
        feature->setViews(tab, table ? list : nullptr);
        feature->attach(*room);
        room->state().watch(&watcher, RoomState::Area::Audience, [this] { ++marks; });
        room->join();
        waitFor([&] { return room->isConnected(); });
        settle(0);
    }
    int rows() const { return feature->audienceTableView()->numberOfRowsInSection(0); }
    VideoChatTableViewCell* cell(int row) const
    {
        TableView* table = feature->audienceTableView();
        table->scrollToRowAtIndexPath(IndexPath::indexPathForRowInSection(row, 0), false);
        return static_cast<VideoChatTableViewCell*>(
            table->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(row, 0)));
    }
    static QJsonArray members(int count, int firstId = 30000)
    {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(
                QJsonObject{{"userId", firstId + i}, {"nickname", QStringLiteral("m%1").arg(i)}, {"richLevel", 1}});
        return list;
    }
    // Opens the tab as the room does and waits for the first page.
    void open()
    {
        feature->open();
        waitFor([&] { return !room->loading; });
        settle(0);
    }

    // Someone else in the room on a socket of its own, logged in as `userId` (0: a guest).
    std::unique_ptr<QWebSocket> enterAs(int userId)
    {
        auto socket = std::make_unique<QWebSocket>();
        socket->open(server->server().roomSocketUrl(kRoom));
        waitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; });
        QJsonObject login{{"MsgTag", RoomMsgTag::kLogin}, {"roomId", kRoom}};
        if (userId != 0) {
            login.insert("userId", userId);
            login.insert("token", QStringLiteral("tk-%1").arg(userId));
        }
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(login).toJson(QJsonDocument::Compact)));
        return socket;
    }

    luvo::devserver::RoomControlsService controls;
    RecordingPosts host;
    QPointer<Button> tab;
    QObject watcher;
    int marks = 0;
};

TEST_F(RoomAudienceTest, PagesTheUsersAnonymousEntryAndTheSignedMoreTest)
{
    attach(true, false);
    // The user's own anonymous entry teaches the anonymous id.
    push({userIn(viewer(900, "神秘人", {{"isMys", 1}, {"originalId", kMe}}), 0, 10)});
    EXPECT_EQ(room->state().myMysId, 900);
    EXPECT_TRUE(host.calls.contains("placeholder " + localizedString("匿名身份：") + "神秘人"));

    feature->clearAudienceTableView();
    EXPECT_TRUE(room->state().userArray.isEmpty());
    push({page(5, 2,
               {viewer(900, "神秘人", {{"isMys", 1}}),
                viewer(31, "Lily", {{"userMedal", QVariantList{QVariantMap{{"medalId", 4}}}}})})});
    RoomState& h = room->state();
    ASSERT_EQ(h.userArray.size(), 2);
    EXPECT_EQ(h.userArray[0]->userId, kMe); // points to the real account
    ASSERT_EQ(h.userArray[1]->userMedal.size(), 1);
    EXPECT_EQ(recordCast<MedalInfo>(h.userArray[1]->userMedal[0])->medalId, 4);
    EXPECT_TRUE(h.audiencePages.hasMore); // 2 < 5 - 2
    EXPECT_EQ(tab->titleForState(), countTitle(5));

    // More guests than people: nothing more to load (an unsigned test would page forever).
    h.audiencePages.loadingMore = true;
    push({page(3, 10, {})});
    EXPECT_FALSE(h.audiencePages.hasMore);
    EXPECT_FALSE(h.audiencePages.loadingMore);

    // A page while another tab shows: the count only.
    tab->setSelected(false);
    push({page(8, 0, {viewer(40, "late")})});
    EXPECT_EQ(tab->titleForState(), countTitle(8));
    EXPECT_EQ(h.userArray.size(), 2);
}

TEST_F(RoomAudienceTest, EnterFramesTakeTheirPlaceOnlyWithinTheLoadedList)
{
    attach(true, false);
    struct Row {
        bool hasMore;
        int sortIndex;
        int insertedAt; // -1: not inserted
    };
    const Row rows[] = {{false, 2, 2}, {true, 2, -1}, {true, 1, 1}, {false, 0, 0}, {false, -1, -1}, {false, 3, -1}};
    RoomState& h = room->state();
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("more %1, place %2").arg(row.hasMore).arg(row.sortIndex).toStdString());
        feature->clearAudienceTableView();
        push({page(40, 0, {viewer(1, "a"), viewer(2, "b")})});
        h.audiencePages.hasMore = row.hasMore;
        marks = 0;
        push({userIn(viewer(50, "new"), row.sortIndex, 40)});
        int at = -1;
        for (int i = 0; i < h.userArray.size(); ++i) {
            if (h.userArray[i]->userId == 50)
                at = i;
        }
        EXPECT_EQ(at, row.insertedAt);
        EXPECT_EQ(marks > 0, row.insertedAt >= 0);
    }
    // Leaving: the first entry of that id goes; an unknown id changes nothing.
    marks = 0;
    push({{{"MsgTag", RoomMsgTag::kUserOut}, {"userId", 1}, {"userCount", 39}},
          {{"MsgTag", RoomMsgTag::kUserOut}, {"userId", 77}, {"userCount", 39}}});
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(tab->titleForState(), countTitle(39));
}

TEST_F(RoomAudienceTest, EnterLinesInFullRooms)
{
    attach(false);
    struct Row {
        const char* name;
        QVariantMap frame;
        bool line;
    };
    const QVariantMap plain{{"richLevel", 0}, {"actorLevel", 1}};
    const Row rows[] = {
        {"4999 people", userIn(viewer(60, "plain", plain), 0, 4999), true},
        {"5000 people", userIn(viewer(60, "plain", plain), 0, 5000), false},
        {"5000 people, with a car", userIn(viewer(60, "plain", plain), 0, 5000, true), true},
        {"5000 people, rich level 1", userIn(viewer(60, "plain", {{"richLevel", 1}}), 0, 5000), true},
        {"5000 people, host level 2", userIn(viewer(60, "plain", {{"actorLevel", 2}}), 0, 5000), true},
        {"5000 people, VIP", userIn(viewer(60, "plain", {{"propList", QVariantList{100002}}}), 0, 5000), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.calls.clear();
        tab->setTitleForState(QString());
        push({row.frame});
        EXPECT_EQ(host.calls.contains("enterLine plain"), row.line);
        // The count follows in any case.
        EXPECT_EQ(tab->titleForState(), countTitle(row.frame.value("userCount").toInt()));
    }
}

TEST_F(RoomAudienceTest, TheServersPagesLoadAtTheLastRowAndTheOpenRowActs)
{
    controls.setAudience(members(15), 3);
    attach();
    open();
    EXPECT_EQ(sentFrames(RoomMsgTag::kAudienceList).first().value("startIndex").toInt(), 0);
    ASSERT_EQ(rows(), 10); // more to load: no guests row yet
    cell(9);               // the last row shows: the next page
    waitFor([&] { return rows() == 16; });
    EXPECT_EQ(sentFrames(RoomMsgTag::kAudienceList).last().value("startIndex").toInt(), 10);
    EXPECT_EQ(feature->audienceTableView()->tableFooterView(), nullptr);
    EXPECT_EQ(cell(15)->nickNameLabel->text(), luvo_tools_detail::localizedFormat("%dyouke", {3}));

    Touch::tap(cell(2)->backgroundButton); // opens m2
    settle(0);
    EXPECT_EQ(feature->audienceExpandId(), 30002);
    auto* open = dynamic_cast<VideoChatTableViewExpandCell*>(cell(2));
    ASSERT_NE(open, nullptr);
    screenshot("room", "audience_feature_open_row");
    host.calls.clear();
    for (Button* button : {open->giftButton.data(), open->chatButton.data(), open->kickOneMinButton.data(),
                           open->kickButton.data(), open->reportButton.data(), open->silenceButton.data()})
        Touch::tap(button);
    settle(0);
    EXPECT_EQ(host.calls, (QStringList{"gift 30002 m2", "chat 30002 m2 1", kickQuestion("m2"), kickQuestion("m2"),
                                       "report 30002", "publicChat"}));
    waitFor([&] { return !sentFrames(RoomMsgTag::kSilence).isEmpty(); });
    EXPECT_EQ(sentFrames(RoomMsgTag::kSilence).first().value("userId").toInt(), 30002);

    // The kicks' answers: the alert names the user and the minutes; OK sends the kick and goes back
    // to the public chat, Cancel sends nothing; another alert is not a kick's.
    ASSERT_EQ(host.alerts.size(), 2u);
    EXPECT_EQ(feature->kickTime(), 60);
    host.calls.clear();
    EXPECT_TRUE(feature->kickConfirmed(host.alerts[0].get(), 0));
    EXPECT_TRUE(host.calls.isEmpty());
    AlertView other(QStringLiteral("other"), QString(), nullptr, QStringLiteral("Cancel"));
    other.setTag(30002);
    EXPECT_FALSE(feature->kickConfirmed(&other, 1));
    for (const auto& [alert, minutes] : {std::pair{host.alerts[0].get(), 1}, std::pair{host.alerts[1].get(), 60}}) {
        EXPECT_EQ(alert->tag(), 30002);
        EXPECT_TRUE(feature->kickConfirmed(alert, 1));
        waitFor([&, minutes = minutes] {
            const QList<QVariantMap> kicks = sentFrames(RoomMsgTag::kKick);
            return !kicks.isEmpty() && kicks.last().value("interval").toInt() == minutes;
        });
        EXPECT_EQ(sentFrames(RoomMsgTag::kKick).last().value("userId").toInt(), 30002);
    }
    EXPECT_EQ(sentFrames(RoomMsgTag::kKick).size(), 2);
    EXPECT_EQ(host.calls, (QStringList{"publicChat", "publicChat"}));

    // A guest: the login prompt, nothing asked of the room.
    room->user.reset();
    host.calls.clear();
    Touch::tap(open->kickButton);
    EXPECT_EQ(room->loginPrompts, 1);
    EXPECT_TRUE(host.calls.isEmpty());

    // Leaving the tab: the list and the open row start over.
    feature->clearAudienceTableView();
    EXPECT_EQ(feature->audienceExpandId(), 0);
    EXPECT_EQ(rows(), 0);
}

// The accounts in the room come first, the user among them as the own row, then the room's other
// members; a guest in the room counts among the guests of the last row and of the tab's count.
TEST_F(RoomAudienceTest, TheAccountsInTheRoomAndItsGuestsAreListed)
{
    constexpr int kOther = 8;
    controls.setAccounts([](int userId) -> std::optional<QJsonObject> {
        if (userId == kMe)
            return QJsonObject{{"nickname", "我自己"}, {"richLevel", 3}, {"gender", 1}};
        if (userId == kOther)
            return QJsonObject{{"nickname", "阿梅"}, {"richLevel", 5}, {"gender", 0}};
        return std::nullopt;
    });
    controls.setAudience(members(2), 3);
    attach();
    const std::unique_ptr<QWebSocket> other = enterAs(kOther);
    const std::unique_ptr<QWebSocket> guest = enterAs(0);
    waitFor([&] {
        const luvo::devserver::RoomPresence here = server->server().roomPresence(kRoom);
        return here.userIds == QList<int>{kMe, kOther} && here.guests == 1;
    });
    open();
    ASSERT_EQ(rows(), 5);
    const struct {
        int row;
        QString name;
        bool ownRow;
    } expected[] = {{0, "我自己", true}, {1, "阿梅", false}, {2, "m0", false}, {3, "m1", false}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(cell(e.row)->nickNameLabel->text(), e.name);
        EXPECT_EQ(isViewHidden(cell(e.row)->expandButton), e.ownRow);
    }
    EXPECT_EQ(cell(1)->userIdLabel->text(), QStringLiteral("ID:%1").arg(kOther));
    EXPECT_EQ(cell(4)->nickNameLabel->text(), luvo_tools_detail::localizedFormat("%dyouke", {4}));
    EXPECT_EQ(tab->titleForState(), countTitle(2 + 2 + 4));
    screenshot("room_audience", "accounts_and_guest_last_rows");
    cell(0); // the top of the list in sight
    screenshot("room_audience", "accounts_and_guest");
}

TEST_F(RoomAudienceTest, AFamilyMedalOpensThatFamilysPageOverTheRoom)
{
    // The family pages as the application makes them: a screen titled with the family's id.
    struct FamilyPages : FakeEntryPoints {
        ViewController* makeFamilyDetailsViewController(int familyId) override
        {
            calls << QStringLiteral("family %1").arg(familyId);
            auto* page = new ViewController;
            page->setTitle(QStringLiteral("family %1").arg(familyId));
            return page;
        }
    } families;
    const auto medal = [](int type, int familyId) {
        return QJsonObject{
            {"medalType", type}, {"medalTitle", QStringLiteral("F%1").arg(familyId)}, {"familyId", familyId}};
    };
    QJsonArray list = members(2);
    QJsonObject first = list[0].toObject();
    first["userMedal"] = QJsonArray{medal(1, 55)};
    list[0] = first;
    QJsonObject second = list[1].toObject();
    second["userMedal"] = QJsonArray{medal(2, 66), medal(1, 77)}; // the first family medal shows
    list[1] = second;
    controls.setAudience(list, 0);
    attach();
    open();
    NavigationController* nav = room->screen()->navigationController();
    ASSERT_NE(nav, nullptr);
    const struct {
        int row;
        int familyId;
    } rows[] = {{0, 55}, {1, 77}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        Button* medalButton = cell(r.row)->medalBtn;
        ASSERT_TRUE(medalButton->isVisibleTo(window));
        Touch::tap(medalButton);
        settle(1'000);
        EXPECT_EQ(families.calls.value(families.calls.size() - 1), QStringLiteral("family %1").arg(r.familyId));
        ASSERT_NE(nav->topViewController(), room->screen());
        EXPECT_EQ(nav->topViewController()->title(), QStringLiteral("family %1").arg(r.familyId));
        nav->popViewController(false);
        settle(0);
    }
}

TEST_F(RoomAudienceTest, TheUserMenuOpensForOthersOnlyAndItsRowsReachTheRoom)
{
    attach();
    room->state().myMysId = 99001;
    for (const int own : {kMe, 99001}) {
        feature->showMenu(own, "me", false);
        EXPECT_EQ(feature->menu(), nullptr) << own;
    }
    const struct {
        const char* row;
        QString call; // the room's (host's) call, or the application's with "app "
        int kickMinutes;
    } rows[] = {{"夜猫子", "app showNameCard 200002", 0},  {"送TA礼物", "gift 200002 夜猫子", 0},
                {"与TA聊天", "chatWith 200002 夜猫子", 0}, {"踢出1分钟", kickQuestion("夜猫子"), 1},
                {"踢出1小时", kickQuestion("夜猫子"), 60}, {"禁言5分钟", "publicChat", 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        feature->showMenu(200002, "夜猫子", false);
        QPointer<JyRoomMenu> menu = feature->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(viewCenter(menu), viewBounds(room->slot(RoomContext::Slot::Overlay)).center());
        const QStringList titles = menu->entryTitles();
        const qsizetype index = titles.indexOf(QString::fromUtf8(r.row));
        ASSERT_GE(index, 0);
        Touch::tap(menu->subButtons().at(index));
        settle(0);
        EXPECT_TRUE(menu.isNull());
        const QString call = r.call;
        if (r.kickMinutes != 0) {
            ASSERT_FALSE(host.alerts.empty());
            EXPECT_EQ(host.alerts.back()->tag(), 200002);
            EXPECT_EQ(feature->kickTime(), r.kickMinutes);
        }
        if (call.startsWith("app "))
            EXPECT_EQ(app.calls.value(app.calls.size() - 1), call.mid(4));
        else
            EXPECT_EQ(host.calls.value(host.calls.size() - 1), call);
    }
    waitFor([&] { return !sentFrames(RoomMsgTag::kSilence).isEmpty(); });
    EXPECT_EQ(sentFrames(RoomMsgTag::kSilence).value(0).value("userId").toInt(), 200002);

    // A guest's kick goes to the login screen, not to the room's question.
    app.logined = false;
    const qsizetype calls = host.calls.size();
    feature->showMenu(200002, "夜猫子", false);
    Touch::tap(feature->menu()->subButtons().at(3));
    settle(0);
    EXPECT_EQ(app.calls.value(app.calls.size() - 1), "showLoginView");
    EXPECT_EQ(host.calls.size(), calls);
}
