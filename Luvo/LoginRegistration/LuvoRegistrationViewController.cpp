#include "Luvo/LoginRegistration/LuvoRegistrationViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LoginRegistration/LoginWidgets.h"
#include "Luvo/LoginRegistration/LuvoAccountRules.h"
#include "Luvo/LoginRegistration/LuvoSmsCodes.h"

#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/PWDTextField.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/bundle.h"
#include "platform/diagnostics.h"
#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QUrl>

namespace {

constexpr QRectF kPhoneNumRegisterButtonFrame(0, 0, 160, 44);
constexpr QRectF kUsernameRegisterButtonFrame(160, 0, 160, 44);
constexpr QRectF kSelImageViewFrame(40, 41, 80, 3);
constexpr QRectF kLineViewFrame(0, 44, 320, 0.6);
constexpr QRectF kPhoneNumRegisterViewFrame(0, 45, 320, 115);
constexpr QRectF kFirstFieldFrame(10, 15, 300, 44);
constexpr QRectF kNextButtonFrame(10, 70, 300, 42);
constexpr QRectF kUsernameRegisterViewFrame(0, 45, 320, 170);
constexpr QRectF kSecondFieldFrame(10, 64, 300, 44);
constexpr QRectF kRegistrationFrame(10, 123, 300, 42);
constexpr QRectF kAgreeRegisterLabelFrame(10, 0, 120, 30);
constexpr QRectF kLicenseLinkButtonFrame(130, 0, 180, 30);

} // namespace

using namespace LuvoAccountRules;
using namespace LuvoSmsCodes;

namespace {

TextField* makeField(QWidget* parent, const QString& name, const QString& placeholder, const QRectF& frame,
                     TextField* field = nullptr)
{
    if (!field)
        field = new TextField;
    field->setObjectName(name);
    field->setPlaceholder(localizedString(placeholder));
    field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    field->setAutocapitalization(false);
    field->setAutocorrection(false);
    setViewFrame(field, frame);
    addSubview(parent, field);
    return field;
}

Button* makeWideButton(QWidget* parent, const QString& name, const QString& title, const QRectF& frame)
{
    auto* button = new Button;
    button->setObjectName(name);
    button->setTitleForState(localizedString(title));
    button->setTitleColorForState(Qt::white);
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        button, QStringLiteral("Login-&-Register_btn1_normal"), QStringLiteral("Login-&-Register_btn1_pressed"));
    button->setEnabled(false);
    setViewFrame(button, frame);
    addSubview(parent, button);
    return button;
}

Button* makeTabButton(QWidget* parent, const QString& name, const QString& title, const QRectF& frame)
{
    auto* button = new Button;
    button->setObjectName(name);
    button->setTitleForState(localizedString(title));
    button->setTitleColorForState(LuvoPalette::kDimText);
    button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
    setViewFrame(button, frame);
    addSubview(parent, button);
    return button;
}

} // namespace

LuvoRegistrationViewController::LuvoRegistrationViewController(QObject* parent)
    : LuvoBaseViewController(parent), myUserInfo_(std::make_shared<MeInfo>())
{
    setTitle(localizedString(QStringLiteral("User Registration")));
}

void LuvoRegistrationViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setFormBackground(view());
    view()->installEventFilter(this);

    phoneNumRegisterButton_ = makeTabButton(view(), QStringLiteral("phoneNumRegisterButton"),
                                            QStringLiteral("Phone num"), kPhoneNumRegisterButtonFrame);
    phoneNumRegisterButton_->addTarget(this, [this](Button* b) { onPhoneNumRegisterButton(b); });
    usernameRegisterButton_ = makeTabButton(view(), QStringLiteral("usernameRegisterButton"),
                                            QStringLiteral("Username"), kUsernameRegisterButtonFrame);
    usernameRegisterButton_->addTarget(this, [this](Button* b) { onUsernameRegisterButton(b); });
    selImageView_ = new ImageView;
    selImageView_->setObjectName(QStringLiteral("selImageView"));
    setViewBackgroundColor(selImageView_, LuvoPalette::kAccent);
    setViewFrame(selImageView_, kSelImageViewFrame);
    addSubview(view(), selImageView_);
    lineView_ = new View;
    setViewFrame(lineView_, kLineViewFrame);
    setViewBackgroundColor(lineView_, LuvoPalette::kHairline);
    addSubview(view(), lineView_);

    phoneNumRegisterView_ = new View;
    phoneNumRegisterView_->setObjectName(QStringLiteral("phoneNumRegisterView"));
    setViewFrame(phoneNumRegisterView_, kPhoneNumRegisterViewFrame);
    addSubview(view(), phoneNumRegisterView_);
    phoneNumTextField_ = makeField(phoneNumRegisterView_, QStringLiteral("phoneNumTextField"),
                                   QStringLiteral("Phone num"), kFirstFieldFrame);
    nextButton_ =
        makeWideButton(phoneNumRegisterView_, QStringLiteral("nextButton"), QStringLiteral("Next"), kNextButtonFrame);
    nextButton_->addTarget(this, [this](Button*) { onNextButton(); });

    usernameRegisterView_ = new View;
    usernameRegisterView_->setObjectName(QStringLiteral("usernameRegisterView"));
    setViewFrame(usernameRegisterView_, kUsernameRegisterViewFrame);
    addSubview(view(), usernameRegisterView_);
    nicknameLabel_ = makeField(usernameRegisterView_, QStringLiteral("nicknameLabel"), QStringLiteral("Username 3~16"),
                               kFirstFieldFrame);
    pswordLabel_ =
        static_cast<PWDTextField*>(makeField(usernameRegisterView_, QStringLiteral("pswordLabel"),
                                             QStringLiteral("Password 6~16"), kSecondFieldFrame, new PWDTextField));
    submitButton_ = makeWideButton(usernameRegisterView_, QStringLiteral("submitButton"),
                                   QStringLiteral("Registration"), kRegistrationFrame);
    submitButton_->addTarget(this, [this](Button*) { onSubmitButton(); });
    for (TextField* field : {nicknameLabel_, static_cast<TextField*>(pswordLabel_), phoneNumTextField_.data()}) {
        field->setDelegate(this);
        field->addTarget(
            this, [this](TextField* f) { textFieldEditchange(f); }, TextFieldEvent::EditingChanged);
    }

    licenseView_ = new View;
    licenseView_->setObjectName(QStringLiteral("licenseView"));
    setViewFrame(licenseView_, {0, kLicenseYPhone, 320, 30});
    addSubview(view(), licenseView_);
    agreeRegisterLabel_ = new Label;
    agreeRegisterLabel_->setText(localizedString(QStringLiteral("Agree to register")));
    agreeRegisterLabel_->setTextColor(LuvoPalette::kDimText);
    agreeRegisterLabel_->setTextAlignment(Qt::AlignRight);
    setViewFrame(agreeRegisterLabel_, kAgreeRegisterLabelFrame);
    addSubview(licenseView_, agreeRegisterLabel_);
    licenseLinkButton_ = new Button;
    licenseLinkButton_->setObjectName(QStringLiteral("licenseLinkButton"));
    licenseLinkButton_->setTitleForState(localizedString(QStringLiteral("《Jy server agreement》")));
    licenseLinkButton_->setTitleColorForState(LuvoPalette::kAccent);
    setViewFrame(licenseLinkButton_, kLicenseLinkButtonFrame);
    licenseLinkButton_->addTarget(this, [this](Button*) { onLicenseLinkButton(); });
    addSubview(licenseView_, licenseLinkButton_);

    selectTab(true, nullptr);
}

// --- Tabs ----------------------------------------------------------------------------------------

void LuvoRegistrationViewController::onPhoneNumRegisterButton(Button* sender)
{
    selectTab(true, sender);
}

void LuvoRegistrationViewController::onUsernameRegisterButton(Button* sender)
{
    selectTab(false, sender);
}

