// The group creation form ("创建群组"): a name of 3 to 10 characters, an introduction of at most 40
// (UTF-16 units, cut only once an input method has finished composing and never inside a
// character), an optional portrait uploaded before the request. A created group replaces the form
// with its profile; a refusal shows its reason and keeps the texts. Main thread only.
#pragma once

#include "Luvo/Common/LuvoActionSheet.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"

class LuvoGroupPortrait;

class LuvoGroupCreateViewController : public LuvoBaseViewController,
                                      public LuvoActionSheetDelegate,
                                      public TextFieldDelegate,
                                      public TextViewDelegate {
    Q_OBJECT
public:
    static constexpr int kNameTag = 1;
    static constexpr int kDescTag = 2;
    static constexpr int kNameMax = 10;
    static constexpr int kNameMin = 3;
    static constexpr int kDescMax = 40;
    static const QColor kEnabledColor;
    static const QColor kDisabledColor;

    explicit LuvoGroupCreateViewController(QObject* parent = nullptr);
    ~LuvoGroupCreateViewController() override;

    TextField* nameField() const { return name_; }
    TextView* descView() const { return desc_; }
    Label* descPlaceholder() const { return descPlaceholder_; }
    Label* counterLabel() const { return counter_; }
    Label* quotaLabel() const { return quota_; }
    ImageView* headImageView() const { return head_; }
    const ImagePtr& chosenHeadImage() const { return chosen_; }
    Button* createButton() const { return createBtn_; }
    View* contentView() const { return content_; }
    LuvoGroupPortrait* portrait() const { return portrait_; }

    void createGroup();
    void onBgButton();
    void resignResponder();
    void textEditChanged(QObject* field);
    void shouldCreatBtnEnable();

    void actionSheetClickedButtonAtIndex(LuvoActionSheet* sheet, int buttonIndex) override;
    bool textFieldShouldReturn(TextField*) override;
    void textViewDidBeginEditing(TextView*) override;
    void textViewDidEndEditing(TextView*) override;
    bool textViewShouldChangeTextInRangeReplacementText(TextView*, TextRange, const QString& text) override;

    void xmppManagerDidCreateGroup(const std::shared_ptr<LuvoXMPPCreatedGroupMsg>& msg);
    void xmppManagerDidNotCreateGroup(const LuvoXMPPErrorMsgPtr& error);

protected:
    void viewDidLoad() override;

private:
    void buildHeadRow();
    void buildQuota();
    void buildNameField();
    void buildDescBox();
    void buildCreateButton();
    void slideContent(qreal y);
    void sendCreate(const QString& name, const QString& desc, const QString& portrait);
    void updateCounter();

    View* content_ = nullptr;
    ImageView* head_ = nullptr;
    Label* quota_ = nullptr;
    TextField* name_ = nullptr;
    TextView* desc_ = nullptr;
    Label* descPlaceholder_ = nullptr;
    Label* counter_ = nullptr;
    Button* createBtn_ = nullptr;
    ImagePtr chosen_;
    LuvoGroupPortrait* portrait_ = nullptr;
    bool creating_ = false;
};
