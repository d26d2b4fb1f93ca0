/*
 * Sizes a text row from the size stored in its record and places every view relative to the label.
 * setInfoAndDefaultIcons must run before willDisplay, which centres the sending slide on the
 * label's frame. The bubble has a normal and a highlighted picture: a long press sets the
 * highlighted one once the menu is visible, and the menu's hide notification, or the next record,
 * restores the normal one.
 */
#include "Luvo/GroupChat/JyTextChatCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/GroupChat/JyChatView.h"
#include "Luvo/GroupChat/JyTextRecord.h"

#include "platform/notification_center.h"

namespace {

constexpr qreal kLabelFontSize = 14;

} // namespace

JyTextChatCell::JyTextChatCell(const QString& identifier, bool mine) : JyChatCell(identifier), mine_(mine)
{
    // The edit menu is shared, so its hiding resets the bubble of every text cell, not just the
    // one that opened it.
    NotificationCenter::defaultCenter().addObserver(
        this, kMenuControllerDidHideMenuNotification,
        [this](const Notification&) { bubbleImage_->setImage(chatBubble(bubbleName(false))); });
}

JyTextChatCell::~JyTextChatCell()
{
    // The observer captures this, so it must be gone before the cell is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString JyTextChatCell::bubbleName(bool highlighted) const
{
    const QString base = mine_ ? QStringLiteral("ChattingMyTextBG") : QStringLiteral("ChattingSomeBodyTextBG");
    return highlighted ? base + QStringLiteral("_Highlighted") : base;
}

void JyTextChatCell::cellDidLoad()
{
    JyChatCell::cellDidLoad();
    bubbleArea_ = new JyTouchArea(QRectF(), contentView());
    bubbleArea_->setObjectName(QStringLiteral("bubbleArea"));
    bubbleImage_ = new ImageView(QRectF(), bubbleArea_);
    bubbleImage_->setObjectName(QStringLiteral("bubbleImage"));
    bubbleImage_->setImage(chatBubble(bubbleName(false)));
    bubbleImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_ = new RichTextLabel(QRectF(), bubbleArea_);
    label_->setObjectName(QStringLiteral("richText"));
    label_->setFont(systemFontOfSize(kLabelFontSize));
    label_->setImageProvider(&JyChatView::emoticonPicture);
    label_->setTextColor(mine_ ? LuvoPalette::kAccent : LuvoPalette::kBodyText);
    bubbleArea_->onLongPress = [this] { longPressed(); };
    bubbleArea_->onDoubleTap = [this] { doubleTapped(); };
    makePortrait(mine_ ? QRectF(275, 5, kPortraitSide, kPortraitSide) : QRectF(3, 5, kPortraitSide, kPortraitSide));
    if (mine_) {
        // Read once per loaded cell, so later records in the same cell show the same own portrait.
        me_ = JyCurrentUserLook::read();
        indicator_ = makeSendingIndicator({0, 0}, bubbleArea_);
        retry_ = makeRetryButton({0, 0}, bubbleArea_);
    } else {
        nameLabel_ = makeNameLabel();
    }
}

void JyTextChatCell::setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons)
{
    record_ = record;
    const auto* text = dynamic_cast<const JyTextRecord*>(record.get());
    if (!text)
        return;
    const QSizeF size = text->contentSize();
    // For an own text of 100 by 20 the area is 217 wide and 53 high and starts at x = 103. The
    // lower limits of 48 and 61 take over for very short text, so that the row does not shrink
    // further.
    const qreal areaWidth = size.width() + 117;
    const qreal rowHeight = mine_ ? std::max<qreal>(size.height() + 33, 48) : std::max<qreal>(size.height() + 45, 61);
    setViewFrame(bubbleArea_, QRectF(mine_ ? 320 - areaWidth : 0, 0, areaWidth, rowHeight));
    // In that example the label lies at x = 54.5, y = 20 inside the area. Another member's label
    // starts at y = 33, below the name.
    const QRectF labelFrame((areaWidth - size.width()) / 2 - (mine_ ? 4 : 1), mine_ ? 20 : 33, size.width(),
                            size.height());
    setViewFrame(label_, labelFrame);
    label_->setComponents(RichTextLabel::extractTextStyle(text->strTextHtml()));
    // The bubble is 24 wider than the text, split 10 and 14 with the larger part on the portrait's
    // side. An own bubble thus starts at 44.5 in its area whatever the text width.
    setViewFrame(bubbleImage_,
                 mine_ ? QRectF(labelFrame.x() - 10, labelFrame.y() - 12, size.width() + 24, size.height() + 22)
                       : QRectF(labelFrame.x() - 14, labelFrame.y() - 12, size.width() + 24, size.height() + 22));
    // A reused cell may still carry the highlighted bubble of its earlier row.
    bubbleImage_->setImage(chatBubble(bubbleName(false)));
    if (mine_) {
        WebImage::setImageWithURL(portrait_, me_.portrait, defaultIconOf(icons, me_.gender));
        // The button spans x 19 to 43, just left of the bubble's fixed start at 44.5, and is
        // centred on the text's height.
        const qreal middle = labelFrame.center().y();
        setViewFrame(retry_, QRectF(19, middle - 12, 24, 24));
    } else if (const auto* sender = dynamic_cast<const JySenderDetails*>(record.get())) {
        WebImage::setImageWithURL(portrait_, sender->strHeadIcon(), defaultIconOf(icons, sender->gender()));
        nameLabel_->setText(sender->strNickname());
    }
}

void JyTextChatCell::longPressed()
{
    EditMenu::shared()->setTargetRectInView(bubbleImage_->geometry(), bubbleArea_, this);
    EditMenu::shared()->setMenuVisible(true);
    // Highlight only if the menu really appeared; otherwise no hide notification would follow to
    // undo it.
    if (EditMenu::shared()->isMenuVisible())
        bubbleImage_->setImage(chatBubble(bubbleName(true)));
}

void JyTextChatCell::doubleTapped()
{
    if (mine_)
        callOptional(delegate(), [this](JyChatCellDelegate& d) { d.onMyTextChatCellDoubleTaped(this); });
    else
        callOptional(delegate(), [this](JyChatCellDelegate& d) { d.onSomeoneTextChatCellDoubleTaped(this); });
}

void JyTextChatCell::performAction(const QString& action)
{
    if (action == QLatin1String("copy"))
        copy();
}

void JyTextChatCell::copy()
{
    // Copies the whole text, including what the bubble cut off. The cast gives null for a missing
    // record or another kind, and the pasteboard then stays as it was.
    if (const auto* text = dynamic_cast<const JyTextRecord*>(record().get()))
        Pasteboard::setString(text->strTextNetwork());
}

void JyMyTextChatCell::willDisplay()
{
    JyChatCell::willDisplay();
    const JyChatRecordPtr r = record();
    // A cell without a record is treated as sent, which hides both the slide and the retry button.
    const int status = r ? r->eStatus() : JyChatStatusSent;
    const qreal middle = viewFrame(label_).center().y();
    if (status == JyChatStatusSending || status == JyChatStatusWaiting) {
        setViewHidden(retry_, true);
        startSendingSlide(indicator_, QRectF(19, middle - 10, 20, 20));
    } else {
        stopSendingSlide(indicator_);
        setViewHidden(retry_, status != JyChatStatusFailed);
    }
}

void JyMyTextChatCell::didEndDisplay()
{
    JyChatCell::didEndDisplay();
    stopSendingSlide(indicator_);
}
