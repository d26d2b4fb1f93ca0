// A room context for feature suites: the real room channel against the devserver's room hub, a
// plain screen whose view holds the slots (stage, feature box, bottom bar) without the room screen,
// its chat pages or a browser, and the room's services recorded as text.
//
//   FakeRoomContext room(100101);
//   openScreen(room.screen());            // the slots in the window, the screen at a stack's root
//   RoomRedPackets feature;
//   feature.attach(room);
//   room.join(); waitFor([&] { return room.isConnected(); });
//   room.push({frame...}); waitFor(...);  // frames from the server, through the channel
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"
#include "Luvo/RoomFeature/RoomContext.h"

#include "platform/uikit/protocol.h"
#include "platform/uikit/view_controller.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace luvo::devserver {
class DevServer;
}

// The room's public chat page as the features write into it: one entry a line, its kind and the
// frame's MsgTag ("sunshine 10010307").
class RecordedChatLines : public RoomChatLines {
public:
    void addSunShineMessage(const QVariantMap& frame) override { add("sunshine", frame); }
    void addSunShineAwardMessage(const QVariantMap& frame) override { add("sunshine award", frame); }
    void addRedPaperResultMessage(const QVariantMap& frame) override { add("red packet result", frame); }
    void addFreshRedPaperMessageIcon(const QVariantMap& frame, const QString&) override { add("red packet", frame); }
    QStringList lines;

private:
    void add(const char* kind, const QVariantMap& frame)
    {
        lines << QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(frame.value(QStringLiteral("MsgTag")).toInt());
    }
};

// A screen over the room of a given kind that records what it is handed.
class FakeChild : public QObject, public ChildViewControllerDelegate {
public:
    explicit FakeChild(ChildScreenKind kind) : kind_(kind) {}
    ChildScreenKind childScreenKind() const override { return kind_; }
    void refreshWithNewArray(const QVariantList& list) override { lists << list; }
    void receiveMessage(const QString& text) override { messages << text; }
    QList<QVariantList> lists;
    QStringList messages;

private:
    ChildScreenKind kind_;
};

class FakeRoomContext : public RoomContext, public LuvoRoomConnectionListener {
public:
    static constexpr int kStageHeight = 240;
    static constexpr int kBottomHeight = 44;

    explicit FakeRoomContext(int roomId);
    ~FakeRoomContext() override;

    // The screen holding the slots; open it in the window before the feature builds its views.
    ViewController* screen() const { return screen_; }
    // A feature box of the suite's own (the room's panel of entries) in place of the plain view.
    void setFeatureBox(QWidget* box) { featureBox_ = box; }
    LuvoRoomConnection& connection() { return *connection_; }
    void join() { connection_->openWSByHttp(); }
    bool isConnected() const override { return socketUp.value_or(connection_->isConnected()); }
    // Has `server` send the frames to the room, then a marker; answers once the marker arrived.
    void push(luvo::devserver::DevServer& server, const QList<QVariantMap>& frames,
              const std::function<void(const std::function<bool()>&)>& waitFor);
    // The frames of `msgTag` this room sent on its latest connection.
    QList<QVariantMap> sentFrames(luvo::devserver::DevServer& server, int msgTag) const;

    // What the feature asked of the room.
    QStringList toasts;
    QStringList notices;    // "<mode> <content>"
    int noticeShowing = -1; // the mode of the dialog that shows
    // The dialog around a feature's view that shows (in the overlay), and its mode; -1 for none.
    QPointer<QWidget> dialog;
    int dialogMode = -1;
    int barToggles = 0;
    // The room's alert asking a question; unset: none shows.
    std::function<AlertView*(const QString& title)> onConfirmAlert;
    QStringList lists; // "list <type>: <rows>" shown over an anchor
    int recharges = 0;
    bool chatWarning = false; // the chat's usage notice shows instead
    bool loading = false;     // the loading view shows
    QList<int> actions;       // the action log's ids
    int loginPrompts = 0;
    int pops = 0;
    QStringList webPages;  // "<title> <url>" opened over the room
    QStringList giftIcons; // the gift pictures asked of the cache
    QString giftIconFile;  // the cache's answer (at once); null: none cached
    // Who and where.
    std::shared_ptr<MeInfo> user; // null: a guest
    int mode = 0;
    bool ownRoom = false;
    bool barShowing = true;
    bool featureBoxSelected = false;
    bool chatTabSelected = false;
    std::optional<bool> socketUp; // as the features see the socket; unset: the connection's own
    bool featureBoxDot = false;
    int featureBoxNewTags = 0; // the feature-box tab's "new" mark shown
    // The user's id as the room keeps it; unset: the current user's.
    std::optional<int> keptUserId;

