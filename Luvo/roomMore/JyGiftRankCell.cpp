#include "Luvo/roomMore/JyGiftRankCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/string_table.h"
#include "platform/uikit/image.h"

namespace {

constexpr QRectF kTopLineFrame(77, 0, 243, 0.6);
constexpr QRectF kGiftNameAndRankLabelFrame(73, 15, 235, 16);

const QColor kSecondRankDetail(234, 96, 184);
const QColor kFourthRankDetail(49, 246, 123);
constexpr QRectF kIconImageViewFrame(10, 10, 42, 42);
constexpr QRectF kGiftLevelImageViewFrame(48, 8, 18, 18);
constexpr qreal kGiftNameAndRankLabelFontSize = 14;

constexpr qreal kDetailX = 73;
constexpr qreal kDetailY = 35;
constexpr qreal kDetailHeight = 16;
const QColor kDetailColors[5] = {LuvoPalette::kSecondaryText, kSecondRankDetail, LuvoPalette::kSecondaryText,
                                 kFourthRankDetail, LuvoPalette::kSecondaryText};

View* makeLine(const QRectF& frame, QWidget* parent)
{
    auto* line = new View(frame);
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    addSubview(parent, line);
    return line;
}

} // namespace

JyGiftRankCell::JyGiftRankCell(Style style, const QString& reuseIdentifier) : TableViewCell(style, reuseIdentifier)
{
    setViewBackgroundColor(this, Qt::white);
    setSelectionStyle(SelectionStyle::None);
    View* content = contentView();
    topLine_ = makeLine(kTopLineFrame, content);
    // Inside the row's 62 points, so the row's own bounds do not cut it away.
    bottomLine_ = makeLine({0, kRowHeight - 0.6, 320, 0.6}, content);
    iconImageView_ = new ImageView(kIconImageViewFrame);
    addSubview(content, iconImageView_);
    giftLevelImageView_ = new ImageView(kGiftLevelImageViewFrame);
    addSubview(content, giftLevelImageView_);
    giftNameAndRankLabel_ = new Label(kGiftNameAndRankLabelFrame);
    giftNameAndRankLabel_->setFont(systemFontOfSize(kGiftNameAndRankLabelFontSize));
    giftNameAndRankLabel_->setTextColor(LuvoPalette::kDarkText);
    setViewBackgroundColor(giftNameAndRankLabel_, Qt::transparent);
    addSubview(content, giftNameAndRankLabel_);
    for (int i = 0; i < 5; ++i) {
        auto* part = new Label({kDetailX, kDetailY, 0, kDetailHeight});
        part->setObjectName(QStringLiteral("lblDetail%1").arg(i + 1));
        part->setNumberOfLines(1);
        part->setTextColor(kDetailColors[i]);
        setViewBackgroundColor(part, Qt::transparent);
        addSubview(content, part);
        lblDetails_[size_t(i)] = part;
    }
}

void JyGiftRankCell::setInfoAndIndexAndIsBottomCell(const QVariantMap& info, int index, bool isBottomCell)
{
    WebImage::setImageWithURL(iconImageView_, info.value(QStringLiteral("iphoneIcon")).toString());

    const int ranking = info.value(QStringLiteral("ranking")).toInt();
    if (ranking == 1) {
        giftLevelImageName_ = QStringLiteral("ranking list_%1").arg(info.value(QStringLiteral("giftLevel")).toInt());
        giftLevelImageView_->setImage(Image::imageNamed(giftLevelImageName_));
        setViewHidden(giftLevelImageView_, false);
    } else {
        giftLevelImageName_.clear();
        setViewHidden(giftLevelImageView_, true);
    }

    const int total = info.value(QStringLiteral("total")).toInt();
    const int needMore = info.value(QStringLiteral("needMore")).toInt();
    const bool withShortfall = ranking >= 2 && needMore != 0;
    lblDetail(1)->setText(localizedString(QStringLiteral("本周共收到")));
    lblDetail(2)->setText(QString::number(total));
    if (withShortfall) {
        lblDetail(3)->setText(localizedString(QStringLiteral("个，比上一名少")));
        lblDetail(4)->setText(QString::number(needMore));
        lblDetail(5)->setText(localizedString(QStringLiteral("个")));
        qreal size = kDetailFontSize;
        while (layoutDetailLine(5, size) > kDetailRightEdge && size > kDetailMinFontSize)
            size -= 1;
    } else {
        lblDetail(3)->setText(localizedString(QStringLiteral("个")));
        for (int part : {4, 5}) {
            lblDetail(part)->setText({});
            setViewHidden(lblDetail(part), true);
        }
        layoutDetailLine(3, kDetailFontSize);
    }

    giftNameAndRankLabel_->setText(luvo_tools_detail::localizedFormat(
        "%@ number%d", {info.value(QStringLiteral("giftName")).toString(), ranking}));
    setViewHidden(topLine_, index == 0);
    setViewHidden(bottomLine_, !isBottomCell);
}

qreal JyGiftRankCell::layoutDetailLine(int parts, qreal size)
{
    const QFont font = systemFontOfSize(size);
    qreal x = kDetailX;
    for (int part = 1; part <= parts; ++part) {
        Label* label = lblDetail(part);
        label->setFont(font);
        const qreal width = textWidth(label->text(), font) + 2;
        setViewFrame(label, {x, kDetailY, width, kDetailHeight});
        setViewHidden(label, false);
        x += width;
    }
    return x;
}
