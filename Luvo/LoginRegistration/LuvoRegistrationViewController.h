// The registration screen. Two tabs: by phone number (asks the server for an SMS code and opens
// the code screen, which registers) and by user name and password (registers with one request).
// A registration signs the new user in and pushes the after-registration profile. Opens on the
// phone tab. Main thread.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"

#include "platform/uikit/text_input.h"

#include <QPointer>

#include <memory>

class Button;
class HttpRequestRegisterParam;
class HttpRequestSendSMSParam;
class ImageView;
class Label;
class MeInfo;
class PWDTextField;

class LuvoRegistrationViewController : public LuvoBaseViewController,
                                       public TextFieldDelegate,
                                       public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    // Reply codes of the registration.
    static constexpr int kTagNameInUse = 1020103;
    static constexpr int kTagRegistrationFull = 1020105;
    static constexpr int kTagRegistrationLimited = 1020108;
    // Where the agreement line sits under each tab.
    static constexpr qreal kLicenseYPhone = 170;
    static constexpr qreal kLicenseYUsername = 223;

    explicit LuvoRegistrationViewController(QObject* parent = nullptr);

    std::shared_ptr<MeInfo> myUserInfo() const { return myUserInfo_; }
    TextField* nicknameLabel() const { return nicknameLabel_; }
    PWDTextField* pswordLabel() const { return pswordLabel_; }
    TextField* phoneNumTextField() const { return phoneNumTextField_; }
    Button* submitButton() const { return submitButton_; }
    Button* nextButton() const { return nextButton_; }
    Button* phoneNumRegisterButton() const { return phoneNumRegisterButton_; }
    Button* usernameRegisterButton() const { return usernameRegisterButton_; }
    QWidget* phoneNumRegisterView() const { return phoneNumRegisterView_; }
    QWidget* usernameRegisterView() const { return usernameRegisterView_; }
    QWidget* licenseView() const { return licenseView_; }
    ImageView* selImageView() const { return selImageView_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }

    void onPhoneNumRegisterButton(Button* sender);
    void onUsernameRegisterButton(Button* sender);
    void moveSelectedImageToButton(Button* button);
    void onNextButton();
    void onSubmitButton();
    void onLicenseLinkButton();
    void requestGetVerificationCode(std::shared_ptr<HttpRequestSendSMSParam> param);
    void registration(std::shared_ptr<HttpRequestRegisterParam> param);
    void showNoticeViewWithTitleWithContentWithButtonTitle(const QString& title, const QString& content,
                                                           const QString& buttonTitle);
    void hideNoticeView();

    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;
    bool textFieldShouldReturn(TextField* textField) override;
    void textFieldEditchange(TextField* textField);
    void clickedCancelButton() override { hideNoticeView(); }
    void clickedConfirmButton() override { hideNoticeView(); }

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectTab(bool phone, Button* sender);
    void endEditing();
    // By TagCode (LuvoRequest::kNoReply without a reply) and the reply object.
    void handleCodeReply(const std::shared_ptr<HttpRequestSendSMSParam>& param, int tagCode);
    void handleRegistrationReply(const std::shared_ptr<HttpRequestRegisterParam>& param, int tagCode,
                                 const QVariantMap& reply);

    std::shared_ptr<MeInfo> myUserInfo_;
    TextField* nicknameLabel_ = nullptr;
    PWDTextField* pswordLabel_ = nullptr;
    Button* submitButton_ = nullptr;
    QPointer<Button> phoneNumRegisterButton_;
    QPointer<Button> usernameRegisterButton_;
    QPointer<QWidget> phoneNumRegisterView_;
    QPointer<QWidget> usernameRegisterView_;
    QPointer<TextField> phoneNumTextField_;
    QPointer<Button> nextButton_;
    ImageView* selImageView_ = nullptr;
    Button* licenseLinkButton_ = nullptr;
    Label* agreeRegisterLabel_ = nullptr;
    QWidget* licenseView_ = nullptr;
    QWidget* lineView_ = nullptr;
    QPointer<LuvoNoticeView> noticeView_;
};
