// The chat screen's input bar, list and pictures as the keyboard, the emoticon panel and the more
// box come and go: driven through the window, measured in window points.
#include "tests/groupchat_screen/groupchat_screen_fixture.h"

#include "Luvo/GroupChat/JyImageChatCell.h"
#include "Luvo/GroupChat/JyImageRecord.h"

#include "platform/uikit/image_picker.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/photo_browser.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/text_input.h"

#include <QTemporaryDir>

class ChatInputBarTest : public GroupChatScreenTest {
protected:
    // The chat pushed from a tab, as the messages tab opens it: the tab bar goes as it is pushed.
    void openPushedChat(int storedTexts)
    {
        ASSERT_TRUE(login());
        storeTexts(kGroup, 1, storedTexts);
        tabs = new TabBarController;
        root = new ViewController;
        tabs->setViewControllers({new NavigationController(root), new NavigationController(new ViewController)});
        openRoot(tabs);
        settle(300);
        chat = new LuvoGroupChatViewController(manager->getGroup(kGroup));
        chat->setHidesBottomBarWhenPushed(true);
        root->navigationController()->pushViewController(chat, true);
        settle(500);
        waitForFirstPage(chat);
    }
    int top(const QWidget* view) const { return view->mapTo(window, QPoint()).y(); }
    int barTop() const { return top(chat->bottomView()); }
    int barBottom() const { return barTop() + chat->bottomView()->height(); }
    // The whole slide: the keyboard's and the screen's own.
    void slide() { settle(Keyboard::kAnimationDurationMs + LuvoGroupChatViewController::kSlideMs + 100); }
    void raiseKeyboardAndType(const QString& text)
    {
        tap(QStringLiteral("chatInput"));
        slide();
        ASSERT_TRUE(Keyboard::isVisible());
        type(text);
        settle(100);
    }
    // Where a record's row lies in the window (top and bottom), or nothing when it has no row.
    std::optional<std::pair<int, int>> rowInWindow(const JyChatRecordPtr& record) const
    {
        JyChatView* table = chat->chattingView();
        for (int section = 0; section < table->numberOfSectionsInTableView(table); ++section)
            for (int row = 0; row < table->tableViewNumberOfRowsInSection(table, section); ++row) {
                if (table->recordAtIndexPath(IndexPath{section, row}) != record)
                    continue;
                const QRectF rect = table->rectForRowAtIndexPath(IndexPath{section, row});
                const int y = top(table) + int(rect.y() - table->contentOffset().y());
                return std::make_pair(y, y + int(rect.height()));
            }
        return std::nullopt;
    }
    // Blank list under the newest row: how far the list is scrolled past the end of its rows.
    qreal blankUnderNewestRow() const
    {
        JyChatView* table = chat->chattingView();
        return table->contentOffset().y() - table->maximumContentOffset().y();
    }
    // A picture in the photo library the picker shows.
    void libraryWithOnePicture()
    {
        QImage bitmap(400, 300, QImage::Format_RGB32);
        bitmap.fill(QColor(60, 140, 200));
        ASSERT_TRUE(bitmap.save(library.filePath(QStringLiteral("blue.png"))));
        ImagePickerController::setLibraryFolder(library.path());
    }
    void TearDown() override
    {
        ImagePickerController::setLibraryFolder(QString());
        GroupChatScreenTest::TearDown();
    }

    // What the chat's screens present (the picker), whoever presents it.
    ViewController* presented() const
    {
        const std::vector<ViewController*> presenters{chat, root->navigationController(), tabs};
        for (ViewController* from : presenters)
            if (from && from->presentedViewController())
                return from->presentedViewController();
        return nullptr;
    }

    TabBarController* tabs = nullptr;
    ViewController* root = nullptr;
    LuvoGroupChatViewController* chat = nullptr;
    QTemporaryDir library;
};

