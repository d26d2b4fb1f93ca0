#include "Luvo/LoginRegistration/LuvoGetVerificationCodeViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LoginRegistration/LoginWidgets.h"
#include "Luvo/LoginRegistration/LuvoEnterPhoneNumViewController.h"
#include "Luvo/LoginRegistration/LuvoResetPasswordViewController.h"
#include "Luvo/LoginRegistration/LuvoSmsCodes.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/PWDTextField.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/diagnostics.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"

namespace {

constexpr QRectF kVerificationCodeTextFieldFrame(10, 20, 300, 44);
constexpr QRectF kNotReceivedCodeLabelFrame(10, 76, 140, 34);
constexpr QRectF kGettingVerificationCodeButtonFrame(150, 76, 160, 34);
constexpr QRectF kNextButtonFrame(10, 126, 300, 42);

} // namespace

using namespace LuvoSmsCodes;

LuvoGetVerificationCodeViewController::LuvoGetVerificationCodeViewController(qint64 phoneNum, int smsType,
                                                                             QObject* parent)
    : LuvoBaseViewController(parent), phoneNum_(phoneNum), smsType_(smsType), myUserInfo_(std::make_shared<MeInfo>())
{
    setTitle(localizedString(QStringLiteral("Enter verification code")));
}

LuvoGetVerificationCodeViewController::~LuvoGetVerificationCodeViewController() = default;

void LuvoGetVerificationCodeViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setFormBackground(view());
    view()->installEventFilter(this);

    verificationCodeTextField_ = new TextField;
    verificationCodeTextField_->setObjectName(QStringLiteral("verificationCodeTextField"));
    verificationCodeTextField_->setPlaceholder(localizedString(QStringLiteral("Please enter verification code")));
    verificationCodeTextField_->setBorderStyle(TextField::BorderStyle::RoundedRect);
    verificationCodeTextField_->setDelegate(this);
    verificationCodeTextField_->addTarget(
        this, [this](TextField* f) { textFieldEditchange(f); }, TextFieldEvent::EditingChanged);
    setViewFrame(verificationCodeTextField_, kVerificationCodeTextFieldFrame);
    addSubview(view(), verificationCodeTextField_);

    notReceivedCodeLabel_ = new Label;
    notReceivedCodeLabel_->setText(localizedString(QStringLiteral("Not received verification code")));
    notReceivedCodeLabel_->setTextColor(LuvoPalette::kNoteText);
    setViewFrame(notReceivedCodeLabel_, kNotReceivedCodeLabelFrame);
    addSubview(view(), notReceivedCodeLabel_);
    gettingVerificationCodeButton_ = new Button;
    gettingVerificationCodeButton_->setObjectName(QStringLiteral("gettingVerificationCodeButton"));
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        gettingVerificationCodeButton_, QStringLiteral("enrol-bg-1"), {});
    setViewFrame(gettingVerificationCodeButton_, kGettingVerificationCodeButtonFrame);
    gettingVerificationCodeButton_->addTarget(this, [this](Button*) { onGetVerificationCodeButton(); });
    addSubview(view(), gettingVerificationCodeButton_);

    nextButton_ = new Button;
    nextButton_->setObjectName(QStringLiteral("nextButton"));
    const bool finalStep = smsType_ != kSmsTypeFindPassword;
    nextButton_->setTitleForState(localizedString(finalStep ? QStringLiteral("Complete") : QStringLiteral("Next")));
    nextButton_->setTitleColorForState(Qt::white);
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        nextButton_, QStringLiteral("Login-&-Register_btn1_normal"), QStringLiteral("Login-&-Register_btn1_pressed"));
    nextButton_->setEnabled(false);
    nextButton_->addTarget(this, [this](Button*) { onNextButton(); });
    setViewFrame(nextButton_, kNextButtonFrame);
    addSubview(view(), nextButton_);

    verificationCodeTextField_->becomeFirstResponder();
    timer();
}

void LuvoGetVerificationCodeViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    timerInvalidate();
}

bool LuvoGetVerificationCodeViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::MouseButtonRelease && verificationCodeTextField_)
        verificationCodeTextField_->resignFirstResponder();
    return LuvoBaseViewController::eventFilter(watched, event);
}

// --- Countdown -----------------------------------------------------------------------------------

void LuvoGetVerificationCodeViewController::timer()
{
    gettingVerificationCodeButton_->setTitleColorForState(Qt::lightGray);
    gettingVerificationCodeButton_->setTitleForState(showVerifyCodeButtonTitle(QString::number(kCountdownSeconds)));
    timer_ = std::make_unique<Timer>(1000, true, this, [this] { timerFireMethod(); });
    timeStart_ = true;
    timeEnd_ = false;
}

void LuvoGetVerificationCodeViewController::timerFireMethod()
{
    const qint64 now = Clock::now();
    if (timeStart_) {
        endMoment_ = (now + kCountdownSeconds * 1000) / 1000 * 1000;
        timeStart_ = false;
    }
    const qint64 remaining = (endMoment_ - now) / 1000;
    if (remaining > 0) {
        const QString seconds = remaining <= 9 ? QStringLiteral("0%1").arg(remaining) : QString::number(remaining);
        gettingVerificationCodeButton_->setTitleForState(showVerifyCodeButtonTitle(seconds));
    } else {
        changeVerificationCodeButtonTitle();
    }
}

QString LuvoGetVerificationCodeViewController::showVerifyCodeButtonTitle(const QString& seconds) const
{
    return seconds + localizedString(QStringLiteral("Regain verification code"));
}

void LuvoGetVerificationCodeViewController::changeVerificationCodeButtonTitle()
{
    gettingVerificationCodeButton_->setTitleForState(localizedString(QStringLiteral("Get verification code")));
    gettingVerificationCodeButton_->setTitleColorForState(Qt::black);
    timerInvalidate();
    timeEnd_ = true;
}

void LuvoGetVerificationCodeViewController::timerInvalidate()
{
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

// --- Code input ----------------------------------------------------------------------------------

bool LuvoGetVerificationCodeViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    TextField* textField, TextRange range, const QString& string)
{
    return shouldChangeDigits(textField, range, string, kCodeLength, nextButton_);
}

void LuvoGetVerificationCodeViewController::textFieldEditchange(TextField* textField)
{
    if (textField->text().isEmpty())
        nextButton_->setEnabled(false);
}

bool LuvoGetVerificationCodeViewController::textFieldShouldReturn(TextField* textField)
{
    textField->resignFirstResponder();
    onNextButton();
    return true;
}

// --- A new code ----------------------------------------------------------------------------------

void LuvoGetVerificationCodeViewController::onGetVerificationCodeButton()
{
    verificationCodeTextField_->resignFirstResponder();
    if (!timeEnd_ || !LuvoTools::checkNetworkConnection())
        return;
    if (isUserIDActivated_) {
        showToastView(localizedString(QStringLiteral("User ID has been activated")));
        return;
    }
    showLoadingView(localizedString(QStringLiteral("Submitting,waiting")));
    auto param = std::make_shared<HttpRequestSendSMSParam>();
    param->phoneNum = phoneNum_;
    param->smsType = smsType_;
    requestGetVerificationCode(param);
    timer();
}

void LuvoGetVerificationCodeViewController::requestGetVerificationCode(std::shared_ptr<HttpRequestSendSMSParam> param)
{
    LuvoRequest::sendForCode(this, std::move(param),
                             [this](int tagCode, const QVariantMap&) { handleCodeReply(tagCode); });
}

