/*
 * Lays out a ranking row once and refills it for each entry. forEntry takes a reused cell or makes
 * one as wide as the table, then runs every setter, because a reused cell still shows the last
 * entry's crown, colours and pressed icon. The detail button's tag carries the entry's index: a
 * tap reads it back and hands it to the delegate together with the cell.
 */
#include "Luvo/NewMain/home/CompetitionDetailCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"

#include "platform/uikit/view.h"

namespace {

constexpr qreal kRankLabelFontSize = 20;
constexpr qreal kRankLabelMinimumFontSize = 14; // two digits fit the 25-point badge
constexpr qreal kNickNameLabelFontSize = 13;
constexpr qreal kFloatPointsLabelFontSize = 19;
// "87.46分" at 19 points is wider than its 78-point label: the font gives way before the score is cut.
constexpr qreal kFloatPointsLabelMinimumFontSize = 12;
const QColor kBackground(204, 204, 204);

} // namespace

// Horizontal places are fixed, while the vertical ones are centred from the frame's height: in a
// 65-point row the portrait starts at (65 - 43) / 2 = 11. The detail button is a square of the
// row's height at the right edge.
CompetitionDetailCell::CompetitionDetailCell(const QString& reuseIdentifier, const QRectF& frame,
                                             CompetitionDetailCellDelegate* delegate)
    : TableViewCell(Style::Default, reuseIdentifier), delegate_(delegate)
{
    setViewFrame(this, frame);
    const qreal w = frame.width();
    const qreal h = frame.height();
    lblRank_ = new Label(QRectF(0, 0, 25, h));
    lblRank_->setTextColor(Qt::white);
    lblRank_->setFont(systemFontOfSize(kRankLabelFontSize));
    lblRank_->setTextAlignment(Qt::AlignCenter);
    lblRank_->setAdjustsFontSizeToFitWidth(true);
    lblRank_->setMinimumFontSize(kRankLabelMinimumFontSize);
    setViewTag(lblRank_, 5000);
    imgHeader_ = new ImageView(QRectF(33, (h - 43) / 2, 43, 43));
    ViewLayer::of(imgHeader_)->setCornerRadius(2);
    // The corner radius alone does not clip the picture; the mask does.
    ViewLayer::of(imgHeader_)->setMasksToBounds(true);
    setViewTag(imgHeader_, 5001);
    lblNickName_ = new Label(QRectF(83, (h - 18) / 2, 128, 18));
    setViewBackgroundColor(lblNickName_, Qt::transparent);
    lblNickName_->setTextColor(LuvoPalette::kDarkText);
    lblNickName_->setFont(systemFontOfSize(kNickNameLabelFontSize));
    setViewTag(lblNickName_, 5002);
    lblFloatPoints_ = new Label(QRectF(211, (h - 18) / 2, 78, 18));
    lblFloatPoints_->setObjectName(QStringLiteral("lblFloatPoints"));
    setViewBackgroundColor(lblFloatPoints_, Qt::transparent);
    lblFloatPoints_->setTextColor(LuvoPalette::kAccent);
    lblFloatPoints_->setFont(systemFontOfSize(kFloatPointsLabelFontSize));
    lblFloatPoints_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblFloatPoints_->setAdjustsFontSizeToFitWidth(true);
    lblFloatPoints_->setMinimumFontSize(kFloatPointsLabelMinimumFontSize);
    setViewTag(lblFloatPoints_, 5004);
    btnDetail_ = new Button(QRectF(w - h, 0, h, h));
    btnDetail_->setObjectName(QStringLiteral("btnDetail"));
    const ImagePtr more = Image::imageNamed(QStringLiteral("more_icon_normal"));
    btnDetail_->setImageForState(more);
    // Insets that leave the icon a box half the image's width, moved 10 points right and 1 up. For
    // h = 65 and an image 20 wide, a = 27.5: the insets are 26.5, 37.5, 28.5 and 17.5, which leave
    // 10 by 10. A missing image counts as width 0.
    const qreal a = (h - (more ? more->size().width() : 0) / 2) / 2;
    btnDetail_->setImageEdgeInsets({a - 1, a + 10, a + 1, a - 10});
    btnDetail_->addTarget(this, [this](Button* sender) { onBtnDetail(sender); });
    for (QWidget* view :
         std::initializer_list<QWidget*>{lblRank_, imgHeader_, lblNickName_, lblFloatPoints_, btnDetail_})
        addSubview(contentView(), view);
}

