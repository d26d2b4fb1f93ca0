/*
 * Maps a close code to what the room shows, and a pressed button of that alert to what the room
 * then does. The two functions share no state and are tied only by the code and the button
 * positions: the button lists built in the first decide what index 0 and 1 mean in the second. A
 * change to a button list therefore needs a matching change in the action function.
 */
#include "Luvo/RoomChannel/RoomCloseCodes.h"

#include "platform/text_key.h"

namespace {

const QString kOk = textKey(QStringLiteral("确定"));
const QString kCancel = textKey(QStringLiteral("Cancel"));
const QString kLoginOrRegister = textKey(QStringLiteral("登录／注册"));
const QString kBuy = textKey(QStringLiteral("Buy"));

RoomCloseAlert closeAlert(const char* title, QStringList buttons)
{
    return {RoomCloseAlert::Kind::CloseAlert, QString::fromUtf8(textKey(title)), false, std::move(buttons)};
}

} // namespace

RoomCloseAlert roomCloseAlertFor(int errCode, const QString& desc)
{
    switch (errCode) {
    // Code 0 is also what the connection reports without closing information. The button list
    // stays empty because an ErrorAlert brings its own Cancel and Retry.
    case 0:
        return {RoomCloseAlert::Kind::ErrorAlert, textKey(QStringLiteral("Server connection exception")), false, {}};
    case 1: return closeAlert("Server connection exception, please try again later", {kOk});
    case 2: return {RoomCloseAlert::Kind::None, {}, false, {}};
    case 3: return closeAlert("Kicked out of the room by the system, please contact", {kOk});
    case 4: return closeAlert("Full, you need to log in or register to enter", {kCancel, kLoginOrRegister});
    case 5: return closeAlert("Full, you need to buy VIP to enter", {kCancel, kBuy});
    case 6: return closeAlert("Full, you out,need to log in or register to enter", {kCancel, kLoginOrRegister});
    case 7: return closeAlert("Full, you out,need to buy VIP to enter", {kCancel, kBuy});
    case 8: return closeAlert("Into room in other places, disconnected", {kOk});
    case 9: return closeAlert("No authority enter", {kOk});
    case 10: return closeAlert("Enter in other place", {kOk});
    case 11: return closeAlert("No room", {kOk});
    case 12: return closeAlert("Enter in other place, exit", {kOk});
    case 13:
        return {RoomCloseAlert::Kind::ErrorAlert,
                textKey(QStringLiteral("Free long time,Server is disconnected")),
                false,
                {}};
    case 14: return closeAlert("forbidden live show", {kOk});
    case 15: return closeAlert("You are forbidden live show", {kOk});
    case 16: return closeAlert("forbidden usage", {kOk});
    case 17: return closeAlert("You are forbidden usage", {kOk});
    case 19: return closeAlert("Gusest cannot enter paid room,please login", {kCancel, kLoginOrRegister});
    case 20: return closeAlert("Only Officials are allowed", {kOk});
    // Reached by codes without a case, 18 among them. A server text becomes the title and is
    // marked as text, so it isn't looked up as a key; without one the room is left silently.
    default:
        if (!desc.isEmpty())
            return {RoomCloseAlert::Kind::CloseAlert, desc, true, {kOk}};
        return {RoomCloseAlert::Kind::LeaveAtOnce, {}, false, {}};
    }
}

RoomCloseAction roomCloseActionFor(int errCode, int buttonIndex)
{
    // Index 1 exists only for the codes listed with two buttons. Code 19 with index 1 gives Login,
    // while its index 0 (Cancel) falls through to Leave.
    if (buttonIndex == 1) {
        if (errCode == 4 || errCode == 6 || errCode == 19)
            return RoomCloseAction::Login;
        if (errCode == 5 || errCode == 7)
            return RoomCloseAction::Shop;
    }
    if (buttonIndex == 0 && errCode == 17)
        return RoomCloseAction::LogoutAndLeave;
    return RoomCloseAction::Leave;
}
