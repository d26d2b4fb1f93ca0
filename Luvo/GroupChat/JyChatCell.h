// The base of the chat table's cells: the record shown (held weakly; the table owns it), the
// visibility flag kept on it, the target-action pairs the table hands over at set-up, and the
// portrait that opens the profile card.
#pragma once

#include "Luvo/GroupChat/JyBaseChatRecord.h"

#include "platform/clock.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/table_view.h"

#include <functional>

#include <vector>

class ImageView;
class JyChatCell;
class Label;

// What the table hears from text and picture cells (it forwards the cell's record).
class JyChatCellDelegate : public Protocol {
public:
    virtual void onMyTextChatCellDoubleTaped(JyChatCell* cell) { notImplemented(); }
    virtual void onSomeoneTextChatCellDoubleTaped(JyChatCell* cell) { notImplemented(); }
    virtual void onMyImageChatCellTapped(JyChatCell* cell) { notImplemented(); }
    virtual void onSomeoneImageChatCellTapped(JyChatCell* cell) { notImplemented(); }
    // A portrait was tapped: `userId` is whose it is.
    virtual void onChatCellPortraitTapped(int userId) { notImplemented(); }
};

// The bubble's touch area: a press held still 0.5 s is a long press, two taps within 0.3 s a double
// tap (on the platform clock).
class JyTouchArea : public View {
    Q_OBJECT
public:
    static constexpr qint64 kDoubleTapMs = 300;
    explicit JyTouchArea(const QRectF& frame, QWidget* parent = nullptr);
    std::function<void()> onLongPress;
    std::function<void()> onDoubleTap;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    qint64 lastTap_ = -1;
};

class JyChatCell : public TableViewCell {
    Q_OBJECT
public:
    // An action of the table's, sent with the record (retry, play).
    using RecordAction = std::function<void(const JyChatRecordPtr& record)>;
    static constexpr qreal kPortraitSide = 40;

    explicit JyChatCell(const QString& identifier);

    // Set-up, once: what every cell does, then the cell's own views.
    virtual void cellDidLoad();
    // The set-up of the cells with actions.
    void cellDidLoadAndAction(QObject* target, RecordAction action);
    void cellDidLoadAndRetryActionAndPlayAction(QObject* target, RecordAction retry, RecordAction play);

    // Configure for a record; `icons` are the placeholder portraits by gender.
    virtual void setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons) {}

    // The table tells these when the row shows and when it has left.
    virtual void willDisplay();
    virtual void didEndDisplay();

    JyChatRecordPtr record() const { return record_.lock(); }
    JyChatCellDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(JyChatCellDelegate* delegate) { delegate_ = delegate; }
    Button* portraitButton() const { return portrait_; }

protected:
    // The portrait at `frame`, opening the card of `userId()`.
    Button* makePortrait(const QRectF& frame);
    // An own cell's send marks in `parent`, hidden until a state shows one: the retry button and
    // the "sending" mark, each with its top-left at `at`.
    Button* makeRetryButton(const QPointF& at, QWidget* parent);
    ImageView* makeSendingIndicator(const QPointF& at, QWidget* parent);
    // Another's cell: the sender's name over the bubble.
    Label* makeNameLabel();
    virtual int portraitUserId() const;
    void sendRetry();
    void sendPlay();

    std::weak_ptr<JyBaseChatRecord> record_;
    QPointer<QObject> target_;
    RecordAction retryAction_;
    RecordAction playAction_;
    Button* portrait_ = nullptr;
    WeakDelegate<JyChatCellDelegate> delegate_;
};

// The current user's portrait, gender (1 male, else 0) and id, read once at an own cell's set-up.
struct JyCurrentUserLook {
    QString portrait;
    int gender = 0;
    int userId = 0;
    static JyCurrentUserLook read();
};

// The placeholder of `gender` among the table's three (0 female, 1 male, 2 not known yet).
ImagePtr defaultIconOf(const std::vector<ImagePtr>& icons, int gender);
// The sliding "sending" mark: at `start`, moving 10 points left in 1 s, over and over.
void startSendingSlide(QWidget* indicator, const QRectF& start);
void stopSendingSlide(QWidget* indicator);
// A stretchable bubble picture of the chat (caps 15 left and right, 25 top).
ImagePtr chatBubble(const QString& name);
