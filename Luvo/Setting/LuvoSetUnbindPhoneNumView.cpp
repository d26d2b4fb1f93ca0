#include "Luvo/Setting/LuvoSetUnbindPhoneNumView.h"

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/label.h"

#include <QMouseEvent>

#include <algorithm>

// Frames, font sizes and colours of the views below.
namespace {

constexpr qreal kTitleFontSize = 17;
constexpr qreal kHintFontSize = 16;
const QColor kHintText(130, 130, 130);

} // namespace

namespace {

void toastOverWindow(LuvoEntryPoints* app, const QString& key, QWidget* fallback)
{
    QWidget* window = app && app->windowView() ? app->windowView() : fallback;
    (new ToastView(window, localizedString(key)))->show();
}

} // namespace

LuvoSetUnbindPhoneNumView::LuvoSetUnbindPhoneNumView(LuvoEntryPoints* app, const QRectF& frame,
                                                     std::function<void(bool)> completeBlock)
    : View(frame), app_(app), completeBlock_(std::move(completeBlock))
{
    setObjectName(QStringLiteral("unbindPhoneView"));
    setViewBackgroundColor(this, Qt::transparent);
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("unbindPhoneDialog"));
    noticeView_->setIsWarning(true);
    noticeView_->setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        this, QString(), unBindPhoneNumView(), localizedString(QStringLiteral("Cancel")),
        localizedString(QStringLiteral("Unbind")), 0, nullptr);
    noticeView_->showNoticeView();
    noticeView_->disableConfirmButton();
    noticeView_->setClickBackgroundToCancel(false);
    QPointer<LuvoSetUnbindPhoneNumView> self(this);
    noticeView_->setButtonClick([self](int tag) {
        if (!self)
            return;
        if (tag == 1)
            self->requestUnbindPhoneNum();
        else
            self->hideNoticeView();
    });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kKeyboardWillShowNotification),
                       [this](const Notification& n) { keyboardWillShow(n); });
    center.addObserver(this, QLatin1String(kKeyboardWillHideNotification),
                       [this](const Notification& n) { keyboardWillHide(n); });
}

LuvoSetUnbindPhoneNumView::~LuvoSetUnbindPhoneNumView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QWidget* LuvoSetUnbindPhoneNumView::unBindPhoneNumView()
{
    auto* content = new View(QRectF(0, 0, kContentWidth, 0));
    setViewBackgroundColor(content, Qt::transparent);
    auto* title = new Label(QRectF(0, 0, kContentWidth, 38));
    title->setText(localizedString(QStringLiteral("Unbind")));
    title->setFont(systemFontOfSize(kTitleFontSize));
    title->setTextColor(LuvoPalette::kDarkText);
    title->setTextAlignment(Qt::AlignCenter);
    setViewBackgroundColor(title, LuvoPalette::kTitleBand);
    addSubview(content, title);
    auto* hint = new Label(QRectF(10, 38 + 10, 260, 21));
    hint->setText(localizedString(QStringLiteral("Please verify your binding mobile phone number")));
    hint->setFont(systemFontOfSize(kHintFontSize));
    hint->setTextColor(kHintText);
    setViewBackgroundColor(hint, Qt::transparent);
    addSubview(content, hint);
    unbindPhoneTextField_ = new TextField(QRectF(10, viewFrame(hint).bottom() + 5, 260, 30));
    unbindPhoneTextField_->setObjectName(QStringLiteral("unbindPhoneTextField"));
    unbindPhoneTextField_->setBorderStyle(TextField::BorderStyle::RoundedRect);
    unbindPhoneTextField_->setClearButtonMode(TextField::ViewMode::WhileEditing);
    unbindPhoneTextField_->setAutocapitalization(false);
    unbindPhoneTextField_->setAutocorrection(false);
    unbindPhoneTextField_->setAdjustsFontSizeToFitWidth(true);
    unbindPhoneTextField_->setPlaceholder(localizedString(QStringLiteral("Phone num")));
    unbindPhoneTextField_->setDelegate(this);
    unbindPhoneTextField_->addTarget(
        this, [this](TextField*) { textFieldEditchange(); }, TextFieldEvent::EditingChanged);
    addSubview(content, unbindPhoneTextField_);
    setViewFrame(content, QRectF(0, 0, kContentWidth, viewFrame(unbindPhoneTextField_).bottom() + 10));
    return content;
}

