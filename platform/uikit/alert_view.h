// The platform's alert view and action sheet. Neither blocks: show() puts the alert over the key
// window and returns; a tap on a button tells the delegate (and the handler, if one is set) with
// the button's index, then the alert goes.
//
// Alert buttons: the cancel button (when given) is index 0, the other titles follow in order;
// addButtonWithTitle appends. Action sheet buttons: the destructive button (when given) is index
// 0, then the other titles, then the cancel button last.
//
// Calls on a tap, in order: ...ClickedButtonAtIndex, ...WillDismissWithButtonIndex, then, once the
// alert has faded out (kDismissDurationMs on the platform clock), ...DidDismissWithButtonIndex.
// dismissWithClickedButtonIndex(i, animated) dismisses from code: the will/did dismiss calls only.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/text_input.h"

#include <QStringList>
#include <QVariant>

#include <functional>

// What the alert view and the action sheet share: titled buttons by index, the handler, what a tap
// does and how going away begins.
class ButtonAlertView : public View {
    Q_OBJECT
public:
    int tag() const { return viewTag(this); }
    void setTag(int tag) { setViewTag(this, tag); }
    // Also called with the index after the delegate's click call (the block form some screens use).
    void setClickedHandler(std::function<void(int buttonIndex)> handler) { handler_ = std::move(handler); }

    int numberOfButtons() const { return int(buttonTitles_.size()); }
    QString buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    // The button drawn for an index (tests tap it).
    Button* buttonAtIndex(int index) const;

    bool isVisible() const { return visible_; }
    virtual void dismissWithClickedButtonIndex(int buttonIndex, bool animated) = 0;

protected:
    // The delegate's click and will-dismiss calls.
    virtual void tellClickedButtonAtIndex(int index) = 0;
    virtual void tellWillDismissWithButtonIndex(int index) = 0;
    // The delegate hears of the tap, then the handler; then the alert goes. Either may delete it,
    // and taps while it goes are ignored.
    void buttonTapped(int index);
    // Marks the alert as going and tells the delegate it will; false when it was not showing or
    // the delegate deleted it.
    bool beginDismissing(int buttonIndex);

    std::function<void(int)> handler_;
    QStringList buttonTitles_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    bool dismissing_ = false;
    std::vector<QPointer<Button>> buttons_;
};

class AlertView;

class AlertViewDelegate : public Protocol {
public:
    virtual void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) {}
    virtual void willPresentAlertView(AlertView* alertView) {}
    virtual void didPresentAlertView(AlertView* alertView) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView* alertView, int buttonIndex) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) {}
};

class AlertView : public ButtonAlertView {
    Q_OBJECT
public:
    enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };
    static constexpr qint64 kDismissDurationMs = 200;

    AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
              const QString& cancelButtonTitle, const QStringList& otherButtonTitles = {});

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString message() const { return message_; }
    void setMessage(const QString& message);
    AlertViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }
    // Any value the caller wants back in the delegate.
    QVariant userData() const { return userData_; }
    void setUserData(const QVariant& data) { userData_ = data; }

    Style alertViewStyle() const { return style_; }
    void setAlertViewStyle(Style style);
    // The text fields of the input styles (0: text or login, 1: password of the login style).
    TextField* textFieldAtIndex(int index) const;

    // The buttons are named "alertButton<index>".
    int addButtonWithTitle(const QString& title);
    int firstOtherButtonIndex() const;

    // Over the key window, on top.
    void show();
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated) override;

protected:
    // For a sheet that rises from the window's bottom edge instead of the centred box: the panel
    // spans the window's width with only its top corners rounded. Set before show().
    void setPresentedFromBottomEdge(bool fromBottom);

    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void tellClickedButtonAtIndex(int index) override;
    void tellWillDismissWithButtonIndex(int index) override;

private:
    void rebuild();

    QString title_;
    QString message_;
    WeakDelegate<AlertViewDelegate> delegate_;
    QVariant userData_;
    Style style_ = Style::Default;
    bool fromBottomEdge_ = false;
    View* panel_;
    Label* titleLabel_;
    Label* messageLabel_;
    std::vector<QPointer<TextField>> fields_;
};

class ActionSheet;

class ActionSheetDelegate : public Protocol {
public:
    virtual void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) {}
};

class ActionSheet : public ButtonAlertView {
    Q_OBJECT
public:
    static constexpr qint64 kAnimationDurationMs = 300;

    ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                const QString& destructiveButtonTitle, const QStringList& otherButtonTitles = {});

    QString title() const { return title_; }
    ActionSheetDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ActionSheetDelegate* delegate) { delegate_ = delegate; }

    int addButtonWithTitle(const QString& title);
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const;

    // Covers `view`'s window and slides the buttons up from its bottom edge.
    void showInView(QWidget* view);
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated) override;

protected:
    void tellClickedButtonAtIndex(int index) override;
    void tellWillDismissWithButtonIndex(int index) override;

private:
    void build();

    QString title_;
    WeakDelegate<ActionSheetDelegate> delegate_;
    int destructiveIndex_ = -1;
    View* panel_ = nullptr;
};
