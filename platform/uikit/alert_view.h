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

class AlertView;

class AlertViewDelegate : public Protocol {
public:
    virtual void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) {}
    virtual void willPresentAlertView(AlertView* alertView) {}
    virtual void didPresentAlertView(AlertView* alertView) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView* alertView, int buttonIndex) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) {}
};

class AlertView : public View {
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
    int tag() const { return viewTag(this); }
    void setTag(int tag) { setViewTag(this, tag); }
    // Any value the caller wants back in the delegate.
    QVariant userData() const { return userData_; }
    void setUserData(const QVariant& data) { userData_ = data; }
    // Also called with the index after the delegate's click call (the block form some screens use).
    void setClickedHandler(std::function<void(int buttonIndex)> handler) { handler_ = std::move(handler); }

    Style alertViewStyle() const { return style_; }
    void setAlertViewStyle(Style style);
    // The text fields of the input styles (0: text or login, 1: password of the login style).
    TextField* textFieldAtIndex(int index) const;

    int addButtonWithTitle(const QString& title);
    int numberOfButtons() const { return int(buttonTitles_.size()); }
    QString buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    int firstOtherButtonIndex() const;
    // The button drawn for an index (tests tap it; named "alertButton<index>").
    Button* buttonAtIndex(int index) const;

    bool isVisible() const { return visible_; }
    // Over the key window, on top.
    void show();
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    void buttonTapped(int index);
    void rebuild();

    QString title_;
    QString message_;
    WeakDelegate<AlertViewDelegate> delegate_;
    QVariant userData_;
    std::function<void(int)> handler_;
    Style style_ = Style::Default;
    QStringList buttonTitles_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    bool dismissing_ = false;
    View* panel_;
    Label* titleLabel_;
    Label* messageLabel_;
    std::vector<QPointer<Button>> buttons_;
    std::vector<QPointer<TextField>> fields_;
};

class ActionSheet;

class ActionSheetDelegate : public Protocol {
public:
    virtual void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) {}
};

class ActionSheet : public View {
    Q_OBJECT
public:
    static constexpr qint64 kAnimationDurationMs = 300;

    ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                const QString& destructiveButtonTitle, const QStringList& otherButtonTitles = {});

    QString title() const { return title_; }
    ActionSheetDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ActionSheetDelegate* delegate) { delegate_ = delegate; }
    int tag() const { return viewTag(this); }
    void setTag(int tag) { setViewTag(this, tag); }
    // Called with the index after the delegate (the block callbacks some screens use).
    void setClickedHandler(std::function<void(int buttonIndex)> handler) { handler_ = std::move(handler); }

    int addButtonWithTitle(const QString& title);
    int numberOfButtons() const { return int(buttonTitles_.size()); }
    QString buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const;
    Button* buttonAtIndex(int index) const;

    bool isVisible() const { return visible_; }
    // Covers `view`'s window and slides the buttons up from its bottom edge.
    void showInView(QWidget* view);
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

private:
    void buttonTapped(int index);
    void build();

    QString title_;
    WeakDelegate<ActionSheetDelegate> delegate_;
    std::function<void(int)> handler_;
    QStringList buttonTitles_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    bool visible_ = false;
    bool dismissing_ = false;
    View* panel_ = nullptr;
    std::vector<QPointer<Button>> buttons_;
};
