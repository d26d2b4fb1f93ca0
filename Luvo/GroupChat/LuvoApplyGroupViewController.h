// The join application ("Apply Join Group"): a reason of at most 20 characters (UTF-16 units, cut
// only once an input method has finished composing and never inside a character), the user's join
// quota, and the apply button. The opener hears the outcome through didApplyGroup:. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/text_input.h"

class LuvoApplyGroupViewControllerDelegate : public Protocol {
public:
    // Yes: the application went to review; no: it was refused.
    virtual void didApplyGroup(bool applied) { notImplemented(); }
};

class LuvoApplyGroupViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    static constexpr int kReasonMax = 20;

    explicit LuvoApplyGroupViewController(QObject* parent = nullptr);
    ~LuvoApplyGroupViewController() override;

    int groupID() const { return groupID_; }
    void setGroupID(int groupID) { groupID_ = groupID; }
    LuvoApplyGroupViewControllerDelegate* delegateApply() const { return delegateApply_.get(); }
    void setDelegateApply(LuvoApplyGroupViewControllerDelegate* delegate) { delegateApply_ = delegate; }

    TextView* reasonView() const { return reason_; }
    Label* counterLabel() const { return counter_; }
    Label* placeholderLabel() const { return placeholder_; }
    Label* explanationLabel() const { return explanation_; }
    Button* applyButton() const { return applyBtn_; }
    Button* clearButton() const { return clearBtn_; }

    void onBtnApplyClicked();
    void onBtnClearClicked();
    void textViewEditChanged();
    void updateControlStatus(int length);

    void xmppManagerDidApplyJoinGroupMsg(const std::shared_ptr<LuvoXMPPAppliedJoinGroupMsg>&);
    void xmppManagerDidNotApplyJoinGroupMsg(const LuvoXMPPErrorMsgPtr& error);

protected:
    void viewDidLoad() override;

private:
    bool mine(int groupID) const { return groupID == 0 || groupID == groupID_; }

    int groupID_ = 0;
    WeakDelegate<LuvoApplyGroupViewControllerDelegate> delegateApply_;
    TextView* reason_ = nullptr;
    Label* placeholder_ = nullptr;
    Label* counter_ = nullptr;
    Label* explanation_ = nullptr;
    Button* applyBtn_ = nullptr;
    Button* clearBtn_ = nullptr;
};
