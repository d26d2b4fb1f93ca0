#include "Luvo/LoginRegistration/LuvoSettingUserNameView.h"

#include "Luvo/LoginRegistration/LuvoAccountFormSource.h"
#include "Luvo/LoginRegistration/LuvoAccountRules.h"

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/PWDTextField.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoTools.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kTitleFrame(0, 0, 260, 22);
constexpr QRectF kUserNameFieldFrame(10, 45, 240, 40);
constexpr QRectF kPasswordPromptFrame(10, 95, 240, 22);
constexpr QRectF kPasswordFieldFrame(10, 120, 240, 40);

constexpr int kTitleGrey = 71;
constexpr qreal kTitleFontSize = 17;
constexpr int kPasswordPromptGrey = 172;
constexpr qreal kPasswordPromptFontSize = 15;
constexpr QRectF kFormFrame(0, 0, 260, 180);
constexpr QRectF kLineFrame(10, 34, 240, 1);
const QColor kLineBackground(216, 216, 216);

} // namespace

using namespace LuvoAccountRules;

namespace {

TextField* configureField(TextField* field, const QString& placeholder, const QRectF& frame)
{
    field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    field->setPlaceholder(placeholder);
    field->setClearButtonMode(TextField::ViewMode::WhileEditing);
    field->setAutocorrection(false);
    field->setAutocapitalization(false);
    setViewFrame(field, frame);
    return field;
}

Label* formLabel(QWidget* form, const QString& text, const QRectF& frame, int grey, int size, Qt::Alignment align)
{
    auto* label = new Label;
    label->setText(text);
    label->setTextColor(QColor(grey, grey, grey));
    label->setFont(QFont(label->font().family(), size));
    label->setTextAlignment(align);
    setViewFrame(label, frame);
    addSubview(form, label);
    return label;
}

} // namespace

LuvoSettingUserNameView::LuvoSettingUserNameView(const QRectF& frame)
    : View(frame), source_(new LuvoAccountFormSource(this))
{
    setObjectName(QStringLiteral("settingUserNameView"));
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setTag(kFirstStepTag);
    noticeView_->setClickBackgroundToCancel(false);
    noticeView_->showPlainTextNoticeView(this, localizedString(QStringLiteral("Change Username title")),
                                         localizedString(QStringLiteral("Change Username prompt")), QString(),
                                         localizedString(QStringLiteral("Change Now")), 0, this);
}

LuvoSettingUserNameView::~LuvoSettingUserNameView() = default;

void LuvoSettingUserNameView::clickedConfirmButton()
{
    if (!noticeView_ || noticeView_->noticeMode() != 0 || noticeView_->tag() != kFirstStepTag)
        return;
    noticeView_->dismissNoticeView();
    noticeView_->deleteLater();
    showForm();
}

void LuvoSettingUserNameView::clickedCancelButton()
{
    hideNoticeView();
}

void LuvoSettingUserNameView::showForm()
{
    auto* form = new View(kFormFrame);
    form->setObjectName(QStringLiteral("userNameForm"));
    formLabel(form, QStringLiteral("修改用户名"), kTitleFrame, kTitleGrey, kTitleFontSize, Qt::AlignCenter);
    auto* line = new View(kLineFrame);
    ViewLayer::of(line)->setBackgroundColor(kLineBackground);
    addSubview(form, line);
    tf1_ = configureField(new TextField, localizedString(QStringLiteral("Username 3~16")), kUserNameFieldFrame);
    tf1_->setObjectName(QStringLiteral("tf1"));
    addSubview(form, tf1_);
    formLabel(form, QStringLiteral("请输密码"), kPasswordPromptFrame, kPasswordPromptGrey, kPasswordPromptFontSize,
              Qt::AlignLeft | Qt::AlignVCenter);
    tf2_ = static_cast<PWDTextField*>(configureField(new PWDTextField, QStringLiteral("密码"), kPasswordFieldFrame));
    tf2_->setObjectName(QStringLiteral("tf2"));
    addSubview(form, tf2_);
    for (TextField* field : {static_cast<TextField*>(tf1_), static_cast<TextField*>(tf2_)}) {
        field->setDelegate(this);
        field->addTarget(
            this, [this](TextField* f) { textFieldEditchange(f); }, TextFieldEvent::EditingChanged);
    }

    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setTag(kFormTag);
    noticeView_->setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        this, QString(), form, QString(), QStringLiteral("修改"), 0, this);
    noticeView_->setButtonClick([this](int tag) {
        if (tag == 0)
            hideNoticeView();
        else if (tag == 1)
            onBtnChangeUserName();
    });
    noticeView_->setClickBackgroundToCancel(false);
    noticeView_->showNoticeView();
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kKeyboardWillShowNotification),
                                                    [this](const Notification& n) { keyboardWillShow(n); });
    tf1_->becomeFirstResponder();
    noticeView_->disableConfirmButton();
}

