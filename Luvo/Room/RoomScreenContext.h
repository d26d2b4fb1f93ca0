// The part of the features' context (RoomContext) that both room screens give alike, from the
// rooms' shared base: the channel, the room state, the notice dialog and alerts, the loading view,
// the login prompt, pushing a screen, the action log, the gift pictures' cache, the one child
// screen and who and where. Each screen derives its context from it and adds what is its own:
// the slots, the bar, the tabs, the toast and the lists. Every call reaches the room, which
// outlives its features' attachment. Main thread only.
#pragma once

#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"
#include "Luvo/RoomFeature/RoomContext.h"

#include "platform/uikit/protocol.h"

class LuvoBaseVideoViewController;

class RoomScreenContext : public RoomContext {
public:
    explicit RoomScreenContext(LuvoBaseVideoViewController* room) : room_(room) {}

    RoomChannel& channel() override;
    RoomState& state() override;
    bool isConnected() const override;
    ChildViewControllerDelegate* childScreen() const override { return child_.get(); }
    void setChildScreen(ChildViewControllerDelegate* child) override { child_ = child; }
    void showLoading(const QString& text) override;
    void hideLoading() override;
    void showNotice(const QString& content, const QString& cancel, const QString& confirm, int noticeMode) override;
    void showDialog(QWidget* content, const QString& cancel, const QString& confirm, int noticeMode,
                    const QString& title) override;
    int shownNoticeMode() const override;
    AlertView* confirmAlert(const QString& title) override;
    void logAction(int actionId, const QVariant& remark) override;
    bool requireLogin() override;
    bool push(ViewController* screen) override;
    void popToRoom() override;
    void openWebPage(const QString& title, const QString& url) override;
    void giftIconPath(const QString& url, std::function<void(const QString& path)> done) override;
    int roomId() const override;
    int roomMode() const override;
    bool isOwnRoom() const override;
    int myUserId() const override;
    std::shared_ptr<MeInfo> currentUser() const override;
    LuvoScreenContext screenContext() const override;

private:
    LuvoBaseVideoViewController* room_;
    WeakDelegate<ChildViewControllerDelegate> child_;
};
