#include "Luvo/Common/LuvoNoticeView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/PWDTextField.h"

#include "platform/notification_center.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/view_controller.h"
#include "platform/window.h"

#include <QMouseEvent>

#include <cmath>

namespace {

constexpr QRectF kTextFieldLabelFrame(15, 15, 250, 20);

constexpr qreal kBandFontSize = 17;
constexpr qreal kLabelFontSize = 16;
constexpr qreal kTitleLabelFontSize = 17;
constexpr qreal kTextFieldLabelFontSize = 16;
constexpr QRectF kTextFieldFrame(15, 50, 250, 40);
constexpr qreal kTextFieldFontSize = 15;

// The interface document: a 280-point panel centred on a 320 x 568 host.
constexpr qreal kPanelWidth = 280;
const QPointF kDocumentPanelCenter(160, 284);
constexpr qreal kDocumentHostWidth = 320;

const QColor kPlainText(172, 172, 172);
const QColor kDim(0, 0, 0, 102);

// Lengths are NSUInteger against signed bounds: a negative bound compares as a huge one.
bool below(qsizetype length, int bound)
{
    return quint64(length) < quint64(qint64(bound));
}

bool above(qsizetype length, int bound)
{
    return quint64(length) > quint64(qint64(bound));
}

Label* makeLabel(const QRectF& frame, const QFont& font, const QColor& color)
{
    auto* label = new Label(frame);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

// The grey band a title stands in, across the panel's top.
Label* makeTitleBand(qreal width, const QString& title)
{
    Label* band =
        makeLabel({0, 0, width, LuvoNoticeView::kBandHeight}, systemFontOfSize(kBandFontSize), LuvoPalette::kDarkText);
    band->setTextAlignment(Qt::AlignHCenter);
    setViewBackgroundColor(band, LuvoPalette::kTitleBand);
    band->setText(title);
    return band;
}

// A centred message of any number of lines; the caller places it.
Label* makeMessageLabel(const QString& content)
{
    Label* label = makeLabel({}, systemFontOfSize(kLabelFontSize), kPlainText);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setTextAlignment(Qt::AlignHCenter);
    label->setText(content);
    return label;
}

// A dialog waits for an answer: the keyboard of a field beneath it goes, as it would cover the
// dialog's buttons (the keyboard lies over everything in the window).
void endEditingBeneath(QWidget* dialog)
{
    QWidget* editing = Keyboard::firstResponder();
    if (!editing || dialog->isAncestorOf(editing))
        return;
    if (auto* field = qobject_cast<TextField*>(editing))
        field->resignFirstResponder();
    else if (auto* view = qobject_cast<TextView*>(editing))
        view->resignFirstResponder();
}

} // namespace

LuvoNoticeView* LuvoNoticeView::loadFromNib()
{
    return new LuvoNoticeView;
}

LuvoNoticeView::LuvoNoticeView()
{
    buildDocument();
}

LuvoNoticeView::~LuvoNoticeView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoNoticeView::buildDocument()
{
    setObjectName(QStringLiteral("noticeDialog"));
    setViewFrame(this, {0, 0, kDocumentHostWidth, Screen::kHeight});
    setViewBackgroundColor(this, kDim);

    noticeView_ =
        new View(QRectF(kDocumentPanelCenter.x() - kPanelWidth / 2, kDocumentPanelCenter.y() - 88, kPanelWidth, 176));
    noticeView_->setObjectName(QStringLiteral("noticeView"));
    setViewBackgroundColor(noticeView_, Qt::white);
    addSubview(this, noticeView_);
    bkgImageView_ = new ImageView(QRectF(0, 0, kPanelWidth, 176));
    addSubview(noticeView_, bkgImageView_);
    titleLabel_ = makeLabel({0, 0, kPanelWidth, 38}, systemFontOfSize(kTitleLabelFontSize), LuvoPalette::kDarkText);
    addSubview(noticeView_, titleLabel_);
    setViewHidden(titleLabel_, true);

    bottomView_ = new LuvoNoticeButtonBar(QRectF(0, 176 - kBarHeight, kPanelWidth, kBarHeight));
    bottomView_->onCancel = [this](Button* b) { onCancelButtonClicked(b); };
    bottomView_->onConfirm = [this](Button* b) { onConfirmButtonClicked(b); };
    addSubview(noticeView_, bottomView_);

    // The one-line text form.
    viewTextField_ = new View(QRectF(0, 0, kPanelWidth, 110));
    lblTextField_ = makeLabel(kTextFieldLabelFrame, systemFontOfSize(kTextFieldLabelFontSize), LuvoPalette::kDarkText);
    textField_ = new TextField(kTextFieldFrame);
    textField_->setObjectName(QStringLiteral("noticeTextField"));
    textField_->setFont(systemFontOfSize(kTextFieldFontSize));
    addSubview(viewTextField_, lblTextField_);
    addSubview(viewTextField_, textField_);
    keepTextFieldPanel_ = viewTextField_;

    // The multi-line text form.
    viewTextView_ = new LuvoNoticeTextViewForm(kPanelWidth);
    viewTextView_->onClear = [this](Button* b) { onBtnClearClicked(b); };
    keepTextViewPanel_ = viewTextView_;
}

void LuvoNoticeView::setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
    QWidget* superView, const QString& title, QWidget* contentView, const QString& cancelButtonTitle,
    const QString& confirmButtonTitle, int noticeMode, LuvoNoticeViewDelegate* delegate)
{
    if (!superView || !contentView)
        return;
    superView_ = superView;
    const QRectF host = viewBounds(superView);
    setViewFrame(this, {0, 0, host.width(), host.height()});

    // A dialog laid out again drops the band and content of its last layout.
    if (titleBand_)
        removeFromSuperview(titleBand_);
    if (contentView_ && contentView_ != contentView)
        removeFromSuperview(contentView_);

    const qreal panelWidth = viewFrame(noticeView_).width();
    qreal band = 0;
    if (!title.isNull()) {
        titleBand_ = makeTitleBand(panelWidth, title);
        addSubview(noticeView_, titleBand_);
        band = kBandHeight;
    }

    contentView_ = contentView;
    heldContent_ = contentView;
    const QSizeF content = viewFrame(contentView).size();
    setViewFrame(contentView, {0, band, content.width(), content.height()});
    addSubview(noticeView_, contentView);
    setViewHidden(contentView, false);

    const QSizeF panel(content.width(), band + content.height() + kBarHeight);
    QPointF center = viewCenter(noticeView_);
    if (host.width() > kDocumentHostWidth)
        center = host.center();
    setViewFrame(noticeView_,
                 {center.x() - panel.width() / 2, center.y() - panel.height() / 2, panel.width(), panel.height()});
    setClipsToBounds(noticeView_, true);
    ViewLayer::of(noticeView_)->setCornerRadius(3);

    if (!bottomView_->showButtons({cancelButtonTitle, confirmButtonTitle, isWarning_},
                                  {0, band + content.height(), panel.width(), kBarHeight})) {
        // Nothing to tap: the dialog keeps the mode and delegate it had.
        return;
    }
    noticeMode_ = noticeMode;
    delegate_ = delegate;
}