bool LuvoSettingUserNameView::textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField,
                                                                                      TextRange range,
                                                                                      const QString& string)
{
    if (isRefusedInput(string))
        return false;
    if (string.isEmpty())
        return true;
    return replaced(textField->text(), range.location, range.length, string).size() <= kMaxNameLength;
}

void LuvoSettingUserNameView::textFieldEditchange(TextField*)
{
    if (!noticeView_ || !tf1_ || !tf2_)
        return;
    const QString name = tf1_->text();
    if (name.size() >= kMinNameLength && tf2_->text().size() >= kMinPasswordLength && isAcceptableLoginName(name))
        noticeView_->enabeleConfirmButton();
    else
        noticeView_->disableConfirmButton();
}

bool LuvoSettingUserNameView::textFieldShouldReturn(TextField* textField)
{
    if (textField == tf1_)
        tf2_->becomeFirstResponder();
    return true;
}

void LuvoSettingUserNameView::keyboardWillShow(const Notification& notification)
{
    const qreal keyboard = notification.userInfo.value(QLatin1String(kKeyboardFrameEndUserInfoKey)).toRectF().height();
    if (noticeView_ && noticeView_->noticeView())
        setViewCenter(noticeView_->noticeView(), {width() / 2.0, (height() - keyboard) / 2});
}

void LuvoSettingUserNameView::showToast(QWidget* on, const QString& key)
{
    if (on)
        (new ToastView(on, localizedString(key)))->show();
}

void LuvoSettingUserNameView::onBtnChangeUserName()
{
    if (!tf1_ || !tf2_)
        return;
    tf1_->resignFirstResponder();
    tf2_->resignFirstResponder();
    if (noticeView_ && noticeView_->noticeView()) {
        QWidget* dialog = noticeView_->noticeView();
        ViewAnimation::animateWithDuration(250, [this, dialog] {
            setViewCenter(dialog, {width() / 2.0, height() / 2.0});
        });
    }
    const QString oldName = currentAccountName();
    const QString newName = tf1_->text();
    const QString password = tf2_->text();
    Clock::after(250, this, [this, oldName, newName, password] {
        if (!LuvoAccountFormSource::isStoredPassword(oldName, password)) {
            showToast(this, QStringLiteral("密码错误"));
            return;
        }
        if (LuvoTools::checkNetworkConnection())
            sendRename(oldName, newName, password);
    });
}

void LuvoSettingUserNameView::sendRename(const QString& oldName, const QString& newName, const QString& password)
{
    auto* loading = new LoadingView(this, QString());
    loading->show();
    loadingView_ = loading;
    source_->resetLoginName(oldName, newName, password, [this](int tagCode) {
        if (auto* loadingView = qobject_cast<LoadingView*>(loadingView_.data()))
            loadingView->hide();
        if (tagCode == kIllegalName) {
            showToast(this, QStringLiteral("用户名中包含非法字符"));
        } else if (tagCode == kNameTaken) {
            showToast(this, QStringLiteral("用户名已被占用，换一个试试吧！"));
        } else if (tagCode != kSuccess) {
            showToast(this, QStringLiteral("用户名修改失败"));
        } else {
            showToast(toastHost_ ? toastHost_.data() : superview(this),
                      QStringLiteral("用户名修改成功，请牢记新用户名！"));
            hideNoticeView();
        }
    });
}

void LuvoSettingUserNameView::hideNoticeView()
{
    if (noticeView_) {
        noticeView_->dismissNoticeView();
        noticeView_->deleteLater();
        noticeView_ = nullptr;
        NotificationCenter::defaultCenter().removeObserver(this, QLatin1String(kKeyboardWillShowNotification));
    }
    removeFromSuperview(this);
    deleteLater();
}
