// Adding a group ("添加群组"): a search by group number or owner's user id, batches of recommended
// groups, and the entry to the creation form, enabled or explaining why creating is not possible.
// A delegate of the group chat service for its whole life, so answers reach it under other screens.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"

class JyGroupListView;

class LuvoAddGroupViewController : public LuvoBaseViewController,
                                   public LuvoNoticeViewDelegate,
                                   public TextFieldDelegate {
    Q_OBJECT
public:
    static constexpr int kSearchMax = 12;
    static constexpr int kNoticeNoMatch = 1001;
    static constexpr int kNoticeBindPhone = 1002;
    static constexpr int kNoticeQuota = 1003;
    static constexpr qreal kListRowsShown = 4;
    static constexpr qreal kGap = 12;

    explicit LuvoAddGroupViewController(QObject* parent = nullptr);
    ~LuvoAddGroupViewController() override;

    TextField* searchField() const { return searchField_; }
    Button* searchButton() const { return searchBtn_; }
    Button* createButton() const { return createBtn_; }
    bool createEnabled() const { return createEnabled_; }
    Label* recommendLabel() const { return recommendLabel_; }
    JyGroupListView* recommendList() const { return list_; }
    Button* refreshButton() const { return refreshBtn_; }
    LuvoNoticeView* notice() const { return notice_.get(); }

    void onTextFieldChanged();
    void onBtnSearch();
    void search(const QString& text);
    void onRefreshRecommand();
    void layoutCreateBtn();
    void onBtnCreateGroup();
    void onBtnDisabledCreateGroupClicked();

    bool textFieldShouldReturn(TextField*) override;
    bool noticeViewClickedCancelBtn(LuvoNoticeView* notice, Button*) override;
    bool noticeViewClickedConfirmBtn(LuvoNoticeView* notice, Button*) override;

    void xmppManagerDidReceiveSearchGroupMsg(const std::shared_ptr<LuvoXMPPSearchGroupMsg>& msg);
    void xmppManagerDidNotReceiveSearchGroupMsg(const LuvoXMPPErrorMsgPtr& error);
    void xmppManagerDidRecommendGroupMsg(const std::shared_ptr<LuvoXMPPRecommendGroupListMsg>& msg);
    void xmppManagerDidNotRecommendGroupMsg(const LuvoXMPPErrorMsgPtr& error);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void showPlainNotice(int tag, const QString& text, const QString& cancel, const QString& confirm);
    void closeNotice();

    TextField* searchField_ = nullptr;
    Button* searchBtn_ = nullptr;
    Button* createBtn_ = nullptr;
    bool createEnabled_ = false;
    Label* createLabel_ = nullptr;
    Label* recommendLabel_ = nullptr;
    JyGroupListView* list_ = nullptr;
    Button* refreshBtn_ = nullptr;
    Retained<LuvoNoticeView> notice_;
    ImageView* createIcon_ = nullptr;
};
