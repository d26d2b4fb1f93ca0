#include "Luvo/roomMore/VoteViewCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/string_table.h"

namespace {

constexpr QRectF kMatchTitleLabelFrame(12, 10, 170, 22);
constexpr QRectF kMatchDetailLabelFrame(182, 12, 76, 18);
constexpr QRectF kMatchDetailBtnFrame(182, 6, 82, 30);
constexpr QRectF kVoteTitleLabelFrame(12, 42, 70, 18);
constexpr QRectF kVoteDetailLabelFrame(82, 42, 100, 18);
constexpr QRectF kRankTitleLabelFrame(12, 64, 70, 18);
constexpr QRectF kRankDetailLabelFrame(82, 64, 100, 18);
constexpr QRectF kVoteBtnFrame(182, 48, 76, 32);
constexpr qreal kVoteBtnTitleFontSize = 14;
constexpr qreal kTitleFontSize = 16;
constexpr qreal kDetailFontSize = 13;
const QColor kCaptionGrey(153, 153, 153);

} // namespace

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
    using LuvoPalette::kAccent;
    using LuvoPalette::kDarkText;
    matchTitleLabel_ = label(kMatchTitleLabelFrame, kTitleFontSize, kDarkText, Qt::AlignLeft);
    matchDetailLabel_ = label(kMatchDetailLabelFrame, kDetailFontSize, kAccent, Qt::AlignRight);
    matchDetailBtn_ = new Button(kMatchDetailBtnFrame);
    matchDetailBtn_->setObjectName(QStringLiteral("matchDetailBtn"));
    addSubview(this, matchDetailBtn_);
    voteTitleLabel_ = label(kVoteTitleLabelFrame, kDetailFontSize, kCaptionGrey, Qt::AlignLeft);
    voteDetailLabel_ = label(kVoteDetailLabelFrame, kDetailFontSize, kDarkText, Qt::AlignLeft);
    rankTitleLabel_ = label(kRankTitleLabelFrame, kDetailFontSize, kCaptionGrey, Qt::AlignLeft);
    rankDetailLabel_ = label(kRankDetailLabelFrame, kDetailFontSize, kDarkText, Qt::AlignLeft);
    voteBtn_ = new Button(kVoteBtnFrame);
    voteBtn_->setObjectName(QStringLiteral("voteBtn"));
    voteBtn_->setTitleFont(boldSystemFontOfSize(kVoteBtnTitleFontSize));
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
