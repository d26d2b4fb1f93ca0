// My groups ("我的群组"): the groups the logged-in user belongs to, following the group chat
// service's list. Until the service's login completes it shows the loading view, for 15 s at
// most ("Loading Failed" then). An empty list shows the empty-state words instead of the table.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/clock.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include <memory>

class JyGroupListView;

class LuvoMyGroupViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    static constexpr qint64 kLoadingTimeoutMs = 15'000;

    explicit LuvoMyGroupViewController(QObject* parent = nullptr);
    ~LuvoMyGroupViewController() override;

    JyGroupListView* listView() const { return listView_; }
    View* emptyView() const { return emptyView_; }
    bool timerRunning() const { return timer_ != nullptr; }

    void onRighBarBtnClicked();
    void showLoadingViewWithTimer(const QString& text);
    void hideLoadingViewWithTimer();
    // `byTimer`: the 15 s ran out (the toast shows only then).
    void on15Seonds(bool byTimer);
    void onBackButtonTaped(QObject* sender) override;

    void xmppManagerDidLogin();
    void xmppManagerDidCreateGroup(const std::shared_ptr<LuvoXMPPCreatedGroupMsg>&);
    void xmppManagerDidReceiveApproveJoinGroupMsg(const std::shared_ptr<LuvoXMPPApproveJoinGroupMsg>&);
    void xmppManagerDidReceiveDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroyGroupMsg>&);
    void xmppManagerDidDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroiedGroupMsg>&);
    void xmppManagerDidQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuittedGroupMsg>&);
    void xmppManagerDidReceiveConfigureGroupMsg(const std::shared_ptr<LuvoXMPPConfigureGroupMsg>&);
    void xmppManagerDidReceiveKickedGroupMsg(const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>&);

protected:
    void viewDidLoad() override;

private:
    void setEmptyTexts();
    void refresh();

    JyGroupListView* listView_ = nullptr;
    View* emptyView_ = nullptr;
    Label* labels_[4] = {};
    Button* btnMask_ = nullptr;
    std::unique_ptr<Timer> timer_;
};
