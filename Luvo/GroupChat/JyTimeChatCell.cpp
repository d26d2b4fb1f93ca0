/*
 * Draws the time and system rows as a rounded grey label centred in an area of 320 by 30 points.
 * The time cell measures its string itself, while the system cell relies on the size its record
 * has stored.
 */
#include "Luvo/GroupChat/JyTimeChatCell.h"

#include "Luvo/GroupChat/JySystemRecord.h"

namespace {

constexpr qreal kNoticeFontSize = 12;
const QColor kLabelBackground(200, 200, 200);
constexpr qreal kTimeFontSize = 13;

Label* makePill(QWidget* parent, qreal fontSize)
{
    auto* label = new Label(QRectF(0, 6, 100, JyTimeChatCell::kPillHeight), parent);
    label->setFont(systemFontOfSize(fontSize));
    label->setTextColor(Qt::white);
    label->setTextAlignment(Qt::AlignHCenter);
    ViewLayer::of(label)->setBackgroundColor(kLabelBackground);
    ViewLayer::of(label)->setCornerRadius(JyTimeChatCell::kPillHeight / 2);
    ViewLayer::of(label)->setMasksToBounds(true);
    return label;
}

} // namespace

void JyTimeChatCell::cellDidLoad()
{
    JyChatCell::cellDidLoad();
    label_ = makePill(contentView(), kTimeFontSize);
    label_->setObjectName(QStringLiteral("timeLabel"));
}

void JyTimeChatCell::setTime(const QString& time)
{
    label_->setText(time);
    // The extra pill height leaves half of it at either end, so the round corners do not cut into
    // the text.
    const qreal width = textSize(time, systemFontOfSize(kTimeFontSize), QSizeF(320, 1000)).width() + kPillHeight;
    setViewFrame(label_, QRectF((320 - width) / 2, (30 - kPillHeight) / 2, width, kPillHeight));
}

void JySystemChatCell::cellDidLoad()
{
    JyChatCell::cellDidLoad();
    label_ = makePill(contentView(), kNoticeFontSize);
    label_->setObjectName(QStringLiteral("noticeLabel"));
}

void JySystemChatCell::setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>&)
{
    record_ = record;
    const auto* system = dynamic_cast<const JySystemRecord*>(record.get());
    if (!system)
        return;
    label_->setText(system->strContent());
    // The width already includes the record's margin. A text height of 14 gives 18 and y = 6; a
    // height of 20 gives 24 and y = 3.
    const QSizeF size(system->contentSize().width(), std::max<qreal>(system->contentSize().height() + 4, 18));
    setViewFrame(label_, QRectF((320 - size.width()) / 2, (30 - size.height()) / 2, size.width(), size.height()));
    // Set again for each record, as the height may differ from the one makePill rounded.
    ViewLayer::of(label_)->setCornerRadius(size.height() / 2);
}