void LuvoRegistrationViewController::selectTab(bool phone, Button* sender)
{
    Button* chosen = phone ? phoneNumRegisterButton_ : usernameRegisterButton_;
    Button* other = phone ? usernameRegisterButton_ : phoneNumRegisterButton_;
    if (sender && sender->isSelected())
        return;
    moveSelectedImageToButton(chosen);
    chosen->setSelected(true);
    other->setSelected(false);
    setViewHidden(phoneNumRegisterView_, !phone);
    setViewHidden(usernameRegisterView_, phone);
    QRectF license = viewFrame(licenseView_);
    if (phone) {
        nicknameLabel_->resignFirstResponder();
        pswordLabel_->resignFirstResponder();
        phoneNumTextField_->becomeFirstResponder();
        license.moveTo(0, kLicenseYPhone);
    } else {
        phoneNumTextField_->resignFirstResponder();
        nicknameLabel_->becomeFirstResponder();
        license.moveTo(0, kLicenseYUsername);
    }
    setViewFrame(licenseView_, license);
}

void LuvoRegistrationViewController::moveSelectedImageToButton(Button* button)
{
    const qreal centre = viewFrame(button).center().x();
    ViewAnimation::animateWithDuration(250, [this, centre] {
        QRectF frame = viewFrame(selImageView_);
        frame.moveCenter({centre, frame.center().y()});
        setViewFrame(selImageView_, frame);
    });
}

// --- Input ---------------------------------------------------------------------------------------

bool LuvoRegistrationViewController::textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField,
                                                                                             TextRange range,
                                                                                             const QString& string)
{
    if (textField == phoneNumTextField_)
        return shouldChangeDigits(textField, range, string, kPhoneNumLength, nextButton_);
    if (isRefusedInput(string))
        return false;
    const bool isName = textField == nicknameLabel_;
    const QString result = replaced(textField->text(), range.location, range.length, string);
    const qsizetype name = isName ? result.size() : nicknameLabel_->text().size();
    const qsizetype password = isName ? pswordLabel_->text().size() : result.size();
    if (string.isEmpty()) {
        if (name < kMinNameLength || password < kMinPasswordLength)
            submitButton_->setEnabled(false);
        return true;
    }
    if (name >= kMinNameLength && password >= kMinPasswordLength)
        submitButton_->setEnabled(true);
    const int maxLength = isName ? kMaxNameLength : kMaxPasswordLength;
    if (result.size() >= maxLength) {
        textField->setText(result.left(maxLength));
        return false;
    }
    return true;
}

void LuvoRegistrationViewController::textFieldEditchange(TextField* textField)
{
    if (!textField->text().isEmpty())
        return;
    if (textField == phoneNumTextField_)
        nextButton_->setEnabled(false);
    else
        submitButton_->setEnabled(false);
}

bool LuvoRegistrationViewController::textFieldShouldReturn(TextField* textField)
{
    textField->resignFirstResponder();
    if (textField == nicknameLabel_)
        pswordLabel_->becomeFirstResponder();
    else if (textField == pswordLabel_)
        onSubmitButton();
    else if (textField == phoneNumTextField_)
        onNextButton();
    return true;
}

void LuvoRegistrationViewController::endEditing()
{
    for (TextField* field : {nicknameLabel_, static_cast<TextField*>(pswordLabel_), phoneNumTextField_.data()}) {
        if (field)
            field->resignFirstResponder();
    }
}

bool LuvoRegistrationViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::MouseButtonRelease)
        endEditing();
    return LuvoBaseViewController::eventFilter(watched, event);
}

// --- Phone number --------------------------------------------------------------------------------

void LuvoRegistrationViewController::onNextButton()
{
    phoneNumTextField_->resignFirstResponder();
    if (!nextButton_->isEnabled() || !isAllDigits(phoneNumTextField_->text()))
        return;
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("Submitting,waiting")));
    auto param = std::make_shared<HttpRequestSendSMSParam>();
    param->phoneNum = phoneNumTextField_->text().toLongLong();
    param->smsType = kSmsTypeRegister;
    requestGetVerificationCode(param);
}

void LuvoRegistrationViewController::requestGetVerificationCode(std::shared_ptr<HttpRequestSendSMSParam> param)
{
    LuvoRequest::sendForCode(this, param,
                             [this, param](int tagCode, const QVariantMap&) { handleCodeReply(param, tagCode); });
}

