// The ten chat cells in the table: every kind and state drawn (screenshots), the texts of voice
// lengths and upload progress, the send-state views, taps (portrait, retry, picture, double tap),
// the copy menu, and where GIFs may come from.
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/JyGifChatCell.h"
#include "Luvo/GroupChat/JyImageChatCell.h"
#include "Luvo/GroupChat/JyTextChatCell.h"
#include "Luvo/GroupChat/JyVoiceChatCell.h"
#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"
#include "devserver/devserver.h"
#include "tests/groupchat_views/groupchat_views_fixture.h"

#include "platform/uikit/edit_menu.h"
#include "platform/uikit/image_loader.h"
#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"
#include "tests/support/idle_wait.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMouseEvent>

namespace {

// The seeded GIF's frames drawn on a logical screen of `side` x `side`: a few hundred bytes that
// any GIF decoder paints at side * side * 4 bytes a frame.
QByteArray gifOnScreen(QByteArray gif, int side)
{
    // Bytes 6 to 9 of a GIF hold the screen's width and height, two bytes each with the low byte
    // first: 5600 is 0x15E0, so 0xE0 and then 0x15 are written for both. The array arrives by
    // value, so the caller's picture keeps its size. It must hold at least ten bytes, which an
    // empty result of seededGif() does not.
    gif[6] = char(side & 0xff);
    gif[7] = char(side >> 8);
    gif[8] = char(side & 0xff);
    gif[9] = char(side >> 8);
    return gif;
}

// Gives an empty array when the seed file cannot be opened, so a test that depends on real GIF
// bytes asserts that they are not empty before using them.
QByteArray seededGif()
{
    QFile file(QStringLiteral(LUVO_SEED_DIR) + "/gifts/1001/anim.gif");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds three things to the table fixture: typed access to a row's cell, a long press, and a filled
// table whose row numbers the tests rely on. The records it keeps are shared with the table, so a
// tap reported to `screen` can be compared with the very record that was added.
class ChatCellsTest : public ChatTableTest {
protected:
    // Null when there is no cell at that place or when it is of another kind, so asserting on the
    // result also checks which class the table chose for the record. Added records count from row
    // 1 of their section: the first one of a table is {0, 1}.
    template <class Cell>
    Cell* cellAt(int section, int row)
    {
        return dynamic_cast<Cell*>(chat->cellForRowAtIndexPath({section, row}));
    }
    // A press held on `view` for `ms` of the platform clock.
    void press(QWidget* view, qint64 ms)
    {
        // The press and the release are sent straight to the view at its centre, and the clock is
        // advanced between them. A long press therefore ripens while the button is still down;
        // advancing after the release would make every press a short one.
        const QPointF local(view->width() / 2, view->height() / 2);
        const QPointF global = view->mapToGlobal(local);
        QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &down);
        advance(ms);
        QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &up);
    }
    // Fills a table with every kind and state, in two sections.
    void fillEveryKind()
    {
        // The order of the calls below fixes the rows the tests ask for. Section 0: 1 the quit
        // notice, 2 the stranger's text, 3 the named member's, 4 sending, 5 failed, 6 sent.
        // Section 1: 1 uploading, 2 failed picture, 3 their picture, 4 unread voice, 5 fetching, 6
        // playing, 7 sending voice, 8 their GIF, 9 the failed GIF. A record put in between shifts
        // the rows after it.
        auto quit = std::make_shared<LuvoXMPPMessageObject>();
        quit->userId = 5;
        quit->setBodyStr("<body><msgtype>10</msgtype><reason>quit</reason></body>");
        chat->addSystemMessageAndTimeAndUserId(quit, kT, 5);
        chat->addSomeoneTextAndTimeAndUserID("还没有名字的人说[x_01good]你好", kT + 1, 6);
        named =
            chat->addSomeoneTextAndTimeAndUserID("a<b>c & 一段长一点的文字，看看它怎么换行[x_14laughing]", kT + 2, 5);
        chat->addMyTextAndTimeAndSendingAnimation("发送中[x_02up]", kT + 3, true);
        failedText = chat->addMyTextAndTimeAndSendingAnimation("没发出去", kT + 4, false);
        // Adding takes just a sending flag, so failure is set on the record afterwards. It has to
        // happen before reloadData() below, from which the cells take their state.
        failedText->setEStatus(JyChatStatusFailed);
        chat->addMyTextAndTimeAndSendingAnimation("好的", kT + 5, false);
        // The step from kT + 5 to kT + 200 is what starts the table's second section. Times closer
        // to the texts would leave these rows in section 0 and break the {1, n} lookups.
        QImage picture(120, 90, QImage::Format_ARGB32);
        picture.fill(QColor(120, 180, 230));
        uploading = chat->addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
            {}, {}, Image::create(picture), QSizeF(120, 90), kT + 200, true);
        // Chosen to tell cutting from rounding: 42.7 percent has to read "42%", where rounding
        // would give "43%".
        uploading->percent = 0.427f;
        failedImage = chat->addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
            "http://h/p.jpg", {}, Image::create(picture), QSizeF(120, 90), kT + 201, false);
        failedImage->setEStatus(JyChatStatusFailed);
        chat->addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID({}, {}, QSizeF(90, 120), kT + 202, 5);
        // This voice comes with its message object and is expected to show the unread mark. Its
        // length of 59.9 seconds checks that the label drops the fraction: 59", not 60".
        auto unread = std::make_shared<LuvoXMPPMessageObject>();
        unread->setBodyStr("<body><msgtype>23</msgtype></body>");
        chat->addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj("u", 59.9, kT + 203, 5, unread);
        fetching = chat->addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj("u", 8, kT + 204, 5, nullptr);
        fetching->eVoiceStatus = JyVoiceFetching;
        myVoice = chat->addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation({}, "u", 75, kT + 205, false);
        myVoice->eVoiceStatus = JyVoicePlaying;
        auto sending =
            chat->addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation("a.amr", {}, 3, kT + 206, true);
        (void)sending;
        // The GIF has to lie under the packs folder, since showGif() takes no file from elsewhere
        // and the two GIF rows would never begin to play.
        const QString gifPath = LuvoEmojManager::packsFolder() + "/9/hug.gif";
        QDir().mkpath(LuvoEmojManager::packsFolder() + "/9");
        QFile gif(gifPath);
        if (gif.open(QIODevice::WriteOnly))
            gif.write(seededGif());
        // Closing writes out what the file object still buffers, so the later decode finds the
        // whole GIF on disk.
        gif.close();
        chat->addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine("hug", 9, gifPath, QSizeF(90, 90), 5, kT + 207,
                                                                        false);
        failedGif = chat->addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine("hug", 9, gifPath, QSizeF(90, 90),
                                                                                    77, kT + 208, true);
        failedGif->setEStatus(JyChatStatusFailed);
        // Details are given for user 5 alone. User 6 stays unknown on purpose, so one table shows
        // both a named member and one who appears by id.
        chat->padUserIdWithHeadIconAndNicknameAndGender(5, {}, "小明", 1);
        chat->reloadData();
    }

    // Handles on the records whose state is set after adding, or which a test compares with what a
    // tap reported. The comparisons are by pointer, so an equal copy would not pass.
    std::shared_ptr<JySomeoneTextRecord> named;
    std::shared_ptr<JyMyTextRecord> failedText;
    std::shared_ptr<JyMyImageRecord> uploading, failedImage;
    std::shared_ptr<JySomeoneVoiceRecord> fetching;
    std::shared_ptr<JyMyVoiceRecord> myVoice;
    std::shared_ptr<JyGifRecord> failedGif;
};

