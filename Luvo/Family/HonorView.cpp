/*
 * Builds a tile by placing an icon, a title and a rank line at fixed frames inside an image view;
 * the constructor fills all three, and the rank line gets its wording from rankText.
 */
#include "Luvo/Family/HonorView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/string_table.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kIconViewFrame(27, 15, 32, 32);
constexpr QRectF kTitleLabelFrame(74, 12, 90, 20);
constexpr qreal kTitleLabelFontSize = 16;
constexpr QRectF kRankLabelFrame(74, 32, 90, 18);
constexpr qreal kRankLabelFontSize = 13;

} // namespace

HonorView::HonorView(const QRectF& frame, const QString& icon, const QString& title, int rank) : ImageView(frame)
{
    auto* iconView = new ImageView(kIconViewFrame);
    iconView->setImage(Image::imageNamed(icon));
    addSubview(this, iconView);
    titleLabel_ = new Label(kTitleLabelFrame);
    titleLabel_->setFont(systemFontOfSize(kTitleLabelFontSize));
    titleLabel_->setTextColor(LuvoPalette::kDarkText);
    titleLabel_->setText(title);
    addSubview(this, titleLabel_);
    rankLabel_ = new Label(kRankLabelFrame);
    rankLabel_->setFont(systemFontOfSize(kRankLabelFontSize));
    rankLabel_->setTextColor(LuvoPalette::kSecondaryText);
    rankLabel_->setText(rankText(rank));
    addSubview(this, rankLabel_);
}

// Uses no tile state, so the wording can be had without building a tile. A rank of 3 goes through
// the numbered format, while 0 and -1 both give the localized text for no rank.
QString HonorView::rankText(int rank)
{
    if (rank <= 0)
        return localizedString(QStringLiteral("Family No Rank"));
    return luvo_tools_detail::localizedFormat("No.%d", {rank});
}