bool LuvoSetUnbindPhoneNumView::textFieldShouldChangeCharactersInRangeReplacementString(TextField*, TextRange,
                                                                                        const QString& string)
{
    // Digits only, pasted text included: a number with letters in it is no phone number.
    if (string.isEmpty())
        return true;
    const bool digits = std::all_of(string.cbegin(), string.cend(),
                                    [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (digits)
        noticeView_->enabeleConfirmButton();
    return digits;
}

void LuvoSetUnbindPhoneNumView::textFieldEditchange()
{
    if (unbindPhoneTextField_->text().isEmpty())
        noticeView_->disableConfirmButton();
    else
        noticeView_->enabeleConfirmButton();
}

void LuvoSetUnbindPhoneNumView::mouseReleaseEvent(QMouseEvent* event)
{
    if (unbindPhoneTextField_)
        unbindPhoneTextField_->resignFirstResponder();
    View::mouseReleaseEvent(event);
}

void LuvoSetUnbindPhoneNumView::keyboardWillShow(const Notification& notification)
{
    const qreal keyboard = notification.userInfo.value(QLatin1String(kKeyboardFrameEndUserInfoKey)).toRectF().height();
    const qint64 duration =
        qint64(notification.userInfo.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble() * 1000);
    const QRectF bounds = viewBounds(this);
    ViewAnimation::animateWithDuration(duration, [this, bounds, keyboard] {
        const QRectF frame = viewFrame(noticeView_);
        setViewFrame(noticeView_, QRectF(QPointF((bounds.width() - frame.width()) / 2,
                                                 (bounds.height() - keyboard) / 2 - frame.height() / 2),
                                         frame.size()));
    });
}

void LuvoSetUnbindPhoneNumView::keyboardWillHide(const Notification& notification)
{
    const qint64 duration =
        qint64(notification.userInfo.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble() * 1000);
    const QRectF frame = viewFrame(this);
    ViewAnimation::animateWithDuration(
        duration, [this, frame] { setViewFrame(noticeView_, QRectF(frame.x(), 0, frame.width(), frame.height())); });
}

void LuvoSetUnbindPhoneNumView::requestUnbindPhoneNum()
{
    unbindPhoneTextField_->resignFirstResponder();
    if (!LuvoTools::checkNetworkConnection())
        return;
    hideLoadingView();
    auto* loading = new LoadingView(this);
    loadingView_ = loading;
    const qint64 phoneNum = unbindPhoneTextField_->text().trimmed().toLongLong();
    // The keyboard's way out is drawn before the request goes.
    QPointer<LuvoSetUnbindPhoneNumView> self(this);
    ViewAnimation::animateWithDuration(kSendPauseMs, {}, [self, phoneNum](bool) {
        if (self && self->loadingView_ && self->onConfirm)
            self->onConfirm(phoneNum);
    });
}

void LuvoSetUnbindPhoneNumView::hideLoadingView()
{
    if (auto* loading = qobject_cast<LoadingView*>(loadingView_.data())) {
        loading->hide();
        loading->deleteLater();
    }
    loadingView_ = nullptr;
}

void LuvoSetUnbindPhoneNumView::unbindFinished(int tagCode)
{
    hideLoadingView();
    if (tagCode == 0) {
        if (completeBlock_)
            completeBlock_(true);
        if (const std::shared_ptr<MeInfo> me = app_ ? app_->userDetailInfo() : nullptr)
            me->phoneNum.clear();
        toastOverWindow(app_, QStringLiteral("Remove phone num binding success"), this);
        hideNoticeView();
        return;
    }
    // An unanswered request failed too: the user must not be left guessing.
    toastOverWindow(app_,
                    tagCode == kTagCodeNotTheBoundPhone ? QStringLiteral("Enter a correct phone num")
                                                        : QStringLiteral("Failed to unbind"),
                    this);
}

void LuvoSetUnbindPhoneNumView::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
    NotificationCenter::defaultCenter().removeObserver(this);
    removeFromSuperview(this);
}