// Goes through the table from top to bottom in three screenfuls: texts, pictures with voices, then
// GIFs. Each part is scrolled into view and settled before its cells are examined. The row numbers
// are those laid out by fillEveryKind().
TEST_F(ChatCellsTest, EveryKindAndState)
{
    fillEveryKind();
    settle(300);
    screenshot("groupchat", "cells_texts");
    // Before the details: the id as the name and the placeholder of "not known".
    auto* stranger = cellAt<JySomeoneTextChatCell>(0, 2);
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(stranger->nameLabel()->text(), "6");
    EXPECT_EQ(stranger->portraitButton()->currentImage(), chat->defaultHeadIcons()[2]);
    EXPECT_EQ(cellAt<JySomeoneTextChatCell>(0, 3)->nameLabel()->text(), "小明");
    EXPECT_EQ(cellAt<JySomeoneTextChatCell>(0, 3)->portraitButton()->currentImage(), chat->defaultHeadIcons()[1]);
    // Own texts: sending slides, failed offers the retry, sent shows neither.
    auto* sending = cellAt<JyMyTextChatCell>(0, 4);
    EXPECT_FALSE(sending->sendingIndicator()->isHidden());
    EXPECT_TRUE(sending->retryButton()->isHidden());
    EXPECT_TRUE(cellAt<JyMyTextChatCell>(0, 5)->sendingIndicator()->isHidden());
    EXPECT_FALSE(cellAt<JyMyTextChatCell>(0, 5)->retryButton()->isHidden());
    EXPECT_TRUE(cellAt<JyMyTextChatCell>(0, 6)->retryButton()->isHidden());
    EXPECT_TRUE(cellAt<JyMyTextChatCell>(0, 6)->sendingIndicator()->isHidden());
    EXPECT_TRUE(named->onCell());

    // Puts the first row of section 1 at the top of the view, so that the picture and voice rows
    // are on screen for the screenshot and the taps.
    chat->setContentOffset({0, chat->rectForRowAtIndexPath({1, 0}).top()});
    settle(300);
    screenshot("groupchat", "cells_pictures_voices");
    auto* up = cellAt<JyMyImageChatCell>(1, 1);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->percentLabel()->text(), "42%");
    EXPECT_FALSE(up->percentLabel()->isHidden());
    EXPECT_FALSE(up->pictureButton()->isEnabled());
    EXPECT_TRUE(cellAt<JyMyImageChatCell>(1, 2)->percentLabel()->isHidden());
    // A failed picture resends when tapped; it opens nothing.
    Touch::tap(cellAt<JyMyImageChatCell>(1, 2)->pictureButton());
    // Exactly one retry with this record shows that the tap was not also taken as a wish to view
    // the picture, which the next check on imageTapped confirms. The following tap, on a picture
    // that did not fail, has to do the opposite.
    ASSERT_EQ(screen.retried.size(), 1u);
    EXPECT_EQ(screen.retried[0], failedImage);
    EXPECT_EQ(screen.imageTapped, nullptr);
    Touch::tap(cellAt<JySomeoneImageChatCell>(1, 3)->pictureButton());
    EXPECT_NE(screen.imageTapped, nullptr);

    auto* unread = cellAt<JySomeoneVoiceChatCell>(1, 4);
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(unread->durationLabel()->text(), "59\"");
    EXPECT_FALSE(unread->unreadMark()->isHidden());
    // While a voice is being fetched, the spinner stands in place of the wave and the bubble takes
    // no taps.
    auto* spinning = cellAt<JySomeoneVoiceChatCell>(1, 5);
    EXPECT_FALSE(spinning->spinner()->isHidden());
    EXPECT_TRUE(spinning->waveView()->isHidden());
    EXPECT_FALSE(spinning->bubbleButton()->isEnabled());
    auto* playing = cellAt<JyMyVoiceChatCell>(1, 6);
    ASSERT_NE(playing, nullptr);
    // From a minute on, the label splits minutes and seconds: 75 seconds give 1'15". The leading
    // space is part of the expected text.
    EXPECT_EQ(playing->durationLabel()->text(), " 1'15\"");
    EXPECT_TRUE(playing->waveView()->isAnimating());
    EXPECT_FALSE(cellAt<JyMyVoiceChatCell>(1, 7)->sendingIndicator()->isHidden());
    EXPECT_FALSE(cellAt<JyMyVoiceChatCell>(1, 7)->bubbleButton()->isEnabled());

    chat->showLatestCell(false);
    settle(300);
    auto* theirGif = cellAt<JySomeoneGifChatCell>(1, 8);
    ASSERT_NE(theirGif, nullptr);
    // GIFs decode on the global queue.
    waitFor([&] { return theirGif->gifView()->isGif() && cellAt<JyMyGifChatCell>(1, 9)->gifView()->isGif(); });
    settle(100);
    screenshot("groupchat", "cells_gifs");
    EXPECT_EQ(theirGif->nameLabel()->text(), "小明");
    auto* myGif = cellAt<JyMyGifChatCell>(1, 9);
    EXPECT_FALSE(myGif->retryButton()->isHidden());
    Touch::tap(myGif->retryButton());
    // The last entry is compared because the failed picture tapped earlier is already in the list.
    EXPECT_EQ(screen.retried.back(), failedGif);
    // Portraits open the card of whose they are.
    Touch::tap(myGif->portraitButton());
    Touch::tap(theirGif->portraitButton());
    // The order is that of the taps: the own GIF was added under user 77, the other one under user
    // 5.
    EXPECT_THAT(screen.portraits, ::testing::ElementsAre(77, 5));
}

