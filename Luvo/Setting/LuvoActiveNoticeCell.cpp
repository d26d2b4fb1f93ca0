#include "Luvo/Setting/LuvoActiveNoticeCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/Setting/LuvoNoticeCardParts.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <cmath>

namespace {

constexpr QRectF kCardViewFrame(0, 0, 320, 230);
constexpr QRectF kCardFrame(0, 10, 320, 220);
constexpr QRectF kHeadingFrame(200, 7, 110, 20);
constexpr QRectF kTextFrame(0, 0, 300, 35);
constexpr qreal kTextFontSize = 13;
constexpr qreal kDetailTitleFontSize = 14;

constexpr int kFreshType = 6;

qreal messageHeight(const FetchMessageInfo& info)
{
    return textSize(info.message, systemFontOfSize(kTextFontSize), QSizeF(300, 1000), LineBreakMode::WordWrap).height();
}

} // namespace

int LuvoActiveNoticeCell::gettingHeightWithInfo(const FetchMessageInfo& info, int msgType)
{
    if (msgType == kFreshType) {
        int height = int(std::floor(messageHeight(info) + 201));
        if (info.img.isEmpty())
            height -= 125;
        if (info.activityURL.isEmpty())
            height -= 31;
        return height;
    }
    return info.img.isEmpty() ? 111 : 236;
}

LuvoActiveNoticeCell::LuvoActiveNoticeCell(const FetchMessageInfo& info, int msgType) : View(kCardViewFrame)
{
    setObjectName(QStringLiteral("activeNotice"));
    setUserInteractionEnabled(this, false);

    auto* card = new ImageView(kCardFrame);
    LuvoNoticeCardParts::styleCard(card);
    addSubview(this, card);
    LuvoNoticeCardParts::addHeading(card, info, 200, kHeadingFrame);

    qreal y = 25 + 10;
    if (!info.img.isEmpty()) {
        auto* picture = new ImageView(QRectF(10, y, 300, 115));
        picture->setObjectName(QStringLiteral("noticePicture"));
        picture->setContentMode(ContentMode::ScaleAspectFit);
        WebImage::setImageWithURL(picture, info.img, Image::imageNamed(QStringLiteral("jy_bg")));
        addSubview(card, picture);
        y = viewFrame(picture).bottom() + 10;
    }
    auto* area = new View(QRectF(10, y, 300, 80));
    addSubview(card, area);
    auto* text = new Label(kTextFrame);
    text->setObjectName(QStringLiteral("noticeMessage"));
    text->setFont(systemFontOfSize(kTextFontSize));
    text->setTextColor(LuvoPalette::kSecondaryText);
    text->setNumberOfLines(2);
    if (msgType == kFreshType) {
        setViewFrame(text, QRectF(0, 0, 300, messageHeight(info)));
        text->setNumberOfLines(0);
    }
    text->setLineBreakMode(LineBreakMode::WordWrap);
    text->setText(info.message);
    addSubview(area, text);
    qreal areaHeight = viewFrame(text).height() + 10;
    if (!info.activityURL.isEmpty()) {
        auto* detail = new Button(QRectF(225, viewFrame(text).bottom() + 5, 75, 26));
        detail->setObjectName(QStringLiteral("lookDetailButton"));
        detail->setTitleForState(localizedString(QStringLiteral("查看详情")));
        detail->setTitleFont(systemFontOfSize(kDetailTitleFontSize));
        detail->setTitleColorForState(LuvoPalette::kAccent);
        detail->setBackgroundImageForState(Image::imageNamed(QStringLiteral("lookDetail")));
        addSubview(area, detail);
        areaHeight = viewFrame(detail).bottom() + 10;
    }
    setViewFrame(area, QRectF(10, y, 300, areaHeight));
    const qreal bottom = viewFrame(area).bottom();
    setViewFrame(card, QRectF(0, 10, 320, bottom));
    setViewFrame(this, QRectF(0, 0, 320, bottom + 10));
}
