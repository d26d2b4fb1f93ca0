// What the seat suites share: a normal room against the devserver with its seat service, the
// lists on entry, and the room's dialog and toasts as the user sees them.
#pragma once

#include "Luvo/RoomSeats/RoomSeats.h"
#include "devserver/areas/seat_handlers.h"
#include "tests/support/room_screen_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

class LuvoNoticeView;

class SeatsTest : public RoomScreenFixture {
protected:
    void SetUp() override;

    // Enters the room and waits for its seat and spot lists.
    VideoChatViewController* enterWithLists();
    // The strip of tabs and tiles shows with the navigation bar, which hides itself after entry:
    // waits that out and brings the bar back.
    void showStrip();
    // The open dialog (fails the test when there is none).
    LuvoNoticeView* notice() const;
    // Texts of the labels of the open dialog's content, top to bottom.
    QStringList noticeTexts() const;
    void confirmNotice();
    void cancelNotice();
    QStringList toasts() const;
    // The room's open dialogs in the window.
    int openNotices() const;

    // Seat entries: a holder's bid (0: empty) and the holder's id.
    static QJsonObject seat(int count, int userId = 0, int isMys = 0);
    // A spot: its price, whether it is taken and by whom.
    static QJsonObject spot(int position, int parkPrice, bool taken, int userId = 0);
    static QJsonObject car(int ucId, double leftTime = 86'400'000, const QString& name = QStringLiteral("Coupe"));
    static QJsonArray cars(int count);

    luvo::devserver::SeatService seats;
    VideoChatViewController* room = nullptr;
};