void LuvoNoticeView::showNoticeView()
{
    if (!superView_)
        return;
    // A text form hands the keyboard to its own field once shown.
    if (noticeMode_ != kNoticeModeTextField && noticeMode_ != kNoticeModeTextView)
        endEditingBeneath(this);
    addSubview(superView_, this);
    setViewHidden(this, false);
    raise();
}

void LuvoNoticeView::showPlainTextNoticeView(QWidget* superView, const QString& title, const QString& content,
                                             const QString& cancelButtonTitle, const QString& confirmButtonTitle,
                                             int noticeMode, LuvoNoticeViewDelegate* delegate)
{
    const qreal w = std::trunc(viewFrame(noticeView_).width());
    Label* label = makeMessageLabel(content);
    setViewTag(label, kPlainTextTag);
    const qreal h = textSize(content, label->font(), {w - 20, 1000}).height();
    setViewFrame(label, {10, 10, w - 20, h + 30});
    auto* holder = new View(QRectF(0, 0, w, h + 48));
    addSubview(holder, label);
    setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        superView, title, holder, cancelButtonTitle, confirmButtonTitle, noticeMode, delegate);
    showNoticeView();
}

void LuvoNoticeView::showPlainTextNoticeViewWithTitle(const QString& title, const QString& content,
                                                      const QString& cancelButtonTitle,
                                                      const QString& confirmButtonTitle, int noticeMode,
                                                      LuvoNoticeViewDelegate* delegate)
{
    showPlainTextNoticeView(keyWindow(), title, content, cancelButtonTitle, confirmButtonTitle, noticeMode, delegate);
}