// "+" raises the more box from whatever is up: the keyboard goes, the panel goes, the bar sits on
// the box, and a second tap leaves it open.
TEST_F(ChatInputBarTest, ThePlusButtonRaisesTheMoreBoxFromEveryOtherState)
{
    const struct {
        const char* name;
        std::function<void()> from;
    } cases[] = {
        {"keyboard_typed_into", [this] { raiseKeyboardAndType(QStringLiteral("half a line")); }},
        {"emoticon_panel",
         [this] {
             tap(QStringLiteral("emotionButton"));
             slide();
             EXPECT_EQ(chat->eViewStatus(), GroupChatViewEmotionPanel);
         }},
        // "+" while the bar still slides down after the keyboard.
        {"keyboard_going",
         [this] {
             raiseKeyboardAndType(QStringLiteral("gone"));
             Touch::tap(chat->chattingView());
             settle(LuvoGroupChatViewController::kSlideMs / 2);
             EXPECT_FALSE(Keyboard::isVisible());
         }},
        {"nothing_up", [] {}},
    };
    openPushedChat(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.from();
        tap(QStringLiteral("moreButton"));
        slide();
        EXPECT_FALSE(Keyboard::isVisible());
        EXPECT_EQ(chat->eViewStatus(), GroupChatViewMoreBox);
        ASSERT_FALSE(isViewHidden(chat->magicBox()));
        EXPECT_TRUE(isViewHidden(chat->emojPanel()));
        EXPECT_EQ(barBottom(), top(chat->magicBox())) << "the bar sits on the box";
        EXPECT_EQ(top(chat->magicBox()) + chat->magicBox()->height(), window->height());
        screenshot("groupchat", QStringLiteral("more_box_from_%1").arg(QLatin1String(c.name)));
        tap(QStringLiteral("moreButton"));
        slide();
        EXPECT_EQ(chat->eViewStatus(), GroupChatViewMoreBox) << "the open box stays";
        // Back to the bar alone, by a touch on the list.
        chat->dragingBegan();
        slide();
        ASSERT_EQ(chat->eViewStatus(), GroupChatViewNormal);
        EXPECT_EQ(barBottom(), window->height());
    }
}

// A picture picked from the more box shows whole above the bar, from its upload to its echo, and
// whether the echo comes (under a new time row) while the list still comes down to it or after.
TEST_F(ChatInputBarTest, APicturePickedWithTheMoreBoxOpenShowsWholeAboveTheBar)
{
    startUploads();
    ScopedSetting mediaHosts("media_hosts", devUrl(""));
    libraryWithOnePicture();
    openPushedChat(12);
    tap(QStringLiteral("moreButton"));
    slide();
    ASSERT_EQ(chat->eViewStatus(), GroupChatViewMoreBox);
    const auto wholeAboveTheBar = [&](const std::shared_ptr<JyMyImageRecord>& picture) {
        const auto row = rowInWindow(picture);
        ASSERT_TRUE(row.has_value());
        EXPECT_LE(row->second, barTop()) << "the newest row ends above the bar";
        EXPECT_GE(row->first, top(chat->chattingView()));
        EXPECT_EQ(barBottom(), top(chat->magicBox())) << "the box stays open under the bar";
    };
    for (const bool echoWhileScrolling : {true, false}) {
        SCOPED_TRACE(echoWhileScrolling ? "echo while the list comes down" : "echo after");
        const size_t before = chat->chattingView()->imageRecords().size();
        tap(QStringLiteral("choosePictureButton"));
        settle(500);
        ASSERT_NE(qobject_cast<ImagePickerController*>(presented()), nullptr);
        tap(QStringLiteral("photo0"));
        ASSERT_EQ(chat->chattingView()->imageRecords().size(), before + 1);
        const auto picture = std::static_pointer_cast<JyMyImageRecord>(chat->chattingView()->imageRecords().back());
        if (!echoWhileScrolling) {
            settle(500);
            wholeAboveTheBar(picture);
        }
        // The echo's own time is the server's (minutes after the history): a time row comes above it.
        waitFor([&] { return picture->eStatus() == JyChatStatusSent; });
        settle(500);
        ASSERT_EQ(presented(), nullptr) << "the picker went with the pick";
        wholeAboveTheBar(picture);
        screenshot("groupchat", echoWhileScrolling ? "picture_above_more_box_fast_echo" : "picture_above_more_box");
    }

    // Another member's picture, minutes later: it comes in under a time row of its own.
    PeerClient peer(kOther, "token-43", server->port());
    ASSERT_TRUE(peer.login());
    advance(5 * 60 * 1000);
    const QString body = QStringLiteral("<msgtype>22</msgtype><thumburl>%1</thumburl><originalurl>%1</originalurl>"
                                        "<width>300</width><height>400</height><msgid>P-PIC</msgid>")
                             .arg(devUrl("/storage/seed/picture-1.png"));
    peer.send(QStringLiteral("<message type=\"groupchat\" to=\"%1@muc.%2\"><body>%3</body></message>")
                  .arg(kGroup)
                  .arg(ScopedXmppServer::kDomain)
                  .arg(body.toHtmlEscaped()));
    std::shared_ptr<JyImageRecord> theirs;
    waitFor([&] {
        for (const auto& r : chat->chattingView()->imageRecords())
            if (r->userId() == kOther)
                theirs = r;
        return theirs != nullptr;
    });
    settle(1000);
    const auto row = rowInWindow(theirs);
    ASSERT_TRUE(row.has_value());
    EXPECT_LE(row->second, barTop()) << "their picture ends above the bar";
    screenshot("groupchat", "their_picture_above_more_box");
}