void LuvoGetVerificationCodeViewController::handleCodeReply(int tagCode)
{
    hideLoadingView();
    switch (codeReplyOf(tagCode)) {
    case CodeReply::Sent: break;
    case CodeReply::Failed: showToastView(localizedString(QStringLiteral("Submit Failed"))); break;
    case CodeReply::LimitReached: {
        const auto [title, text] = limitNoticeKeys(smsType_);
        showNoticeViewWithTitleWithContentWithButtonTitle(localizedString(title), localizedString(text),
                                                          localizedString(QStringLiteral("I Got It")));
        changeVerificationCodeButtonTitle();
        break;
    }
    case CodeReply::NotRegistered: toastAndReset("The phone number has not been registered"); break;
    case CodeReply::Registered: toastAndReset("The phone number has been registered"); break;
    }
}

void LuvoGetVerificationCodeViewController::toastAndReset(const char* key)
{
    showToastView(localizedString(QLatin1String(key)));
    changeVerificationCodeButtonTitle();
}

// --- Completing ----------------------------------------------------------------------------------

void LuvoGetVerificationCodeViewController::onNextButton()
{
    verificationCodeTextField_->resignFirstResponder();
    if (!nextButton_->isEnabled() || !LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("Submitting,waiting")));
    const QString code = verificationCodeTextField_->text();
    switch (smsType_) {
    case kSmsTypeRegister: {
        auto param = std::make_shared<HttpRequestRegisterViaPhoneNumParam>();
        param->phoneNum = phoneNum_;
        param->verifyCode = code;
        param->userId = int(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("GuestUserId")));
        requestRegisterViaPhoneNum(param);
        break;
    }
    case kSmsTypeFindPassword: {
        auto param = std::make_shared<HttpRequestLookingForPasswordParam>();
        param->phoneNum = phoneNum_;
        param->verifyCode = code;
        requestLookingForPassword(param);
        break;
    }
    case kSmsTypeBindPhone: {
        auto param = std::make_shared<HttpRequestBindingPhoneParam>();
        param->phoneNum = phoneNum_;
        param->verifyCode = code;
        requestBindingPhone(param);
        break;
    }
    default: hideLoadingView(); break;
    }
}

void LuvoGetVerificationCodeViewController::requestRegisterViaPhoneNum(
    std::shared_ptr<HttpRequestRegisterViaPhoneNumParam> param)
{
    LuvoRequest::sendForCode(this, param, [this, param](int tagCode, const QVariantMap& reply) {
        handleRegisterReply(param, tagCode, reply);
    });
}

void LuvoGetVerificationCodeViewController::requestLookingForPassword(
    std::shared_ptr<HttpRequestLookingForPasswordParam> param)
{
    LuvoRequest::sendForCode(this, std::move(param),
                             [this](int tagCode, const QVariantMap& reply) { handleRecoveryReply(tagCode, reply); });
}

void LuvoGetVerificationCodeViewController::requestBindingPhone(std::shared_ptr<HttpRequestBindingPhoneParam> param)
{
    LuvoRequest::sendForCode(this, std::move(param),
                             [this](int tagCode, const QVariantMap&) { handleBindingReply(tagCode); });
}

void LuvoGetVerificationCodeViewController::handleRegisterReply(
    const std::shared_ptr<HttpRequestRegisterViaPhoneNumParam>& param, int tagCode, const QVariantMap& reply)
{
    hideLoadingView();
    switch (tagCode) {
    case 0: {
        // The clear password only builds the stored credential; it is not kept or shown.
        const QString loginName = QString::number(param->phoneNum);
        const QVariantMap pair = HttpRequestEncoder::decodeUDPD(reply.value(QStringLiteral("udpd")).toString());
        const QString credential =
            HttpRequestEncoder::encodeUserNameAndPassword(loginName, pair.value(QStringLiteral("password")).toString());
        if (pair.isEmpty() || credential.isNull()) {
            // Without a readable credential the next start could not log the user in.
            showToastView(localizedString(QStringLiteral("Submit Failed")));
            return;
        }
        showToastView(localizedString(QStringLiteral("RegisterSuccess")));
        signInAfterRegistration(this, myUserInfo_, reply, loginName, credential);
        break;
    }
    case kTagRegisterWrongCode: toastAndReset("Verify code failed"); break;
    case kTagUserIdActivated:
        isUserIDActivated_ = true;
        toastAndReset("User ID has been activated");
        break;
    case kTagPhoneRegistered: toastAndReset("The phone number has been registered"); break;
    case kTagHourLimit: toastAndReset("Limit of registered in one hour"); break;
    case kTagDayLimit: toastAndReset("Limit of registered in a day"); break;
    default: showToastView(localizedString(QStringLiteral("Submit Failed"))); break;
    }
}

