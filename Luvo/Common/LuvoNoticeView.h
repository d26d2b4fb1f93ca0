// The application's one dialog: a rounded panel over a view that covers its host, with an
// optional title band, a content area and a bar of one or two buttons. It lays itself out and
// reports taps; the caller keeps it (Retained<LuvoNoticeView>), decides what a tap means and
// removes it with dismissNoticeView().
//
//   notice_ = LuvoNoticeView::loadFromNib();
//   notice_->showPlainTextNoticeView(view(), {}, "Delete this account?", "Cancel", "Delete", 3, this);
//
// Taps go to the buttonClick block when one is set (with the button's tag: 0 cancel, 1 confirm),
// else to the delegate's optional operations in a fixed order (see the protocol). Modes 17 and 18
// are the dialog's own one-line and multi-line text forms, which keep the entered text within
// textLengthMin..textLengthMax characters (UTF-16 units) and leave it in strEntered.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoNoticeButtonBar.h"
#include "Luvo/Common/LuvoNoticeTextViewForm.h"
#include "Luvo/Common/PWDTextField.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/text_input.h"

#include <QVariant>

#include <functional>

class LuvoNoticeView;
struct Notification;

class LuvoNoticeViewDelegate : public Protocol {
public:
    // Cancel: the first of these two that the delegate answers.
    virtual void clickedCancelButton() { notImplemented(); }
    // `button` is nullptr for a tap on the covered area. The result is not used.
    virtual bool noticeViewClickedCancelBtn(LuvoNoticeView* noticeView, Button* button)
    {
        notImplemented();
        return true;
    }
    // Confirm of a dialog without userData: the first of these two that the delegate answers.
    virtual void clickedConfirmButton() { notImplemented(); }
    // NO keeps the text form open for correction.
    virtual bool noticeViewClickedConfirmBtn(LuvoNoticeView* noticeView, Button* button)
    {
        notImplemented();
        return true;
    }
    // Confirm of a dialog that carries userData: only this one is tried.
    virtual void clickedConfirmButtonWithUserDataView(const QVariant& userData, LuvoNoticeView* noticeView)
    {
        notImplemented();
    }
};

// What the host of the password form answers: the field's editing changes and the keyboard.
class LuvoNoticePasswordHost {
public:
    virtual ~LuvoNoticePasswordHost() = default;
    virtual void textFieldEditchange(TextField* textField) {}
    virtual void keyboardWillShow(const Notification& notification) {}
    virtual void keyboardWillHide(const Notification& notification) {}
};

class LuvoNoticeView : public View {
    Q_OBJECT
public:
    static constexpr int kNoticeModeTextField = 17;
    static constexpr int kNoticeModeTextView = 18;
    static constexpr int kPlainTextTag = 456789;
    static constexpr qreal kBarHeight = LuvoNoticeButtonBar::kHeight;
    static constexpr qreal kBandHeight = 38;

    // The dialog as its interface document lays it out (for a 320-point-wide host).
    static LuvoNoticeView* loadFromNib();
    LuvoNoticeView();
    ~LuvoNoticeView() override;