void LuvoRegistrationViewController::handleCodeReply(const std::shared_ptr<HttpRequestSendSMSParam>& param, int tagCode)
{
    hideLoadingView();
    showCodeReply(this, *param, tagCode, [this](const QString& title, const QString& text) {
        showNoticeViewWithTitleWithContentWithButtonTitle(title, text, localizedString(QStringLiteral("I Got It")));
    });
}

// --- User name -----------------------------------------------------------------------------------

void LuvoRegistrationViewController::onSubmitButton()
{
    nicknameLabel_->resignFirstResponder();
    pswordLabel_->resignFirstResponder();
    if (!submitButton_->isEnabled())
        return;
    const QString typed = nicknameLabel_->text();
    const QString name = typed.trimmed();
    const QString password = pswordLabel_->text();
    const std::pair<bool, const char*> checks[] = {
        {!LuvoTools::isPureNumberWithText(typed), textKey("User name cannot be pure Numbers")},
        {!LuvoTools::isPureNumberWithText(password), textKey("Password cannot be pure Numbers")},
        {!LuvoTools::isPureEnglishWithText(password), textKey("Password cannot be pure English")},
        {LuvoTools::validUsernameLength(name), textKey("Username not long enough.")},
        {LuvoTools::validNickname(name), textKey("Username contain bad words.")},
        {!LuvoTools::illegalCharacterUsername(name), textKey("Username contain illegal character")},
        {password.size() >= kMinPasswordLength && password.size() <= kMaxPasswordLength,
         textKey("Password Not Long Enough")},
    };
    for (const auto& [passes, message] : checks) {
        if (!passes) {
            showToastView(localizedString(QLatin1String(message)));
            return;
        }
    }
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("Registering...")));
    auto param = std::make_shared<HttpRequestRegisterParam>();
    param->username = name;
    param->psword = password;
    registration(param);
}

void LuvoRegistrationViewController::registration(std::shared_ptr<HttpRequestRegisterParam> param)
{
    LuvoRequest::sendForCode(this, param, [this, param](int tagCode, const QVariantMap& reply) {
        handleRegistrationReply(param, tagCode, reply);
    });
}

void LuvoRegistrationViewController::handleRegistrationReply(const std::shared_ptr<HttpRequestRegisterParam>& param,
                                                             int tagCode, const QVariantMap& reply)
{
    hideLoadingView();
    switch (tagCode) {
    case 0: {
        // The name the server registered (trimmed) is the one the account is stored and
        // remembered under, so the stored credential and the account name stay one pair.
        const QString credential = param->encodedUP.isNull()
                                       ? HttpRequestEncoder::encodeUserNameAndPassword(param->username, param->psword)
                                       : param->encodedUP;
        signInAfterRegistration(this, myUserInfo_, reply, param->username, credential);
        break;
    }
    case kTagNameInUse: showToastView(localizedString(QStringLiteral("This name is inuse."))); break;
    case kTagRegistrationFull: showToastView(localizedString(QStringLiteral("Registration is full"))); break;
    case kTagRegistrationLimited: showToastView(localizedString(QStringLiteral("Limited registration"))); break;
    default:
        if (tagCode != LuvoRequest::kNoReply)
            LUVO_LOG(QStringLiteral("Registration Error: %1").arg(tagCode));
        showToastView(localizedString(QStringLiteral("Registration Failed")));
        break;
    }
}

// --- Agreement and notices -----------------------------------------------------------------------

void LuvoRegistrationViewController::onLicenseLinkButton()
{
    const QString path = Bundle::pathForResource(QStringLiteral("license"), QStringLiteral("doc"));
    auto* page = new LuvoWebViewController(localizedString(QStringLiteral("Jy server agreement")),
                                           QUrl::fromLocalFile(path).toString());
    showViewControllerAnimated(page, true);
}

void LuvoRegistrationViewController::showNoticeViewWithTitleWithContentWithButtonTitle(const QString& title,
                                                                                       const QString& content,
                                                                                       const QString& buttonTitle)
{
    hideNoticeView();
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->showPlainTextNoticeView(view(), title, content, {}, buttonTitle, 0, this);
}

void LuvoRegistrationViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}
