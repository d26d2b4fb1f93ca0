#include "Luvo/Setting/LuvoSystemNoticeView.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/Setting/LuvoMessageTexts.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <cmath>

namespace {

constexpr qreal kDescribeWidth = 300;

QSizeF describeSize(const FetchMessageInfo& info)
{
    return textSize(info.describe, systemFontOfSize(13), QSizeF(kDescribeWidth, 1000), LineBreakMode::WordWrap);
}

} // namespace

int LuvoSystemNoticeView::getViewHeightWithInfo(const FetchMessageInfo& info)
{
    return int(std::floor(describeSize(info).height() + 45)) + (info.img.isEmpty() ? 0 : 142);
}

LuvoSystemNoticeView::LuvoSystemNoticeView(const FetchMessageInfo& info) : View(QRectF(0, 0, 320, 160))
{
    setObjectName(QStringLiteral("systemNotice"));
    const QSizeF describe = describeSize(info);
    const qreal titleWidth = std::min<qreal>(190, textWidth(info.title, systemFontOfSize(14)));

    auto* card = new View(QRectF(0, 10, 320, 150));
    setViewBackgroundColor(card, Qt::white);
    ViewLayer::of(card)->setBorderWidth(0.6);
    ViewLayer::of(card)->setBorderColor(QColor(222, 222, 222));
    addSubview(this, card);

    auto* title = new Label(QRectF(10, 10, titleWidth, 15));
    title->setObjectName(QStringLiteral("noticeTitle"));
    title->setFont(systemFontOfSize(14));
    title->setTextColor(QColor(71, 71, 71));
    title->setLineBreakMode(LineBreakMode::CharWrap);
    title->setText(info.title);
    addSubview(card, title);

    auto* dot = new ImageView(QRectF(10 + titleWidth + 5, 13, 10, 10));
    dot->setImage(Image::imageNamed(QStringLiteral("news1_bg.png")));
    setViewHidden(dot, info.isnew == 0);
    addSubview(card, dot);

    auto* time = new Label(QRectF(200, 10, 110, 15));
    time->setFont(systemFontOfSize(12));
    time->setTextColor(QColor(197, 197, 197));
    time->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time->setText(LuvoMessageTexts::timeText(info.msgtime));
    addSubview(card, time);

    auto* text = new Label(QRectF(10, 25 + 10, describe.width(), describe.height()));
    text->setObjectName(QStringLiteral("noticeDescribe"));
    text->setFont(systemFontOfSize(13));
    text->setTextColor(QColor(129, 129, 129));
    text->setNumberOfLines(0);
    text->setLineBreakMode(LineBreakMode::WordWrap);
    text->setText(info.describe);
    addSubview(card, text);

    qreal bottom = viewFrame(text).bottom() + 10;
    if (!info.img.isEmpty()) {
        imageButton_ = new Button(QRectF(55, viewFrame(text).bottom() + 10, 194, 132));
        imageButton_->setObjectName(QStringLiteral("noticeImageButton"));
        setViewTag(imageButton_, 0);
        WebImage::setImageWithURL(imageButton_, info.img, Image::imageNamed(QStringLiteral("bg-1")));
        imageButton_->addTarget(this, [this](Button* sender) {
            if (LuvoSystemNoticeViewDelegate* d = delegate_.get())
                callOptional(d, [&](LuvoSystemNoticeViewDelegate& p) { p.lookSystemNoticeImageView(viewTag(sender)); });
        });
        addSubview(card, imageButton_);
        bottom = viewFrame(imageButton_).bottom() + 10;
    }
    setViewFrame(card, QRectF(0, 10, 320, bottom));
    setViewFrame(this, QRectF(0, 0, 320, bottom + 10));
}
