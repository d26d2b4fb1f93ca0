// The phone-number entry of password recovery (smsType 2, with a row that calls the customer-service
// hotline) and of phone binding (smsType 4): asks the server to send an SMS code to the number and,
// when it does, opens the code screen. Set smsType before the screen is shown. Main thread.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"

#include "platform/uikit/table_view.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

#include <memory>

class Button;
class HttpRequestSendSMSParam;
class Label;

class LuvoEnterPhoneNumViewController : public LuvoBaseViewController,
                                        public TextFieldDelegate,
                                        public LuvoNoticeViewDelegate,
                                        public TableViewDataSource,
                                        public TableViewDelegate {
    Q_OBJECT
public:
    // The setting that holds the customer-service hotline's number.
    static constexpr const char* kHotlineSetting = "service_hotline";

    explicit LuvoEnterPhoneNumViewController(QObject* parent = nullptr);

    int smsType() const { return smsType_; }
    void setSmsType(int smsType) { smsType_ = smsType; }
    TextField* phoneNumTextField() const { return phoneNumTextField_; }
    Button* nextButton() const { return nextButton_; }
    Label* describeLabel() const { return describeLabel_; }
    TableView* hotlineTableView() const { return hotlineTableView_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }
    // The configured hotline number.
    static QString hotlineNumber();

    void onNextButton();
    void requestGetVerificationCode(std::shared_ptr<HttpRequestSendSMSParam> param);
    void showNoticeViewWithTitleWithContentWithButtonTitle(const QString& title, const QString& content,
                                                           const QString& buttonTitle);
    void hideNoticeView();
    void clickedCancelButton() override { hideNoticeView(); }
    void clickedConfirmButton() override { hideNoticeView(); }

    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;
    bool textFieldShouldReturn(TextField* textField) override;
    void textFieldEditchange(TextField* textField);

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleCodeReply(const std::shared_ptr<HttpRequestSendSMSParam>& param, int tagCode);

    int smsType_ = 0;
    TextField* phoneNumTextField_ = nullptr;
    Button* nextButton_ = nullptr;
    Label* describeLabel_ = nullptr;
    TableView* hotlineTableView_ = nullptr;
    QPointer<LuvoNoticeView> noticeView_;
};