void LuvoNoticeView::showPasswordNoticeView(QWidget* superView, const QString& title, const QString& content,
                                            const QString& placeHolder, const QString& cancelButtonTitle,
                                            const QString& confirmButtonTitle, int noticeMode,
                                            TextFieldDelegate* tfdelegate)
{
    const qreal w = std::trunc(viewFrame(noticeView_).width());
    auto* holder = new View(QRectF(0, 0, w, 180));
    addSubview(holder, makeTitleBand(w, title));

    Label* message = makeMessageLabel(content);
    const qreal mh = textSize(content, message->font(), {w - 20, 1000}).height();
    setViewFrame(message, {10, kBandHeight, w - 20, mh + 20});
    addSubview(holder, message);

    auto* field = new PWDTextField;
    setViewFrame(field, {10, kBandHeight + mh + 20, 260, 40});
    field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    field->setPlaceholder(placeHolder);
    field->setClearButtonMode(TextField::ViewMode::WhileEditing);
    field->setAutocapitalization(false);
    field->setAutocorrection(false);
    field->setAdjustsFontSizeToFitWidth(true);
    field->setDelegate(tfdelegate);
    addSubview(holder, field);
    passwordField_ = field;

    if (auto* host = dynamic_cast<LuvoNoticePasswordHost*>(superView)) {
        field->addTarget(
            superView, [host](TextField* sender) { host->textFieldEditchange(sender); },
            TextFieldEvent::EditingChanged);
        auto& center = NotificationCenter::defaultCenter();
        center.removeObserver(superView, kKeyboardWillShowNotification);
        center.removeObserver(superView, kKeyboardWillHideNotification);
        center.addObserver(superView, kKeyboardWillShowNotification,
                           [host](const Notification& n) { host->keyboardWillShow(n); });
        center.addObserver(superView, kKeyboardWillHideNotification,
                           [host](const Notification& n) { host->keyboardWillHide(n); });
    }
    setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        superView, QString(), holder, cancelButtonTitle, confirmButtonTitle, noticeMode, nullptr);
    showNoticeView();
}

void LuvoNoticeView::observeTextForms(bool textView)
{
    auto& center = NotificationCenter::defaultCenter();
    const char* names[] = {kKeyboardWillShowNotification, kKeyboardWillHideNotification,
                           textView ? kTextViewTextDidChangeNotification : kTextFieldTextDidChangeNotification,
                           textView ? kTextViewTextDidEndEditingNotification : kTextFieldTextDidEndEditingNotification};
    for (const char* name : names)
        center.removeObserver(this, name);
    center.addObserver(this, kKeyboardWillShowNotification, [this](const Notification& n) { keyboardWillShow(n); });
    // The panel stays where it is when the keyboard goes.
    center.addObserver(this, kKeyboardWillHideNotification, [](const Notification&) {});
    if (textView) {
        center.addObserver(this, kTextViewTextDidChangeNotification,
                           [this](const Notification&) { textViewChanged(); });
        center.addObserver(this, kTextViewTextDidEndEditingNotification,
                           [this](const Notification&) { strEntered_ = this->textView()->text(); });
    } else {
        center.addObserver(this, kTextFieldTextDidChangeNotification,
                           [this](const Notification&) { textFieldChanged(); });
        center.addObserver(this, kTextFieldTextDidEndEditingNotification,
                           [this](const Notification&) { strEntered_ = textField_->text(); });
    }
}

void LuvoNoticeView::showTextFieldNoticeView(QWidget* superView, const QString& title, const QString& text,
                                             const QString& placeholder, int textLengthMin, int textLengthMax,
                                             const QString& cancelButtonTitle, const QString& confirmButtonTitle,
                                             LuvoNoticeViewDelegate* delegate)
{
    observeTextForms(false);
    lblTextField_->setText(title);
    textField_->setText(text);
    textField_->setPlaceholder(placeholder);
    textLengthMin_ = textLengthMin;
    textLengthMax_ = textLengthMax;
    if (!textField_->leftView())
        textField_->setLeftView(new View(QRectF(0, 0, 10, viewFrame(textField_).height())));
    textField_->setLeftViewMode(TextField::ViewMode::Always);
    LuvoNoticeTextViewForm::styleInput(textField_);
    setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        superView, QString(), viewTextField_, cancelButtonTitle, confirmButtonTitle, kNoticeModeTextField, delegate);
    showNoticeView();
    // Focus once on screen: a field that is in no window yet cannot take the keyboard.
    textField_->becomeFirstResponder();
}

void LuvoNoticeView::showTextViewNoticeView(QWidget* superView, const QString& title, const QString& text,
                                            const QString& placeholder, int textLengthMin, int textLengthMax,
                                            const QString& cancelButtonTitle, const QString& confirmButtonTitle,
                                            LuvoNoticeViewDelegate* delegate)
{
    observeTextForms(true);
    textLengthMin_ = textLengthMin;
    textLengthMax_ = textLengthMax;
    viewTextView_->fill({title, text, placeholder, textLengthMax});
    setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        superView, QString(), viewTextView_, cancelButtonTitle, confirmButtonTitle, kNoticeModeTextView, delegate);
    showNoticeView();
    textView()->becomeFirstResponder();
}

void LuvoNoticeView::dismissNoticeView()
{
    removeFromSuperview(this);
}

void LuvoNoticeView::disableConfirmButton()
{
    confirmButton()->setEnabled(false);
}

