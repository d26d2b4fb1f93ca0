// What a room gives each of its features: the channel (the one guarded send and the dispatcher whose
// registrations name an owner), the room state with its change marks, the places a feature puts its
// views, the room's services (toast, loading view, notice dialog, login prompt, pushing a screen or a
// web page, the gift pictures' cache),
// and who and where: the room's id and mode, whether it is the user's own room, the current user;
// and the room's events (RoomEvents), which carry news from one feature to another and to the room.
// The room implements it once; tests give a fake. Main thread only.
#pragma once

#include "Luvo/Common/LuvoScreenContext.h"
#include "Luvo/RoomChannel/LuvoRoomConnection.h"
#include "Luvo/RoomChannel/RoomFrameDispatcher.h"
#include "Luvo/RoomFeature/RoomChatLines.h"
#include "Luvo/RoomFeature/RoomEvents.h"
#include "Luvo/RoomFeature/RoomState.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class AlertView;
class ChildViewControllerDelegate;
class MeInfo;
class QWidget;
class ViewController;

class RoomContext {
public:
    // Where a feature's views go: the stage (video and what floats over it), the lines that run
    // across the stage (over the video, but under the stage's controls, the seats strip and every
    // pop-up; they take no taps), the feature box page, the bottom panel, and the whole room
    // (pop-ups over everything).
    enum class Slot { Stage, StageLines, FeatureBox, BottomBar, Overlay };

    virtual ~RoomContext() = default;

    virtual RoomChannel& channel() = 0;
    // The room's socket is up (a room reset for a retry has nobody to tell).
    virtual bool isConnected() const = 0;
    bool sendMsg(const QString& text) { return channel().sendMsg(text); }
    RoomFrameDispatcher& frames() { return channel().dispatcher(); }
    virtual RoomState& state() = 0;
    // What features post to one another and to the room.
    RoomEvents& events() { return events_; }

    // Null until the room has built the place.
    virtual QWidget* slot(Slot slot) const = 0;
    // The public chat page's lines; null until the page is built.
    virtual RoomChatLines* chatLines() const = 0;
    // The one screen over the room that the room's lists and texts go to (chat history, song list,
    // fans ranking), held weakly; null for none.
    virtual ChildViewControllerDelegate* childScreen() const = 0;
    virtual void setChildScreen(ChildViewControllerDelegate* child) = 0;
    // The room's bar (and what shows with it) is up.
    virtual bool isBarShowing() const = 0;
    // The feature-box tab: whether it is the one showing, and its blinking dot, which a feature
    // starts to call the user there (selecting the tab stops it).
    virtual bool isFeatureBoxSelected() const = 0;
    // The public or the private chat tab is the one showing.
    virtual bool isChatTabSelected() const = 0;
    virtual void setFeatureBoxDot(bool blinking) = 0;
    // The feature-box tab's "new" mark, which a feature shows when an entry of its is new.
    virtual void showFeatureBoxNewTag() = 0;

    virtual void toast(const QString& text) = 0;
    virtual void showLoading(const QString& text) = 0;
    virtual void hideLoading() = 0;
    // The room's one dialog; its buttons come back to the room by `noticeMode`.
    virtual void showNotice(const QString& content, const QString& cancel, const QString& confirm, int noticeMode) = 0;
    // The same dialog around a view of the feature's (the dialog owns it), replacing one that shows;
    // its confirm comes back to the feature that showed it (RoomFeature::noticeConfirmed).
    virtual void showDialog(QWidget* content, const QString& cancel, const QString& confirm, int noticeMode,
                            const QString& title = {}) = 0;
    // The room's alert asking `title` (Cancel, OK); its answer goes to the room's alert delegate,
    // which hands a feature's back to it. Null when none showed.
    virtual AlertView* confirmAlert(const QString& title) = 0;
    // The mode of the dialog that shows, -1 for none.
    virtual int shownNoticeMode() const = 0;
    // As a tap on the stage: the bar shows or hides.
    virtual void toggleBar() = 0;
    // A list of `rows` by `anchor`, `width` wide, over everything; the chosen row comes back as the
    // events' listRowChosen with `listType`.
    virtual void showList(QWidget* anchor, const QStringList& rows, qreal width, int listType) = 0;
    // The recharge screen.
    virtual void recharge() = 0;
    // The chat's one-time usage notice: the first chat of a visit shows it instead; true while it does.
    virtual bool showChatWarning() = 0;
    // An action for the action log, under the room's page.
    virtual void logAction(int actionId, const QVariant& remark) = 0;
    // True for a signed-in user; otherwise the user is asked to log in and the answer is false.
    virtual bool requireLogin() = 0;
    // Pushes `screen` over the room (the navigation stack owns it); false when there is no stack.
    virtual bool push(ViewController* screen) = 0;
    // Pops what was pushed over the room.
    virtual void popToRoom() = 0;
    // Pushes the in-app web page of `url`, titled `title`, over the room: a feature opens a page
    // through the room and links no browser of its own.
    virtual void openWebPage(const QString& title, const QString& url) = 0;
    // The gift pictures' cache: the local file of the picture at `url`, on the main thread (a file
    // already there at once, else once downloaded); null when there is none (at once for no `url`).
    virtual void giftIconPath(const QString& url, std::function<void(const QString& path)> done) = 0;

    virtual int roomId() const = 0;
    virtual int roomMode() const = 0;
    virtual bool isOwnRoom() const = 0;
    // The signed-in user's id as the room keeps it (taken as the user enters and logs in); 0 for a guest.
    virtual int myUserId() const = 0;
    // The signed-in user, or null for a guest. Read when needed, never kept.
    virtual std::shared_ptr<MeInfo> currentUser() const = 0;
    // The room screen's context (Luvo/Common/LuvoScreenContext.h): the doors a feature opens what
    // lies outside the room by (a user's card, the login, the become-a-host application, contests).
    virtual LuvoScreenContext screenContext() const = 0;

private:
    RoomEvents events_;
};