// Follows one bubble through a short press, a long press, copying and a double tap. The menu is
// shared by the whole process, so the first check also establishes that it is closed before the
// long press opens it.
TEST_F(ChatCellsTest, TextBubblesCopyTheirNetworkFormAndReportDoubleTaps)
{
    auto text = chat->addSomeoneTextAndTimeAndUserID("看[x_01good]这里", kT, 5);
    chat->reloadData();
    auto* cell = cellAt<JySomeoneTextChatCell>(0, 1);
    ASSERT_NE(cell, nullptr);
    press(cell->bubbleArea(), 200); // too short
    EXPECT_FALSE(EditMenu::shared()->isMenuVisible());
    press(cell->bubbleArea(), 600);
    ASSERT_TRUE(EditMenu::shared()->isMenuVisible());
    EXPECT_EQ(EditMenu::shared()->items(), QStringList{"copy"});
    // The bubble stays highlighted for as long as the menu is up and goes back to its plain image
    // once an item is chosen, as checked after the copy.
    EXPECT_EQ(cell->bubbleImage()->image()->bitmap(), chatBubble("ChattingSomeBodyTextBG_Highlighted")->bitmap());
    screenshot("groupchat", "copy_menu");
    Touch::tap(EditMenu::shared()->menuView()->findChild<QWidget*>("editMenu_copy"));
    // The emoticon is copied as its bracketed code, the form in which the text was added, and not
    // as the picture drawn in the bubble.
    EXPECT_EQ(Pasteboard::string(), "看[x_01good]这里");
    EXPECT_EQ(cell->bubbleImage()->image()->bitmap(), chatBubble("ChattingSomeBodyTextBG")->bitmap());
    Touch::tap(cell->bubbleArea());
    Touch::tap(cell->bubbleArea());
    EXPECT_EQ(screen.doubleTapped, text);
}