void LuvoNoticeView::enabeleConfirmButton()
{
    confirmButton()->setEnabled(true);
}

void LuvoNoticeView::finishEditing()
{
    textField_->resignFirstResponder();
    textView()->resignFirstResponder();
}

void LuvoNoticeView::layoutLblTextCount(int count)
{
    viewTextView_->showCount(count, textLengthMax_);
}

bool LuvoNoticeView::composing(bool inTextView) const
{
    // Length checks wait until a Simplified Chinese composition is committed.
    if (Keyboard::primaryLanguage() != QLatin1String("zh-Hans"))
        return false;
    return inTextView ? textView()->hasMarkedText() : textField_->hasMarkedText();
}

void LuvoNoticeView::textFieldChanged()
{
    if (composing(false))
        return;
    const QString text = textField_->text();
    if (below(text.size(), textLengthMin_)) {
        disableConfirmButton();
        return;
    }
    if (above(text.size(), textLengthMax_))
        textField_->setText(text.left(textLengthMax_));
    enabeleConfirmButton();
}

void LuvoNoticeView::textViewChanged()
{
    const QString text = textView()->text();
    viewTextView_->showTyped(textLengthMax_);
    if (composing(true))
        return;
    if (below(text.size(), textLengthMin_)) {
        disableConfirmButton();
        return;
    }
    if (above(text.size(), textLengthMax_)) {
        textView()->setText(text.left(textLengthMax_));
        layoutLblTextCount(int(textView()->text().size()));
    }
    enabeleConfirmButton();
}

void LuvoNoticeView::onBtnClearClicked(Button*)
{
    viewTextView_->clear(textLengthMax_);
    disableConfirmButton();
}

void LuvoNoticeView::keyboardWillShow(const Notification& notification)
{
    if (!superView_)
        return;
    const qreal hostHeight = viewBounds(superView_).height();
    const qreal keyboard = notification.userInfo.value(kKeyboardFrameEndUserInfoKey).toRectF().height();
    const qint64 duration =
        qint64(notification.userInfo.value(kKeyboardAnimationDurationUserInfoKey).toDouble() * 1000);
    const QRectF panel = viewFrame(noticeView_);
    if (panel.bottom() <= hostHeight - keyboard)
        return;
    const QRectF raised(panel.left(), hostHeight - keyboard - panel.height(), panel.width(), panel.height());
    ViewAnimation::animateWithDuration(duration, [this, raised] { setViewFrame(noticeView_, raised); });
}

void LuvoNoticeView::onCancelButtonClicked(Button* button)
{
    if (buttonClick_) {
        buttonClick_(button ? viewTag(button) : 0);
        return;
    }
    if (callOptional(delegate(), [](LuvoNoticeViewDelegate& d) { d.clickedCancelButton(); }))
        return;
    callOptional(delegate(), [&](LuvoNoticeViewDelegate& d) { d.noticeViewClickedCancelBtn(this, button); });
}

void LuvoNoticeView::onConfirmButtonClicked(Button* button)
{
    QPointer<LuvoNoticeView> self(this);
    finishEditing();
    if (!self)
        return;
    if (buttonClick_) {
        buttonClick_(viewTag(button));
        return;
    }
    if (userData_.isValid()) {
        callOptional(delegate(),
                     [&](LuvoNoticeViewDelegate& d) { d.clickedConfirmButtonWithUserDataView(userData_, this); });
        return;
    }
    if (callOptional(delegate(), [](LuvoNoticeViewDelegate& d) { d.clickedConfirmButton(); }))
        return;
    const std::optional<bool> accepted =
        askOptional(delegate(), [&](LuvoNoticeViewDelegate& d) { return d.noticeViewClickedConfirmBtn(this, button); });
    if (!self || !accepted || *accepted)
        return;
    // Refused: the text form opens again, its text trimmed.
    if (noticeMode_ == kNoticeModeTextField) {
        textField_->becomeFirstResponder();
        const QString trimmed = textField_->text().trimmed();
        textField_->setText(trimmed);
        if (below(trimmed.size(), textLengthMin_))
            disableConfirmButton();
    } else if (noticeMode_ == kNoticeModeTextView) {
        textView()->becomeFirstResponder();
        const QString trimmed = textView()->text().trimmed();
        textView()->setText(trimmed);
        if (below(trimmed.size(), textLengthMin_))
            disableConfirmButton();
        layoutLblTextCount(int(trimmed.size()));
    }
}

void LuvoNoticeView::mousePressEvent(QMouseEvent* event)
{
    // The dialog covers its host: nothing beneath it gets a touch.
    event->accept();
    if (viewFrame(noticeView_).contains(event->position()))
        return;
    if (clickBackgroundToCancel_)
        onCancelButtonClicked(nullptr);
}