// A picture tapped while the keyboard is up opens the viewer alone on screen; back from it, the
// bar is down with the keyboard gone.
TEST_F(ChatInputBarTest, APictureTappedWithTheKeyboardUpOpensTheViewerWithoutTheKeyboard)
{
    startUploads();
    ScopedSetting mediaHosts("media_hosts", devUrl(""));
    openPushedChat(4);
    auto m = std::make_shared<LuvoXMPPMessageObject>();
    m->groupId = kGroup;
    m->userId = kOther;
    m->timestamp = double(kT);
    m->setBodyStr(QStringLiteral("<body><msgtype>22</msgtype><thumburl>%1</thumburl><originalurl>%1</originalurl>"
                                 "<width>200</width><height>150</height><msgid>P1</msgid></body>")
                      .arg(devUrl("/storage/seed/picture-1.png")));
    chat->dataSource()->xmppManagerDidReceiveIncomingChatMsg(m);
    settle(500);
    raiseKeyboardAndType(QStringLiteral("look"));
    QWidget* picture = shown(QStringLiteral("pictureButton"));
    ASSERT_NE(picture, nullptr);
    Touch::tap(picture);
    slide();
    auto* browser = qobject_cast<PhotoBrowser*>(root->navigationController()->topViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(Keyboard::isVisible()) << "the keyboard goes with the viewer's opening";
    EXPECT_FALSE(showing(QStringLiteral("keyboardStandIn")));
    screenshot("groupchat", "photo_viewer_from_keyboard");

    root->navigationController()->popViewController(false);
    slide();
    EXPECT_EQ(chat->eViewStatus(), GroupChatViewNormal);
    EXPECT_EQ(barBottom(), window->height()) << "the bar is back at the bottom";
    EXPECT_LE(blankUnderNewestRow(), 0.5);
}

// The list gets the keyboard's room back without a blank under its newest row, however the
// keyboard goes.
TEST_F(ChatInputBarTest, ClosingTheKeyboardLeavesNoEmptyAreaUnderTheNewestRow)
{
    const struct {
        const char* name;
        std::function<void()> close;
    } cases[] = {
        {"text_sent",
         [this] {
             tap(QStringLiteral("sendButton"));
             settle(300);
             chat->textField()->resignFirstResponder();
         }},
        {"list_touched", [this] { Touch::tap(chat->chattingView()); }},
    };
    openPushedChat(15);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        raiseKeyboardAndType(QStringLiteral("a line"));
        ASSERT_LE(std::abs(blankUnderNewestRow()), 0.5) << "the newest row sits on the bar";
        c.close();
        slide();
        ASSERT_FALSE(Keyboard::isVisible());
        ASSERT_EQ(chat->eViewStatus(), GroupChatViewNormal);
        EXPECT_EQ(barBottom(), window->height());
        EXPECT_LE(blankUnderNewestRow(), 0.5) << "no empty area under the newest row";
        screenshot("groupchat", QStringLiteral("keyboard_closed_%1").arg(QLatin1String(c.name)));
    }
}
