#include "Luvo/NewMain/home/ShowResultView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/NewMain/home/CompetitionDetailCell.h"

#include "platform/string_table.h"

namespace {

constexpr qreal kLabelTitleFontSize = 16;
constexpr qreal kScoreLineFontSize = 14;
constexpr qreal kTicketCountFontSize = 13;
constexpr qreal kGiftsCountFontSize = 13;
constexpr QRectF kScreenFrame(0, 0, 320, 568);

constexpr qreal kDialogWidth = 240;
constexpr qreal kDialogHeight = 170;
constexpr qreal kLineHeight = 30;

Label* dialogLabel(QWidget* dialog, const QRectF& frame, qreal fontSize, Qt::Alignment alignment)
{
    auto* label = new Label(frame);
    label->setFont(systemFontOfSize(fontSize));
    label->setTextColor(LuvoPalette::kDarkText);
    label->setTextAlignment(alignment);
    addSubview(dialog, label);
    return label;
}

} // namespace

ShowResultView::ShowResultView() : View(kScreenFrame)
{
    setObjectName(QStringLiteral("showResultView"));
    btnMask_ = new Button(kScreenFrame);
    btnMask_->setObjectName(QStringLiteral("btnMask"));
    setViewBackgroundColor(btnMask_, LuvoPalette::kControlShade);
    btnMask_->addTarget(this, [this](Button* sender) { onBtnMask(sender); });
    addSubview(this, btnMask_);
    viewDialog_ = new View(QRectF(0, 0, kDialogWidth, kDialogHeight));
    viewDialog_->setObjectName(QStringLiteral("viewDialog"));
    setViewBackgroundColor(viewDialog_, Qt::white);
    addSubview(this, viewDialog_);
    label_Title_ = dialogLabel(viewDialog_, QRectF(0, 10, kDialogWidth, 30), kLabelTitleFontSize, Qt::AlignCenter);
    Label** captions[] = {&ticket_Static_, &gift_Static_, &rater_Static_};
    Label** scores[] = {&ticket_Score_, &gift_Score_, &rater_Score_};
    for (int i = 0; i < 3; ++i) {
        const qreal y = 50 + i * (kLineHeight + 6);
        *captions[i] = dialogLabel(viewDialog_, QRectF(20, y, 70, kLineHeight), kScoreLineFontSize,
                                   Qt::AlignLeft | Qt::AlignVCenter);
        *scores[i] = dialogLabel(viewDialog_, QRectF(90, y, 70, kLineHeight), kScoreLineFontSize,
                                 Qt::AlignLeft | Qt::AlignVCenter);
    }
    ticket_Count_ = dialogLabel(viewDialog_, QRectF(160, 50, 70, kLineHeight), kTicketCountFontSize,
                                Qt::AlignLeft | Qt::AlignVCenter);
    gifts_Count_ = dialogLabel(viewDialog_, QRectF(160, 50 + kLineHeight + 6, 70, kLineHeight), kGiftsCountFontSize,
                               Qt::AlignLeft | Qt::AlignVCenter);
}

ShowResultView* ShowResultView::loadFromNib()
{
    auto* view = new ShowResultView;
    for (Label* value :
         {view->ticket_Score_, view->gift_Score_, view->rater_Score_, view->ticket_Count_, view->gifts_Count_})
        value->setTextColor(LuvoPalette::kAccent);
    return view;
}

void ShowResultView::setRankResultCellArea(const RankInfo& info, CompetitionDetailCell* cell, const QRectF& area)
{
    setViewFrame(this, area);
    setViewFrame(btnMask_, QRectF(0, 0, area.width(), area.height()));
    setViewFrame(viewDialog_, QRectF(area.width() / 2 - kDialogWidth / 2, area.height() / 2 - kDialogHeight / 2,
                                     kDialogWidth, kDialogHeight));
    ViewLayer::of(viewDialog_)->setCornerRadius(4);
    ViewLayer::of(viewDialog_)->setMasksToBounds(true);
    label_Title_->setText(info.nickname);
    ticket_Score_->setText(luvo_tools_detail::localizedFormat("%.1f分", {double(info.ticketScore)}));
    gift_Score_->setText(luvo_tools_detail::localizedFormat("%.1f分", {double(info.giftScore)}));
    rater_Score_->setText(luvo_tools_detail::localizedFormat("%.1f分", {double(info.raterScore)}));
    ticket_Count_->setText(luvo_tools_detail::localizedFormat("(%d票)", {info.ticketCount}));
    gifts_Count_->setText(luvo_tools_detail::localizedFormat("(%d个)", {info.giftCount}));
    m_Cell_ = cell;
    ticket_Static_->setText(localizedString(QStringLiteral("vote tickets")));
    gift_Static_->setText(localizedString(QStringLiteral("Gifts")));
    rater_Static_->setText(localizedString(QStringLiteral("Raters")));
}

void ShowResultView::onBtnMask(Button*)
{
    if (m_Cell_)
        m_Cell_->setDetailHightlighted(false);
    removeFromSuperview(this);
}

ShowResultView* ShowResultView::showOverRootView(QWidget* root, const RankInfo& info, CompetitionDetailCell* cell)
{
    cell->setDetailHightlighted(true);
    ShowResultView* popup = loadFromNib();
    // In the root view's own points: its frame would shift the mask by the bar's height.
    popup->setRankResultCellArea(info, cell, viewBounds(root));
    addSubview(root, popup);
    return popup;
}
