#include "Luvo/News/JyRelatedNewsView.h"

#include "Luvo/Common/LuvoAttentionListCell.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/LuvoNewsView.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kTimeLabelFontSize = 12;
constexpr QRectF kIconViewFrame(10, 56, 44, 44);

} // namespace

JyRelatedNewsView::JyRelatedNewsView(const std::shared_ptr<UserNewsInfo>& info, QWidget* parent)
    : View(QRectF(0, 0, kWidth, kAuthorHeight), parent)
{
    setObjectName(QStringLiteral("relatedNewsView"));
    setViewBackgroundColor(this, Qt::white);
    ViewLayer::of(this)->setBorderWidth(0.6);
    ViewLayer::of(this)->setBorderColor(LuvoPalette::kHairline);

    attentionView_ = LuvoAttentionListCell::loadFromNib();
    attentionView_->setParent(this);
    setViewFrame(attentionView_, QRectF(0, 0, kWidth, kAuthorHeight));
    setViewHidden(attentionView_->luckyIdImageView(), true);
    setViewHidden(attentionView_->luckyIdLabel(), true);
    setViewHidden(attentionView_->arrowImageView(), true);
    setViewHidden(attentionView_->lineView(), true);
    setViewHidden(attentionView_->onLiveLabel(), true);
    attentionView_->show();

    timeLabel_ = new Label(QRectF(kWidth - 130, 0, 120, kAuthorHeight), this);
    timeLabel_->setObjectName(QStringLiteral("timeLabel"));
    timeLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timeLabel_->setFont(systemFontOfSize(kTimeLabelFontSize));
    timeLabel_->setTextColor(LuvoPalette::kDimText);

    newsView_ = new LuvoNewsView(info, int(kWidth), LuvoNewsView::kModeList, true, this);
    setViewFrame(newsView_, QRectF(0, kAuthorHeight, kWidth, viewFrame(newsView_).height()));

    iconView_ = new ImageView(kIconViewFrame, this);
    iconView_->setObjectName(QStringLiteral("recommendMark"));
    setUserInteractionEnabled(iconView_, false);

    btnNavNameCard_ = new Button(QRectF(0, 0, kWidth, kAuthorHeight), this);
    btnNavNameCard_->setObjectName(QStringLiteral("btnNavNameCard"));
    btnNavNameCard_->addTarget(this, [this](Button*) { onBtnNavNameCard(); });

    updateWithInfo(info);
}

void JyRelatedNewsView::updateWithInfo(const std::shared_ptr<UserNewsInfo>& info)
{
    if (!info)
        return;
    const ImagePtr placeholder =
        Image::imageNamed(info->gender == 1 ? QStringLiteral("man") : QStringLiteral("wommen"));
    // Portraits come only from the media hosts.
    WebImage::setImageWithURL(attentionView_->headIconButton(),
                              LuvoTools::isMediaHostUrl(info->portraitUrl) ? info->portraitUrl : QString(),
                              placeholder);
    attentionView_->actorLevelImageView()->setImage(LuvoIconManager::getActorLevelIcon(info->actorLevel));
    attentionView_->richLevelImageView()->setImage(LuvoIconManager::getRichLevelIcon(info->richLevel));
    attentionView_->nameLabel()->setText(info->nickname);
    timeLabel_->setText(LuvoTools::stringWithTimeIntervalWithHideLastYear(info->publishedTime / 1000, false));
    iconView_->setImage(info->isRecNews == 1 ? Image::imageNamed(QStringLiteral("news_recommend")) : nullptr);

    newsView_->updateView(info);
    const qreal height = viewFrame(newsView_).height();
    setViewFrame(newsView_, QRectF(0, kAuthorHeight, kWidth, height));
    setViewFrame(this, QRectF(viewFrame(this).topLeft(), QSizeF(kWidth, height + kAuthorHeight)));
    setViewTag(btnNavNameCard_, info->userId);
    iconView_->raise();
    btnNavNameCard_->raise();
}

void JyRelatedNewsView::onBtnNavNameCard()
{
    if (LuvoNewsPostActions* actions = newsView_->actions())
        actions->openNameCard(viewTag(btnNavNameCard_));
}