// The crown and the number exclude each other, and each branch undoes what the other left on a
// reused row.
void CompetitionDetailCell::setRank(int rank)
{
    if (rank == 1) {
        lblRank_->setText(QString());
        if (!imgViewCrown_) {
            const ImagePtr crown = Image::imageNamed(QStringLiteral("crown_icon"));
            // A missing picture gives an empty size, so the crown view is still made, with no
            // area. A crown 19 by 15 in a 25 by 65 badge would sit at (3, 25).
            const QSizeF size = crown ? crown->size() : QSizeF();
            const QRectF badge = viewFrame(lblRank_);
            imgViewCrown_ = new ImageView(QRectF((badge.width() - size.width()) / 2,
                                                 (badge.height() - size.height()) / 2, size.width(), size.height()));
            imgViewCrown_->setObjectName(QStringLiteral("imgViewCrown"));
            imgViewCrown_->setImage(crown);
            addSubview(contentView(), imgViewCrown_);
        }
    } else {
        if (imgViewCrown_) {
            removeFromSuperview(imgViewCrown_);
            // Cleared so that a later rank 1 on this cell makes a new crown, and imgViewCrown()
            // answers nullptr meanwhile.
            imgViewCrown_ = nullptr;
        }
        lblRank_->setText(QString::number(rank));
    }
    // Ranks 1 to 3 get the accent badge, 4 and later the grey one.
    setViewBackgroundColor(lblRank_, rank < 4 ? LuvoPalette::kAccent : kBackground);
}

void CompetitionDetailCell::setHeader(const QString& url)
{
    WebImage::setImageWithURL(imgHeader_, url, Image::imageNamed(QStringLiteral("right_head_bg")));
}

void CompetitionDetailCell::setName(const QString& name)
{
    lblNickName_->setText(name);
}

void CompetitionDetailCell::setPoints(float points)
{
    // 87.456 becomes "87.46分". asprintf reads its format as UTF-8, so this source has to stay in
    // that encoding for the last character to come out right.
    lblFloatPoints_->setText(QString::asprintf("%.2f分", double(points)));
}

bool CompetitionDetailCell::setDetailBtnTag(int tag)
{
    // The cell's other views carry tags from 5000 to 5004, so the limit keeps the button's tag
    // apart from theirs: 5003 is refused, 6000 is taken.
    if (tag < kFirstDetailTag)
        return false;
    setViewTag(btnDetail_, tag);
    return true;
}

void CompetitionDetailCell::setDetailHightlighted(bool highlighted)
{
    // The picture stays as set here until the next call, which is why forEntry puts the normal one
    // back.
    btnDetail_->setImageForState(
        Image::imageNamed(highlighted ? QStringLiteral("more_icon_pressed") : QStringLiteral("more_icon_normal")));
}

void CompetitionDetailCell::setRowHightlighted(bool highlighted)
{
    lblNickName_->setTextColor(highlighted ? LuvoPalette::kDarkText : LuvoPalette::kLightText);
    lblFloatPoints_->setTextColor(highlighted ? LuvoPalette::kAccent : LuvoPalette::kLightText);
}

void CompetitionDetailCell::onBtnDetail(Button* sender)
{
    const int tag = viewTag(sender);
    // The delegate is looked up at the time of the tap. It gets the index by taking
    // kFirstDetailTag off the tag: 6004 stands for entry 4.
    callOptional(delegate_.get(), [tag, this](CompetitionDetailCellDelegate& d) { d.onBtnDetailCell(tag, this); });
}

CompetitionDetailCell* CompetitionDetailCell::forEntry(TableView* table, const QString& reuseIdentifier,
                                                       CompetitionDetailCellDelegate* delegate, const RankInfo& entry,
                                                       int index, int riseCount)
{
    auto* cell = static_cast<CompetitionDetailCell*>(table->dequeueReusableCellWithIdentifier(reuseIdentifier));
    if (!cell) {
        // The table's width and the delegate are read only here; a reused row keeps those it was
        // made with.
        cell =
            new CompetitionDetailCell(reuseIdentifier, QRectF(0, 0, viewBounds(table).width(), kRowHeight), delegate);
        cell->setSelectionStyle(SelectionStyle::Gray);
    }
    cell->setRank(entry.rank);
    cell->setHeader(entry.portrait_path_128);
    cell->setName(entry.nickname);
    cell->setPoints(entry.totalScore);
    // `index` must be 0 or more: a smaller one gives a tag that is refused, and a reused row would
    // keep its former entry's tag.
    cell->setDetailBtnTag(kFirstDetailTag + index);
    cell->setDetailHightlighted(false);
    // The row's index decides, not its rank. With riseCount 3, indexes 0 to 2 are highlighted and
    // 3 is the first grey one.
    cell->setRowHightlighted(riseCount == 0 || index < riseCount);
    return cell;
}
