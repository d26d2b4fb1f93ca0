// The room's dialogs: the confirm dispatch by mode (and by tag for the exclusive-gift notice),
// cancelling, and the guide flag while dialogs follow one another.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"
#include "tests/seats/seats_fixture.h"

#include <QJsonDocument>

class SeatsDialogsTest : public SeatsTest {
protected:
    void SetUp() override
    {
        SeatsTest::SetUp();
        UrlOpener::setHandler([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        UrlOpener::setHandler({});
        SeatsTest::TearDown();
    }
    void openDialog(int mode, int tag = 0)
    {
        if (mode == RoomGifts::kNoticeModeExclusiveGift) {
            // The gifts feature shows the refusal and answers its confirm with the refusal's code.
            room->gifts()->onReceiveExclusiveGiftMsg(tag);
            settle(0);
            return;
        }
        LuvoNoticeView* dialog = room->showPlainTextNoticeView({}, QStringLiteral("notice"), QStringLiteral("Cancel"),
                                                               QStringLiteral("OK"), mode);
        dialog->setTag(tag);
        settle(0);
    }
    // The title and address of the web page on top, or nothing.
    QString pushedPage() const
    {
        auto* page = qobject_cast<LuvoWebViewController*>(app.nav->topViewController());
        return page ? page->title() + " " + page->url() : QString();
    }
    // Frames the room sent besides its heartbeats.
    int framesSent() const
    {
        int count = 0;
        for (const auto& frame : server->server().framesFromClients(kRoom)) {
            const int tag = QJsonDocument::fromJson(frame.text.toUtf8()).object().value("MsgTag").toInt();
            count += tag != RoomMsgTag::kHeartBeat ? 1 : 0;
        }
        return count;
    }

    QStringList opened;
};

TEST_F(SeatsDialogsTest, ConfirmDispatchByModeAndTag)
{
    enterWithLists();
    app.nav = room->navigationController();
    const QString shop = localizedString("商城") + " " + Settings::string("mobile_web_url");
    const QString grades = localizedString("Grade Description") + " " + Settings::webUrl();
    const QString numbers = localizedString("Jy nice number") + " " + Settings::webUrl();
    const QString store = QStringLiteral("itms-apps://%1/WebObjects/MZStore.woa/wa/viewSoftware?id=%2")
                              .arg(Settings::string("app_store_host"))
                              .arg(Settings::integer("app_store_id"));
    struct Row {
        int mode, tag;
        QString page; // the web page pushed, if any: its title and address
        QString url;  // the link opened, if any
    };
    const Row rows[] = {
        {8, 1, {}, {}},
        {8, 7, {}, store},
        {8, 2, shop + "/shop/?referrerId=100101", {}},
        {8, 3, shop + "/shop/?referrerId=100101", {}},
        {8, 4, grades + "/m/help/rich_level.html", {}},
        {8, 5, numbers + "/m/play_647.html", {}},
        {8, 6, numbers + "/m/play_647.html", {}},
        {2, 0, shop + "/shop/car/?referrerId=100101", {}},
        {-1, 0, {}, {}},
        {11, 0, {}, {}},
        {15, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " tag " << row.tag);
        opened.clear();
        openDialog(row.mode, row.tag);
        confirmNotice();
        EXPECT_EQ(room->noticeView(), nullptr);
        EXPECT_EQ(pushedPage(), row.page);
        EXPECT_EQ(opened, row.url.isEmpty() ? QStringList{} : QStringList{row.url});
        if (!row.page.isEmpty()) {
            app.nav->popViewController(false);
            settle();
        }
    }

    UserDefaults::standardUserDefaults().setIntegerForKey(0, "kYinshenPromptShowed");
    openDialog(RoomActions::kNoticeModeYinshen);
    confirmNotice();
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("kYinshenPromptShowed"), 1);
    EXPECT_EQ(room->noticeView(), nullptr);
}

TEST_F(SeatsDialogsTest, CancellingSendsNothing)
{
    enterWithLists();
    settle();
    push(room, {}); // what the entry sent has reached the server
    const int before = framesSent();
    for (int mode = 0; mode <= 14; ++mode) {
        openDialog(mode, 2);
        cancelNotice();
        EXPECT_EQ(room->noticeView(), nullptr) << mode;
    }
    push(room, {}); // a frame sent by now would have reached the server
    EXPECT_EQ(framesSent(), before);
}

TEST_F(SeatsDialogsTest, TheGuideFlagStaysSetWhileOneDialogReplacesAnother)
{
    enterWithLists();
    EXPECT_FALSE(room->bShowGuideView());
    openDialog(RoomSeats::kNoticeModeBuyCar);
    EXPECT_TRUE(room->bShowGuideView());
    openDialog(RoomActions::kNoticeModeYinshen);
    EXPECT_TRUE(room->bShowGuideView());
    EXPECT_EQ(openNotices(), 1);
    room->closeNoticeView();
    EXPECT_EQ(openNotices(), 0);
    EXPECT_FALSE(room->bShowGuideView());
    room->closeNoticeView(); // none open: nothing changes
    EXPECT_FALSE(room->bShowGuideView());
}
