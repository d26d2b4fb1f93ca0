#include "Luvo/LoginRegistration/LuvoSetPWDView.h"

#include "Luvo/LoginRegistration/LuvoAccountFormSource.h"
#include "Luvo/LoginRegistration/LuvoAccountRules.h"

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/ToastView.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"

using namespace LuvoAccountRules;

namespace {

qreal keyboardHeight(const Notification& notification)
{
    return notification.userInfo.value(QLatin1String(kKeyboardFrameEndUserInfoKey)).toRectF().height();
}

} // namespace

LuvoSetPWDView::LuvoSetPWDView(const QRectF& frame, bool isClickedToCancel)
    : View(frame), source_(new LuvoAccountFormSource(this))
{
    setObjectName(QStringLiteral("setPWDView"));
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setClickBackgroundToCancel(isClickedToCancel);
    noticeView_->showPasswordNoticeView(this, localizedString(QStringLiteral("Set password")),
                                        localizedString(QStringLiteral("No Jy password")),
                                        localizedString(QStringLiteral("Password 6~16")), QString(),
                                        localizedString(QStringLiteral("Submit")), 0, this);
    noticeView_->disableConfirmButton();
    noticeView_->setButtonClick([this](int tag) {
        if (tag == 1)
            onBtnConfirm();
        else
            hideNoticeView();
    });
    pwdtf_ = noticeView_->passwordField();
}

LuvoSetPWDView::~LuvoSetPWDView() = default;

bool LuvoSetPWDView::textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                             const QString& string)
{
    if (isRefusedInput(string))
        return false;
    if (string.isEmpty())
        return true;
    return replaced(textField->text(), range.location, range.length, string).size() <= kMaxPasswordLength;
}

void LuvoSetPWDView::textFieldEditchange(TextField* textField)
{
    pwdtf_ = textField;
    if (!noticeView_)
        return;
    if (textField->text().size() >= kMinPasswordLength)
        noticeView_->enabeleConfirmButton();
    else
        noticeView_->disableConfirmButton();
}

bool LuvoSetPWDView::textFieldShouldReturn(TextField*)
{
    if (noticeView_ && noticeView_->confirmButton()->isEnabled())
        onBtnConfirm();
    return true;
}

void LuvoSetPWDView::keyboardWillShow(const Notification& notification)
{
    if (noticeView_)
        setViewCenter(noticeView_, {width() / 2.0, (height() - keyboardHeight(notification)) / 2});
}

void LuvoSetPWDView::keyboardWillHide(const Notification&)
{
    if (noticeView_)
        setViewFrame(noticeView_, {viewFrame(this).x(), 0, viewFrame(this).width(), viewFrame(this).height()});
}

void LuvoSetPWDView::onBtnConfirm()
{
    if (!pwdtf_)
        return;
    pwdtf_->resignFirstResponder();
    const QString password = pwdtf_->text();
    if (const QString refusal = passwordRefusal(password); !refusal.isNull()) {
        (new ToastView(this, localizedString(refusal)))->show();
        return;
    }
    // A short pause lets the keyboard go first.
    Clock::after(250, this, [this, password] { sendPassword(password); });
}

void LuvoSetPWDView::sendPassword(const QString& password)
{
    auto* loading = new LoadingView(this, QString());
    loading->show();
    loadingView_ = loading;
    if (noticeView_)
        noticeView_->disableConfirmButton();
    source_->setPassword(password, [this](bool ok) {
        if (auto* loadingView = qobject_cast<LoadingView*>(loadingView_.data()))
            loadingView->hide();
        if (!ok) {
            if (noticeView_)
                noticeView_->enabeleConfirmButton();
            (new ToastView(this, localizedString(QStringLiteral("Set password failed"))))->show();
            return;
        }
        if (QWidget* host = superview(this))
            (new ToastView(host, localizedString(QStringLiteral("Set password success"))))->show();
        if (completeBlock_)
            completeBlock_(true);
        hideNoticeView();
    });
}

void LuvoSetPWDView::hideNoticeView()
{
    if (noticeView_) {
        noticeView_->dismissNoticeView();
        noticeView_->deleteLater();
        noticeView_ = nullptr;
        NotificationCenter::defaultCenter().removeObserver(this, QLatin1String(kKeyboardWillShowNotification));
        NotificationCenter::defaultCenter().removeObserver(this, QLatin1String(kKeyboardWillHideNotification));
    }
    removeFromSuperview(this);
    deleteLater();
}