void LuvoGetVerificationCodeViewController::handleRecoveryReply(int tagCode, const QVariantMap& reply)
{
    hideLoadingView();
    switch (tagCode) {
    case 0: {
        const QVariantMap pair = HttpRequestEncoder::decodeUDPD(reply.value(QStringLiteral("udpd")).toString());
        const QString accountName = pair.value(QStringLiteral("userId")).toString();
        const QString credential = HttpRequestEncoder::encodeUserNameAndPassword(
            accountName, pair.value(QStringLiteral("password")).toString());
        if (pair.isEmpty() || credential.isNull()) {
            showToastView(localizedString(QStringLiteral("Submit Failed")));
            return;
        }
        setJSONObjectValue(reply.value(QStringLiteral("loginResult")).toMap(), *myUserInfo_);
        LuvoAccountEntryPoints* app = context().account;
        if (app)
            app->setUserDetailInfo(myUserInfo_);
        // The account name goes with the credential, so the name and the pair stay one account.
        LuvoStoredLogin::store(LuvoStoredLogin::kLoginTypeAccount, credential, accountName);
        showViewControllerAnimated(new LuvoResetPasswordViewController, true);
        FirstRechargeManager::sharedInstance()->checkFirstRecharge();
        afterLoginCalls(context());
        break;
    }
    case kTagRecoveryNotBound: toastAndReset("The user has not been binding iPhone"); break;
    case kTagRecoveryWrongCode: toastAndReset("Verify code failed"); break;
    default: showToastView(localizedString(QStringLiteral("Submit Failed"))); break;
    }
}

void LuvoGetVerificationCodeViewController::handleBindingReply(int tagCode)
{
    hideLoadingView();
    switch (tagCode) {
    case 0: {
        LuvoAccountEntryPoints* app = context().account;
        if (const auto user = app ? app->userDetailInfo() : nullptr)
            user->phoneNum = QString::number(phoneNum_);
        NavigationController* nav = navigationController();
        if (!nav)
            return;
        // Back to the screen the phone-number entry was opened from; when the entry is the root
        // of its stack (or not on it), to the root.
        const std::vector<ViewController*> stack = nav->viewControllers();
        ViewController* target = stack.empty() ? nullptr : stack.front();
        for (size_t i = 1; i < stack.size(); ++i) {
            if (qobject_cast<LuvoEnterPhoneNumViewController*>(stack[i])) {
                target = stack[i - 1];
                break;
            }
        }
        if (!target)
            return;
        const QString toast = localizedString(QStringLiteral("Phone num binding success"));
        if (auto* base = qobject_cast<LuvoBaseViewController*>(target))
            base->showToastView(toast);
        else
            (new ToastView(target->view(), toast))->show();
        nav->popToViewController(target, true);
        break;
    }
    case kTagBindWrongCode: toastAndReset("Verify code failed"); break;
    case kTagBindAlreadyBound: toastAndReset("The user has been binding iPhone"); break;
    case kTagBindNumberTaken: toastAndReset("Phone num has been other users binding"); break;
    case kTagCodeTokenInvalid: break; // the invalid-login alert speaks
    default: showToastView(localizedString(QStringLiteral("Submit Failed"))); break;
    }
}

// --- Notice --------------------------------------------------------------------------------------

void LuvoGetVerificationCodeViewController::showNoticeViewWithTitleWithContentWithButtonTitle(
    const QString& title, const QString& content, const QString& buttonTitle)
{
    hideNoticeView();
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->showPlainTextNoticeView(view(), title, content, {}, buttonTitle, 0, this);
}

void LuvoGetVerificationCodeViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}