    RoomChannel& channel() override { return *connection_; }
    RoomState& state() override { return state_; }
    QWidget* slot(Slot slot) const override;
    RoomChatLines* chatLines() const override { return &chatPage; }
    ChildViewControllerDelegate* childScreen() const override { return child_.get(); }
    void setChildScreen(ChildViewControllerDelegate* child) override { child_ = child; }
    bool isBarShowing() const override { return barShowing; }
    bool isFeatureBoxSelected() const override { return featureBoxSelected; }
    bool isChatTabSelected() const override { return chatTabSelected; }
    void setFeatureBoxDot(bool blinking) override { featureBoxDot = blinking; }
    void showFeatureBoxNewTag() override { ++featureBoxNewTags; }
    void toast(const QString& text) override { toasts << text; }
    void showLoading(const QString&) override { loading = true; }
    void hideLoading() override { loading = false; }
    void showNotice(const QString& content, const QString&, const QString&, int noticeMode) override
    {
        notices << QStringLiteral("%1 %2").arg(noticeMode).arg(content);
        noticeShowing = noticeMode;
    }
    void showDialog(QWidget* content, const QString& cancel, const QString& confirm, int noticeMode,
                    const QString& title) override;
    AlertView* confirmAlert(const QString& title) override { return onConfirmAlert ? onConfirmAlert(title) : nullptr; }
    int shownNoticeMode() const override { return noticeShowing; }
    void toggleBar() override { ++barToggles; }
    void showList(QWidget*, const QStringList& rows, qreal, int listType) override
    {
        lists << QStringLiteral("list %1: %2").arg(listType).arg(rows.join(", "));
    }
    void recharge() override { ++recharges; }
    bool showChatWarning() override { return chatWarning; }
    void logAction(int actionId, const QVariant&) override { actions << actionId; }
    bool requireLogin() override;
    bool push(ViewController* screen) override;
    void popToRoom() override;
    void openWebPage(const QString& title, const QString& url) override
    {
        webPages << QStringLiteral("%1 %2").arg(title, url);
    }
    void giftIconPath(const QString& url, std::function<void(const QString& path)> done) override
    {
        giftIcons << url;
        done(giftIconFile);
    }
    int roomId() const override { return roomId_; }
    int roomMode() const override { return mode; }
    bool isOwnRoom() const override { return ownRoom; }
    int myUserId() const override { return keptUserId ? *keptUserId : user ? user->userId : 0; }
    std::shared_ptr<MeInfo> currentUser() const override { return user; }
    // The doors the test installed (FakeEntryPoints and the like).
    LuvoScreenContext screenContext() const override { return LuvoScreenContext::installed(); }

    // LuvoRoomConnectionListener
    void roomConnectionFailed(const QString& key) override { failures << key; }
    void roomConnectionClosed(int errCode, const QString&) override { failures << QString::number(errCode); }
    QStringList failures;
    // The public chat page's lines.
    mutable RecordedChatLines chatPage;

private:
    int roomId_;
    RoomState state_;
    QPointer<ViewController> screen_;
    QPointer<QWidget> stage_;
    QPointer<QWidget> stageLines_;
    QPointer<QWidget> featureBox_;
    QPointer<QWidget> bottomBar_;
    std::unique_ptr<LuvoRoomConnection> connection_;
    WeakDelegate<ChildViewControllerDelegate> child_;
    int markers_ = 0;
};
