#include "Luvo/NameCard/LuvoNameCardNewsSection.h"

#include "Luvo/NameCard/LuvoNameCardDataSource.h"
#include "Luvo/NameCard/LuvoNameCardStyle.h"
#include "Luvo/News/LuvoNewsView.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kTimeLabelFontSize = 11;
constexpr qreal kTimeRowHeight = 18;

} // namespace

LuvoNameCardNewsSection::LuvoNameCardNewsSection(qreal width) : View(QRectF(0, 0, width, 80))
{
    namecard_style::styleSection(this, "newsView");
    background_ = new ImageView(QRectF(0, 0, width, 80), this);
    background_->setObjectName(QStringLiteral("newsBgImageView"));
    tapButton_ = new Button(QRectF(0, 0, width, 80), this);
    tapButton_->setObjectName(QStringLiteral("newsViewBtn"));
    tapButton_->addTarget(this, [this](Button*) {
        if (onTap)
            onTap();
    });
    timeLabel_ = new Label(QRectF(width - 140, 4, 130, 14), this);
    timeLabel_->setObjectName(QStringLiteral("newsTimeLabel"));
    timeLabel_->setFont(systemFontOfSize(kTimeLabelFontSize));
    timeLabel_->setTextColor(LuvoPalette::kDimText);
    timeLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

bool LuvoNameCardNewsSection::showPost(const std::shared_ptr<UserNewsInfo>& news, LuvoNewsPostActions* actions)
{
    if (!news)
        return false;
    const int width = int(viewBounds(this).width());
    const qreal h = LuvoNewsView::calculateViewHeight(news, width).height();
    delete post_;
    auto* post = new LuvoNewsView(news, width, LuvoNewsView::kModeCard, false);
    post->setActions(actions);
    setViewFrame(post, QRectF(0, 0, width, h));
    addSubview(background_, post);
    post->show();
    post_ = post;

    // The date has a line of its own above the post, so that it never runs into the post's text.
    setViewFrame(background_, QRectF(0, kTimeRowHeight, width, h));
    QRectF frame = viewFrame(this);
    frame.setHeight(kTimeRowHeight + h);
    setViewFrame(this, frame);
    setViewFrame(tapButton_, QRectF(0, 0, width, kTimeRowHeight + h));
    timeLabel_->setText(LuvoNameCardDataSource::newsTimeText(news->publishedTime));
    bringSubviewToFront(this, tapButton_);
    bringSubviewToFront(this, timeLabel_);
    return true;
}

void LuvoNameCardNewsSection::updatePost(const std::shared_ptr<UserNewsInfo>& news)
{
    if (post_ && news)
        post_->updateView(news);
}