// Runs one GIF through six locations. The bytes are the same everywhere, so the outcome of a row
// depends on where the picture is and not on what it contains.
TEST_F(ChatCellsTest, GifsComeFromThePacksFolderOrAMediaHostOnly)
{
    startServer();
    const QByteArray gif = seededGif();
    ASSERT_FALSE(gif.isEmpty());
    devServer().handlePath("/storage/packs/hug.gif",
                           [gif](const auto&) { return luvo::devserver::Reply::raw(gif, "image/gif"); });
    QDir().mkpath(LuvoEmojManager::packsFolder() + "/3");
    QDir().mkpath(sandboxPath() + "/elsewhere");
    for (const QString& path : {LuvoEmojManager::packsFolder() + "/3/a.gif", sandboxPath() + "/elsewhere/b.gif"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gif);
    }
    // Same server, port and path as the media host's row, which leaves the host name as the one
    // difference. The server would answer this address too, so a request that got out would show
    // in the count at the end.
    const QString localhost = QStringLiteral("http://localhost:%1").arg(devServer().port());
    // The "out of the packs" row begins with the packs folder's own path but climbs three levels
    // from its "3" folder, past the packs folder itself. A mere comparison of the path's beginning
    // would let it through.
    const struct {
        const char* name;
        QString location;
        bool shown;
    } rows[] = {
        {"the pack's folder", LuvoEmojManager::packsFolder() + "/3/a.gif", true},
        {"another folder", sandboxPath() + "/elsewhere/b.gif", false},
        {"out of the packs", LuvoEmojManager::packsFolder() + "/3/../../../elsewhere/b.gif", false},
        {"a media host", url("/storage/packs/hug.gif"), true},
        {"another host", localhost + "/storage/packs/hug.gif", false},
        {"a file address", "file://" + sandboxPath() + "/elsewhere/b.gif", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ImageView view(QRectF(0, 0, 100, 100));
        JyGifChatCell::showGif(&view, row.location);
        // A picture that should appear can be waited for, but one that should not gives no signal.
        // For those rows everything pending is run to its end first, so a load that was wrongly
        // started would have shown its GIF before the check.
        if (row.shown)
            waitFor([&] { return view.isGif(); });
        else
            ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(view.isGif(), row.shown);
    }
    // One request for six rows: the media host's. The refused host was not even asked, which the
    // view alone could not prove.
    EXPECT_EQ(devServer().requestsForPath("/storage/packs/hug.gif").size(), 1);
}

// Uses the seeded GIF twice: as it is, to check where and at what size frames are decoded, and
// with a huge screen written into its header, to check that such a file is turned away before any
// decoding, whether it comes from disk or from the network.
TEST_F(ChatCellsTest, AGifCostsTheRowsPixelsOffTheMainThreadAndAScreenBombIsRefused)
{
    startServer();
    const QByteArray hug = seededGif();
    ASSERT_FALSE(hug.isEmpty());
    // At this size a single frame would take 5600 * 5600 * 4 = 125,440,000 bytes, although the
    // file is as small as the seeded one.
    const QByteArray bomb = gifOnScreen(hug, 5600); // 250 MB a row before
    devServer().handlePath("/storage/packs/bomb.gif",
                           [bomb](const auto&) { return luvo::devserver::Reply::raw(bomb, "image/gif"); });
    QDir().mkpath(LuvoEmojManager::packsFolder() + "/9");
    for (const auto& [name, bytes] : {std::pair{"hug.gif", hug}, std::pair{"bomb.gif", bomb}}) {
        QFile file(LuvoEmojManager::packsFolder() + "/9/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ImageView hugView(QRectF(0, 0, 100, 100));
    // True means that the location was accepted, not that a picture is there yet. The oversized
    // GIF below also gets true, as it is refused later, once its header has been read.
    ASSERT_TRUE(JyGifChatCell::showGif(&hugView, LuvoEmojManager::packsFolder() + "/9/hug.gif"));
    EXPECT_FALSE(hugView.isGif()) << "decoded on the global queue, not in the call";
    waitFor([&] { return hugView.isGif(); });
    // The view is 100 points wide at two pixels a point, hence the limit of 200 for each frame.
    for (const ImagePtr& frame : hugView.gifAnimation()->frames)
        EXPECT_LE(frame->bitmap().width(), 200) << "at most the row's pixels";

    // Read after the first GIF has finished decoding. Taken earlier, the count would include that
    // decode and the final comparison would fail.
    const quint64 before = ImageLoader::decodeCount();
    for (const QString& location : {LuvoEmojManager::packsFolder() + "/9/bomb.gif", url("/storage/packs/bomb.gif")}) {
        SCOPED_TRACE(location.toStdString());
        ImageView view(QRectF(0, 0, 100, 100));
        EXPECT_TRUE(JyGifChatCell::showGif(&view, location));
        ASSERT_TRUE(runUntilIdle());
        EXPECT_FALSE(view.isGif());
    }
    EXPECT_EQ(ImageLoader::decodeCount(), before) << "refused by its header";
}

// Twelve rows name the same large picture. One fetch and one decode have to serve all of them, and
// a reload has to cost neither.
TEST_F(ChatCellsTest, PictureRowsShareOneThumbnailAtTheirSizeAndFetchItOnce)
{
    startServer();
    // As raw pixels this is 4000 * 4000 * 4 = 64,000,000 bytes, far more than a row of 120 points
    // needs, so decoding at full size would show up in the size check.
    QImage big(4000, 4000, QImage::Format_RGB32);
    big.fill(QColor(90, 160, 60));
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&buffer, "PNG"));
    // Frees the pixels once the PNG has been written; from here on the test needs the encoded
    // bytes alone.
    big = QImage();
    devServer().handlePath("/storage/big.png",
                           [picture](const auto&) { return luvo::devserver::Reply::raw(picture, "image/png"); });
    // Keeps the records so that their `thumbnail` can be examined after the rows have been shown.
    std::vector<std::shared_ptr<JySomeoneImageRecord>> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back(chat->addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID(
            url("/storage/big.png"), url("/storage/big.png"), QSizeF(120, 120), kT + i, 5));
    // Has to come before reloadData(), which sets the rows loading; otherwise the one expected
    // decode could already be part of the starting count.
    const quint64 before = ImageLoader::decodeCount();
    chat->reloadData();
    const ImagePtr placeholder = Image::imageNamed(QStringLiteral("dynamic_Default-bg.png"));
    // Null for a missing cell, a button without an image and a row still showing the placeholder,
    // so waiting on it means waiting for the real picture. The placeholder is recognised by
    // pointer, which relies on imageNamed() giving the same object for the same name.
    const auto shown = [&](int row) -> ImagePtr {
        auto* cell = cellAt<JySomeoneImageChatCell>(0, row);
        const ImagePtr image = cell ? cell->pictureButton()->currentImage() : nullptr;
        return image == placeholder ? nullptr : image;
    };
    waitFor([&] { return shown(1) && shown(2) && shown(3); });
    settle(100);
    screenshot("groupchat", "cells_picture_rows");
    EXPECT_EQ(shown(1)->bitmap().size(), QSize(240, 240)) << "the row's 120 points, two pixels each";
    // Compares pointers: both rows hold one image object, not two equal bitmaps.
    EXPECT_EQ(shown(2), shown(1));
    EXPECT_EQ(ImageLoader::decodeCount() - before, 1u);
    for (const auto& row : rows)
        EXPECT_EQ(row->thumbnail, nullptr) << "kept by the loader's bounded cache, not by the record";
    // Shown again: at once, from memory, with nothing fetched or decoded.
    chat->reloadData();
    // Nothing is waited for between the reload and this line, so the picture has to be set during
    // the reload itself. A row that went back to loading would still show the placeholder and give
    // null here.
    EXPECT_NE(shown(1), nullptr);
    EXPECT_EQ(ImageLoader::decodeCount() - before, 1u);
    EXPECT_EQ(devServer().requestsForPath("/storage/big.png").size(), 1);
}

// Scrolls a playing GIF out of view and back, checking that its animation stops and starts again.
TEST_F(ChatCellsTest, GifsPlayOnlyWhileTheirRowIsOnScreen)
{
    fillEveryKind();
    chat->showLatestCell(false);
    settle(300);
    // A QPointer becomes null if the table deletes the cell while it is scrolled away, so the
    // second assertion fails cleanly where a plain pointer would dangle.
    QPointer<JySomeoneGifChatCell> gif = cellAt<JySomeoneGifChatCell>(1, 8);
    ASSERT_NE(gif, nullptr);
    waitFor([&] { return gif->gifView()->isGif(); });
    EXPECT_TRUE(gif->gifView()->isAnimating());
    chat->setContentOffset({0, 0});
    settle(300);
    ASSERT_NE(gif, nullptr);
    EXPECT_FALSE(gif->gifView()->isAnimating()) << "off the screen";
    chat->showLatestCell(false);
    settle(300);
    // The cell is looked up afresh, because after scrolling back the row need not be shown by the
    // same cell object.
    EXPECT_TRUE(cellAt<JySomeoneGifChatCell>(1, 8)->gifView()->isAnimating());
}

} // namespace

