#include "Luvo/roomMore/VoteViewCell.h"

#include "platform/string_table.h"

VoteViewCell::VoteViewCell()
{
    setViewFrame(this, QRectF(0, 0, kWidth, kHeight));
    const auto label = [this](const QRectF& frame, qreal size, const QColor& color, Qt::Alignment align) {
        auto* l = new Label(frame);
        l->setFont(systemFontOfSize(size));
        l->setTextColor(color);
        l->setTextAlignment(align);
        addSubview(this, l);
        return l;
    };
    const QColor dark(71, 71, 71), grey(153, 153, 153), accent(96, 184, 234);
    matchTitleLabel_ = label(QRectF(12, 10, 170, 22), 16, dark, Qt::AlignLeft);
    matchDetailLabel_ = label(QRectF(182, 12, 76, 18), 13, accent, Qt::AlignRight);
    matchDetailBtn_ = new Button(QRectF(182, 6, 82, 30));
    matchDetailBtn_->setObjectName(QStringLiteral("matchDetailBtn"));
    addSubview(this, matchDetailBtn_);
    voteTitleLabel_ = label(QRectF(12, 42, 70, 18), 13, grey, Qt::AlignLeft);
    voteDetailLabel_ = label(QRectF(82, 42, 100, 18), 13, dark, Qt::AlignLeft);
    rankTitleLabel_ = label(QRectF(12, 64, 70, 18), 13, grey, Qt::AlignLeft);
    rankDetailLabel_ = label(QRectF(82, 64, 100, 18), 13, dark, Qt::AlignLeft);
    voteBtn_ = new Button(QRectF(182, 48, 76, 32));
    voteBtn_->setObjectName(QStringLiteral("voteBtn"));
    voteBtn_->setTitleFont(boldSystemFontOfSize(14));
    ViewLayer::of(voteBtn_)->setCornerRadius(4);
    addSubview(this, voteBtn_);
}

VoteViewCell* VoteViewCell::loadFromNib()
{
    return new VoteViewCell;
}

void VoteViewCell::layoutSubviews()
{
    View::layoutSubviews();
    matchDetailLabel_->setText(localizedString(QStringLiteral("View Details")));
    voteTitleLabel_->setText(localizedString(QStringLiteral("vote tickets")));
    rankTitleLabel_->setText(localizedString(QStringLiteral("match ranks")));
}
