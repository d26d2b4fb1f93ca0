// What the room shows when its socket closes, by the server's close code ("errCode" of the last
// closing information), and what the alert's buttons then do. Texts are localisation keys, except
// a server's own "desc" for the codes the table does not know.
#pragma once

#include <QString>
#include <QStringList>

struct RoomCloseAlert {
    enum class Kind {
        ErrorAlert,  // the room's error alert with Cancel / Retry (tag -100)
        CloseAlert,  // an alert of its own (tag -101)
        None,        // nothing shown; the room stays without a connection
        LeaveAtOnce, // nothing shown; the room is left
    };
    Kind kind = Kind::None;
    QString title;            // a key; for unknown codes the server's text itself
    bool titleIsText = false; // true when `title` is the server's text, not a key
    QStringList buttons;      // keys, button 0 first
};

enum class RoomCloseAction {
    Leave,          // leave the room
    LogoutAndLeave, // log the user out, then leave
    Login,          // open the login screen; the room stays and reconnects after a login
    Shop,           // the shop (which leaves the room first)
};

RoomCloseAlert roomCloseAlertFor(int errCode, const QString& desc);
// The action of `buttonIndex` in the close alert (tag -101) of `errCode`.
RoomCloseAction roomCloseActionFor(int errCode, int buttonIndex);