// A member shows one look on every kind of row: before their details come, their id and the
// placeholder of a member not known yet; with details and no picture, their name and the gender's
// placeholder; later details (a new name, a picture) reach their older rows too.
TEST_F(ChatCellsTest, AMemberLooksTheSameOnEveryKindOfRowAndTakesTheirNewestDetails)
{
    const QString gifPath = LuvoEmojManager::packsFolder() + "/9/hug.gif";
    QDir().mkpath(LuvoEmojManager::packsFolder() + "/9");
    QFile gif(gifPath);
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(seededGif());
    gif.close();
    // The four records below are one of each kind from this member, a moment apart, so they fill
    // rows 1 to 4 of section 0, the range that looks() walks.
    constexpr int kMember = 8;
    chat->addSomeoneTextAndTimeAndUserID("你好", kT, kMember);
    chat->addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID({}, {}, QSizeF(90, 120), kT + 1, kMember);
    chat->addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj("u", 3, kT + 2, kMember, nullptr);
    chat->addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine("hug", 9, gifPath, QSizeF(90, 90), kMember, kT + 3,
                                                                    false);
    chat->reloadData();
    settle(300);
    // Each row of the member: its name and the placeholder its portrait shows while nothing loads.
    const auto looks = [&] {
        // Gives four entries whatever the table holds: a missing cell or label becomes a readable
        // text, so a failure names what was absent instead of ending in a null pointer.
        std::vector<std::pair<QString, ImagePtr>> out;
        for (int row = 1; row <= 4; ++row) {
            // The common base class is enough here, since the portrait belongs to it and the name
            // label is found by its object name. That lets one loop cover four different cell
            // classes.
            auto* cell = dynamic_cast<JyChatCell*>(chat->cellForRowAtIndexPath({0, row}));
            if (!cell) {
                out.emplace_back("no cell", nullptr);
                continue;
            }
            const auto* name = cell->findChild<Label*>(QStringLiteral("nameLabel"));
            out.emplace_back(name ? name->text() : QStringLiteral("no name"), cell->portraitButton()->currentImage());
        }
        return out;
    };
    const auto allShow = [&](const QString& name, const ImagePtr& placeholder) {
        const auto shown = looks();
        ASSERT_EQ(shown.size(), 4u);
        for (size_t i = 0; i < shown.size(); ++i) {
            // The trace counts from 0, so entry 0 in a failure message is row 1 of the table.
            SCOPED_TRACE(i);
            EXPECT_EQ(shown[i].first, name);
            EXPECT_EQ(shown[i].second, placeholder);
        }
    };
    allShow(QString::number(kMember), chat->defaultHeadIcons()[2]);
    screenshot("groupchat", "member_not_known_yet");

    chat->padUserIdWithHeadIconAndNicknameAndGender(kMember, {}, "小明", 1);
    chat->reloadData();
    settle(300);
    allShow("小明", chat->defaultHeadIcons()[1]);

    // Later details: a new name.
    chat->padUserIdWithHeadIconAndNicknameAndGender(kMember, {}, "小明明", 1);
    // There is no reloadData() after the second set of details, unlike after the first. The new
    // name has to reach the rows already in the table through the call itself.
    settle(300);
    allShow("小明明", chat->defaultHeadIcons()[1]);
    screenshot("groupchat", "member_renamed_rows");
}