    // --- Showing ---------------------------------------------------------------------------------
    // Lays the dialog out around `contentView` (no host or no content: nothing happens).
    void setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        QWidget* superView, const QString& title, QWidget* contentView, const QString& cancelButtonTitle,
        const QString& confirmButtonTitle, int noticeMode, LuvoNoticeViewDelegate* delegate);
    // Adds the dialog to its host, on top.
    void showNoticeView();
    void showPlainTextNoticeView(QWidget* superView, const QString& title, const QString& content,
                                 const QString& cancelButtonTitle, const QString& confirmButtonTitle, int noticeMode,
                                 LuvoNoticeViewDelegate* delegate);
    // On the application's window.
    void showPlainTextNoticeViewWithTitle(const QString& title, const QString& content,
                                          const QString& cancelButtonTitle, const QString& confirmButtonTitle,
                                          int noticeMode, LuvoNoticeViewDelegate* delegate);
    // `superView` is also the form's host: when it answers LuvoNoticePasswordHost it hears the
    // field's editing changes and the keyboard notices. The host uses buttonClick.
    void showPasswordNoticeView(QWidget* superView, const QString& title, const QString& content,
                                const QString& placeHolder, const QString& cancelButtonTitle,
                                const QString& confirmButtonTitle, int noticeMode, TextFieldDelegate* tfdelegate);
    void showTextFieldNoticeView(QWidget* superView, const QString& title, const QString& text,
                                 const QString& placeholder, int textLengthMin, int textLengthMax,
                                 const QString& cancelButtonTitle, const QString& confirmButtonTitle,
                                 LuvoNoticeViewDelegate* delegate);
    void showTextViewNoticeView(QWidget* superView, const QString& title, const QString& text,
                                const QString& placeholder, int textLengthMin, int textLengthMax,
                                const QString& cancelButtonTitle, const QString& confirmButtonTitle,
                                LuvoNoticeViewDelegate* delegate);

    void dismissNoticeView();
    void disableConfirmButton();
    void enabeleConfirmButton();
    void finishEditing();
    // The counter "count/textLengthMax".
    void layoutLblTextCount(int count);

    // --- State -----------------------------------------------------------------------------------
    QWidget* superView() const { return superView_; }
    QWidget* contentView() const { return contentView_; }
    int noticeMode() const { return noticeMode_; }
    void setNoticeMode(int mode) { noticeMode_ = mode; }
    LuvoNoticeViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(LuvoNoticeViewDelegate* delegate) { delegate_ = delegate; }
    std::function<void(int tag)> buttonClick() const { return buttonClick_; }
    void setButtonClick(std::function<void(int tag)> block) { buttonClick_ = std::move(block); }
    QVariant userData() const { return userData_; }
    void setUserData(const QVariant& data) { userData_ = data; }
    QString strEntered() const { return strEntered_; }
    void setStrEntered(const QString& text) { strEntered_ = text; }
    bool isWarning() const { return isWarning_; }
    void setIsWarning(bool warning) { isWarning_ = warning; }
    bool clickBackgroundToCancel() const { return clickBackgroundToCancel_; }
    void setClickBackgroundToCancel(bool cancel) { clickBackgroundToCancel_ = cancel; }
    int tag() const { return viewTag(this); }
    void setTag(int tag) { setViewTag(this, tag); }

    // --- The document's views ----------------------------------------------------------------------
    View* noticeView() const { return noticeView_; }
    Label* titleLabel() const { return titleLabel_; }
    Button* cancelButton() const { return bottomView_->cancelButton(); }
    Button* confirmButton() const { return bottomView_->confirmButton(); }
    ImageView* bkgImageView() const { return bkgImageView_; }
    View* viewTextField() const { return viewTextField_; }
    Label* lblTextField() const { return lblTextField_; }
    TextField* textField() const { return textField_; }
    View* viewTextView() const { return viewTextView_; }
    Label* lblTextViewTitle() const { return viewTextView_->titleLabel(); }
    Label* lblTextViewPlaceholder() const { return viewTextView_->placeholderLabel(); }
    TextView* textView() const { return viewTextView_->textView(); }
    Button* btnTextViewClear() const { return viewTextView_->clearButton(); }
    Label* lblTextViewCount() const { return viewTextView_->countLabel(); }
    View* line1View() const { return bottomView_->line1View(); }
    View* line2View() const { return bottomView_->line2View(); }
    View* bottomView() const { return bottomView_; }
    // The password form's field, while that form is laid out.
    PWDTextField* passwordField() const { return passwordField_; }
    // The title band of the last layout, when it had one.
    Label* titleBand() const { return titleBand_; }

    // --- Taps ------------------------------------------------------------------------------------
    // `button` is nullptr for a tap on the covered area (clickBackgroundToCancel).
    void onCancelButtonClicked(Button* button);
    void onConfirmButtonClicked(Button* button);
    void onBtnClearClicked(Button* button);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildDocument();
    void observeTextForms(bool textView);
    void textFieldChanged();
    void textViewChanged();
    void keyboardWillShow(const Notification& notification);
    bool composing(bool textView) const;

    QPointer<QWidget> superView_;
    QPointer<QWidget> contentView_;
    int noticeMode_ = 0;
    WeakDelegate<LuvoNoticeViewDelegate> delegate_;
    std::function<void(int)> buttonClick_;
    QVariant userData_;
    QString strEntered_;
    bool isWarning_ = false;
    bool clickBackgroundToCancel_ = false;
    int textLengthMin_ = 0;
    int textLengthMax_ = 0;

    View* noticeView_ = nullptr;
    Label* titleLabel_ = nullptr;
    ImageView* bkgImageView_ = nullptr;
    View* viewTextField_ = nullptr;
    Label* lblTextField_ = nullptr;
    TextField* textField_ = nullptr;
    LuvoNoticeTextViewForm* viewTextView_ = nullptr; // the multi-line text form
    LuvoNoticeButtonBar* bottomView_ = nullptr;
    QPointer<Label> titleBand_;
    QPointer<PWDTextField> passwordField_;
    Retained<QWidget> heldContent_;
    // The text forms' panels live with the dialog while another content shows.
    Retained<View> keepTextFieldPanel_;
    Retained<View> keepTextViewPanel_;
};
