// The row of the message centre and of the typed lists of the secretary and the dynamic messages:
// head picture (round) under the badge button, title, time, text, arrow and a 0.6-point line. Its
// text is plain or, with emoticon codes, a rich-text label laid over the text label. A press held
// 0.5 s (platform clock) is a long press, reported through `onLongPress`; the release after it
// selects nothing.
#pragma once

#include "platform/clock.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/long_press_gesture.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>
#include <optional>

class RichTextLabel;

class UserMessageListCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 61;
    static inline const QString kReuseIdentifier = QStringLiteral("MessageCell");

    explicit UserMessageListCell(const QString& reuseIdentifier = kReuseIdentifier);

    Label* titleLabel() const { return titleLabel_; }
    Label* contentLabel() const { return contentLabel_; }
    Label* timeLabel() const { return timeLabel_; }
    ImageView* headIcon() const { return headIcon_; }
    Button* btnForBadget() const { return btnForBadget_; }
    View* bottomLineView() const { return bottomLineView_; }
    ImageView* arrowIcon() const { return arrowIcon_; }
    // The rich text over the text label, or nullptr while the text is plain.
    RichTextLabel* richContent() const;

    // Cleans the row for another use: no rich text, no long press, no head button action, and no
    // head picture still to come for the row it showed before.
    void prepareForReuse() override;
    // The text: plain without markup, else the markup in a rich-text label of `frame` (in the
    // text label's coordinates) in light grey.
    void setContent(const QString& text, const std::optional<QString>& markup, const QRectF& frame);

    std::function<void()> onLongPress;
    std::function<void(int tag)> onHeadButton;

protected:
private:
    QPointer<Label> titleLabel_;
    QPointer<Label> contentLabel_;
    QPointer<Label> timeLabel_;
    QPointer<ImageView> headIcon_;
    QPointer<Button> btnForBadget_;
    QPointer<View> bottomLineView_;
    QPointer<ImageView> arrowIcon_;
    QPointer<LongPressGestureRecognizer> longPress_;
};
