#include "Luvo/Setting/LuvoSystemNoticeView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/Setting/LuvoNoticeCardParts.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"

#include <cmath>

namespace {

constexpr QRectF kCardViewFrame(0, 0, 320, 160);
constexpr QRectF kCardFrame(0, 10, 320, 150);
constexpr QRectF kTitleFrame(200, 10, 110, 15);
constexpr qreal kTextFontSize = 13;

constexpr qreal kDescribeWidth = 300;

QSizeF describeSize(const FetchMessageInfo& info)
{
    return textSize(info.describe, systemFontOfSize(kTextFontSize), QSizeF(kDescribeWidth, 1000),
                    LineBreakMode::WordWrap);
}

} // namespace

int LuvoSystemNoticeView::getViewHeightWithInfo(const FetchMessageInfo& info)
{
    return int(std::floor(describeSize(info).height() + 45)) + (info.img.isEmpty() ? 0 : 142);
}

LuvoSystemNoticeView::LuvoSystemNoticeView(const FetchMessageInfo& info) : View(kCardViewFrame)
{
    setObjectName(QStringLiteral("systemNotice"));
    const QSizeF describe = describeSize(info);

    auto* card = new View(kCardFrame);
    LuvoNoticeCardParts::styleCard(card);
    addSubview(this, card);
    Label* title = LuvoNoticeCardParts::addHeading(card, info, 190, kTitleFrame);
    title->setLineBreakMode(LineBreakMode::CharWrap);

    auto* text = new Label(QRectF(10, 25 + 10, describe.width(), describe.height()));
    text->setObjectName(QStringLiteral("noticeDescribe"));
    text->setFont(systemFontOfSize(kTextFontSize));
    text->setTextColor(LuvoPalette::kSecondaryText);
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
