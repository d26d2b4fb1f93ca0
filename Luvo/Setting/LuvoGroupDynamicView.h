// The card of one application to the user's group: the applicant's picture, name and the time,
// "Apply Join <group>:<reason>" on as many lines as it needs, and the Ignore and Agree buttons (or
// "Ignored" / "Agreed" once answered). Its tag is the row. A press held 0.5 s asks the delegate to
// offer deletion.
#pragma once

#include "Luvo/Setting/LuvoGroupDynamicDataSource.h"
#include "platform/clock.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>

class LuvoGroupDynamicView;

class LuvoGroupDynamicViewDelegate : public Protocol {
public:
    virtual void agreeButtonClicked(LuvoGroupDynamicView* view) { notImplemented(); }
    virtual void ignoreButtonClicked(LuvoGroupDynamicView* view) { notImplemented(); }
    virtual void longPressGestureWithDeleteMessage(LuvoGroupDynamicView* view) { notImplemented(); }
};

class LuvoGroupDynamicView : public View {
    Q_OBJECT
public:
    LuvoGroupDynamicView(const QRectF& frame, const LuvoApplicationRow& info, int index, bool withLongPress);

    // The card's height: the text's (at least 34) and 75.
    static int calculateViewHeight(const LuvoApplicationRow& info);
    // The text of the card.
    static QString contentText(const LuvoApplicationRow& info);

    void updateView(const LuvoApplicationRow& info);

    LuvoGroupDynamicViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(LuvoGroupDynamicViewDelegate* delegate) { delegate_ = delegate; }
    Button* agreeButton() const { return agreeButton_; }
    Button* ignoreButton() const { return ignoreButton_; }
    Label* contentLabel() const { return contentLabel_; }
    Label* nameLabel() const { return nameLabel_; }
    View* line2View() const { return line2View_; }
    void showDeleteMessage();
    // A tap on the card (not on its buttons): the card covers its row.
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WeakDelegate<LuvoGroupDynamicViewDelegate> delegate_;
    QPointer<Button> agreeButton_;
    QPointer<Button> ignoreButton_;
    QPointer<ImageView> headsImageView_;
    QPointer<Label> timeLabel_;
    QPointer<Label> nameLabel_;
    QPointer<Label> contentLabel_;
    QPointer<View> line2View_;
};
