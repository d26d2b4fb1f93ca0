// The dialog after a follow from the follow prompt: offers the host's live-start notice. It covers
// its parent, so the room behind cannot be touched, and goes with either of its buttons; the
// confirm button runs the subscribe action first. Main thread only.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>

class JyFollowPromptDialog : public View {
    Q_OBJECT
public:
    using Block = std::function<void()>;
    static constexpr qreal kBoxWidth = 260;
    static constexpr qreal kBoxHeight = 150;

    JyFollowPromptDialog();

    void showInParent(QWidget* parent, Block onSubscribeBlock);
    void onBottomButtons(Button* button);

    QWidget* dialog() const { return dialog_; }
    Label* lblTitle() const { return lblTitle_; }
    Label* lblContent() const { return lblContent_; }
    Button* btnCancel() const { return btnCancel_; }
    Button* btnConfirm() const { return btnConfirm_; }

protected:
    // The cover swallows every touch.
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}

private:
    QPointer<QWidget> dialog_;
    QPointer<Label> lblTitle_;
    QPointer<Label> lblContent_;
    QPointer<Button> btnCancel_;
    QPointer<Button> btnConfirm_;
    Block onSubscribeBlock_;
};
