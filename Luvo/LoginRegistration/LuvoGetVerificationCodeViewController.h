// The SMS code screen: takes the six-digit code sent to `phoneNum` for `smsType` (8 registration,
// 2 password recovery, 4 phone binding), offers a new code once a 60-second countdown has run
// out, and completes the action: a registration signs the new user in and opens the
// after-registration profile, a recovery signs the user in and opens the password reset, a
// binding records the number and goes back to the screen the phone-number entry was opened from.
//
// The countdown is measured against the clock, not counted in ticks, so time the application
// spends suspended (or a tick that comes late) still counts. Main thread.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"

#include "platform/clock.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

#include <memory>

class Button;
class HttpRequestBindingPhoneParam;
class HttpRequestLookingForPasswordParam;
class HttpRequestRegisterViaPhoneNumParam;
class HttpRequestSendSMSParam;
class Label;
class MeInfo;

class LuvoGetVerificationCodeViewController : public LuvoBaseViewController,
                                              public TextFieldDelegate,
                                              public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 60;
    // Phone registration.
    static constexpr int kTagRegisterWrongCode = 1310012;
    static constexpr int kTagUserIdActivated = 1310102;
    static constexpr int kTagPhoneRegistered = 1310103;
    static constexpr int kTagHourLimit = 1310105;
    static constexpr int kTagDayLimit = 1310106;
    // Password recovery.
    static constexpr int kTagRecoveryNotBound = 1290002;
    static constexpr int kTagRecoveryWrongCode = 1290009;
    // Phone binding.
    static constexpr int kTagBindWrongCode = 1180009;
    static constexpr int kTagBindAlreadyBound = 1180102;
    static constexpr int kTagBindNumberTaken = 1180103;

    LuvoGetVerificationCodeViewController(qint64 phoneNum, int smsType, QObject* parent = nullptr);
    ~LuvoGetVerificationCodeViewController() override;

    qint64 phoneNum() const { return phoneNum_; }
    int smsType() const { return smsType_; }
    std::shared_ptr<MeInfo> myUserInfo() const { return myUserInfo_; }
    TextField* verificationCodeTextField() const { return verificationCodeTextField_; }
    Button* gettingVerificationCodeButton() const { return gettingVerificationCodeButton_; }
    Button* nextButton() const { return nextButton_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }
    bool timeEnd() const { return timeEnd_; }
    bool isUserIDActivated() const { return isUserIDActivated_; }
    // The running countdown's timer, or nullptr.
    Timer* countdownTimer() const { return timer_.get(); }

    // --- Countdown -------------------------------------------------------------------------------
    void timer();
    void timerFireMethod();
    QString showVerifyCodeButtonTitle(const QString& seconds) const;
    void changeVerificationCodeButtonTitle();
    void timerInvalidate();

    void onGetVerificationCodeButton();
    void onNextButton();
    void requestGetVerificationCode(std::shared_ptr<HttpRequestSendSMSParam> param);
    void requestRegisterViaPhoneNum(std::shared_ptr<HttpRequestRegisterViaPhoneNumParam> param);
    void requestLookingForPassword(std::shared_ptr<HttpRequestLookingForPasswordParam> param);
    void requestBindingPhone(std::shared_ptr<HttpRequestBindingPhoneParam> param);

    void showNoticeViewWithTitleWithContentWithButtonTitle(const QString& title, const QString& content,
                                                           const QString& buttonTitle);
    void hideNoticeView();
    void clickedCancelButton() override { hideNoticeView(); }
    void clickedConfirmButton() override { hideNoticeView(); }

    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;
    bool textFieldShouldReturn(TextField* textField) override;
    void textFieldEditchange(TextField* textField);

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // By TagCode (LuvoRequest::kNoReply without a reply) and the reply object.
    void handleCodeReply(int tagCode);
    void handleRegisterReply(const std::shared_ptr<HttpRequestRegisterViaPhoneNumParam>& param, int tagCode,
                             const QVariantMap& reply);
    void handleRecoveryReply(int tagCode, const QVariantMap& reply);
    void handleBindingReply(int tagCode);
    // A toast, then the get-code button is usable again.
    void toastAndReset(const char* key);

    qint64 phoneNum_ = 0;
    int smsType_ = 0;
    std::shared_ptr<MeInfo> myUserInfo_;
    TextField* verificationCodeTextField_ = nullptr;
    Button* gettingVerificationCodeButton_ = nullptr;
    Label* notReceivedCodeLabel_ = nullptr;
    Button* nextButton_ = nullptr;
    QPointer<LuvoNoticeView> noticeView_;
    std::unique_ptr<Timer> timer_;
    bool timeStart_ = false;
    bool timeEnd_ = false;
    bool isUserIDActivated_ = false;
    qint64 endMoment_ = 0; // ms since 1970, a whole second
};
