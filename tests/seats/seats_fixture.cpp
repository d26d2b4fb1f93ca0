/*
 * Drives a room screen against the devserver and reads back what the window shows. SetUp installs
 * the seat service, enterWithLists stores the entered room, and the strip and dialog helpers work
 * on that stored room, so a test enters first. The dialog helpers all fetch the open dialog
 * through one accessor, which records a failure when there is none. The static builders produce
 * the JSON entries that tests hand to the service.
 */
#include "tests/seats/seats_fixture.h"

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"

#include <algorithm>

void SeatsTest::SetUp()
{
    RoomScreenFixture::SetUp();
    seats.install(dev());
}

VideoChatViewController* SeatsTest::enterWithLists()
{
    room = enterRoom();
    // Both lists must be non-empty for the wait to end, so a room given an empty seat or spot list
    // never meets this condition.
    waitFor([&] { return !room->roomState().seating.seats.isEmpty() && !room->roomState().seating.parking.isEmpty(); });
    settle(0);
    return room;
}

void SeatsTest::showStrip()
{
    settle(VideoChatViewController::kBackButtonHideDelayMs); // its one self-hide after entry goes first
    if (!room->header()->isShowing())
        room->header()->setShowing(true);
    settle(300); // the strip slides in with the bar
    // A failed ASSERT leaves only this helper; the calling test carries on unless it checks for
    // the failure.
    ASSERT_FALSE(isViewHidden(room->seats()->sofaAndParkView()));
}

LuvoNoticeView* SeatsTest::notice() const
{
    // EXPECT does not stop the function, so null can still be returned and callers must check for
    // it.
    LuvoNoticeView* open = room ? room->noticeView() : nullptr;
    EXPECT_NE(open, nullptr);
    return open;
}

QStringList SeatsTest::noticeTexts() const
{
    QStringList texts;
    LuvoNoticeView* open = notice();
    if (!open || !open->contentView())
        return texts;
    QList<Label*> labels = open->contentView()->findChildren<Label*>();
    // findChildren follows the widget tree, not the layout, hence the sort by y; labels at equal
    // height keep their found order.
    std::stable_sort(labels.begin(), labels.end(),
                     [](Label* a, Label* b) { return viewFrame(a).y() < viewFrame(b).y(); });
    for (Label* label : labels)
        texts << label->text();
    return texts;
}

void SeatsTest::confirmNotice()
{
    LuvoNoticeView* open = notice();
    ASSERT_NE(open, nullptr);
    open->confirmButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle();
}

void SeatsTest::cancelNotice()
{
    LuvoNoticeView* open = notice();
    ASSERT_NE(open, nullptr);
    open->cancelButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle();
}

QStringList SeatsTest::toasts() const
{
    QStringList texts;
    for (ProgressHUD* hud : window->findChildren<ProgressHUD*>()) {
        // Other progress HUDs may be in the window too; only those tagged as toasts count.
        if (hud->tag() == ToastView::kTag)
            texts << hud->detailsLabelText();
    }
    return texts;
}

int SeatsTest::openNotices() const
{
    int count = 0;
    for (LuvoNoticeView* view : window->findChildren<LuvoNoticeView*>())
        count += view->parentWidget() && !isViewHidden(view) ? 1 : 0; // a closed one has left the window
    return count;
}

QJsonObject SeatsTest::seat(int count, int userId, int isMys)
{
    QJsonObject holder;
    // With userId 0 the holder stays an empty object, yet the userInfo key is still sent.
    if (userId != 0)
        holder = {
            {"userId", userId}, {"nickname", QStringLiteral("holder%1").arg(userId)}, {"gender", 1}, {"isMys", isMys}};
    return {{"count", count}, {"userInfo", holder}};
}

QJsonObject SeatsTest::spot(int position, int parkPrice, bool taken, int userId)
{
    QJsonObject entry{{"position", position}, {"state", taken ? 1 : 0}, {"parkPrice", parkPrice}};
    // A free spot carries no driver or car keys at all, rather than zeroed ones.
    if (taken) {
        entry.insert("userId", userId);
        entry.insert("nickname", QStringLiteral("driver%1").arg(userId));
        entry.insert("carName", QStringLiteral("Roadster"));
        entry.insert("carPrice", 52000.9);
        entry.insert("ucId", 77);
    }
    return entry;
}

QJsonObject SeatsTest::car(int ucId, double leftTime, const QString& name)
{
    return {{"ucId", ucId},     {"name", name},   {"photo", ""},         {"icon", ""},
            {"origPrice", 100}, {"nowPrice", 90}, {"leftTime", leftTime}};
}

QJsonArray SeatsTest::cars(int count)
{
    QJsonArray list;
    // Ids run upward from 600, so cars(2) yields 600 and 601.
    for (int i = 0; i < count; ++i)
        list.append(car(600 + i));
    return list;
}
