#include "Luvo/NameCard/JyMeCell.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QFontMetricsF>

namespace {

constexpr QRectF kTextFrame(56, 14.5, 60, 15);
constexpr qreal kTextFontSize = 14;
constexpr QRectF kArrowFrame(300, 14.5, 8.5, 16);

constexpr qreal kIconX = 20;

} // namespace

JyMeCell::JyMeCell(const QString& reuseIdentifier) : TableViewCell(Style::Default, reuseIdentifier)
{
    setViewBackgroundColor(this, Qt::white);
    View* content = contentView();
    grayStrip_ = new View(QRectF(0, 0, 320, kSeparatorHeight));
    grayStrip_->setObjectName(QStringLiteral("grayStrip"));
    setViewBackgroundColor(grayStrip_, LuvoPalette::kScreenBackground);
    addSubview(content, grayStrip_);
    icon_ = new ImageView(QRectF(kIconX, 12, 20, 20));
    icon_->setObjectName(QStringLiteral("icon"));
    addSubview(content, icon_);
    text_ = new Label(kTextFrame);
    text_->setObjectName(QStringLiteral("text"));
    text_->setFont(systemFontOfSize(kTextFontSize));
    text_->setTextColor(LuvoPalette::kDarkText);
    setViewBackgroundColor(text_, Qt::transparent);
    addSubview(content, text_);
    arrow_ = new ImageView(Image::imageNamed(QStringLiteral("gray_accessoryarrow.png")));
    arrow_->setObjectName(QStringLiteral("arrow"));
    setViewFrame(arrow_, kArrowFrame);
    addSubview(content, arrow_);
    newTag_ = new ImageView;
    newTag_->setObjectName(QStringLiteral("newTag"));
    setViewHidden(newTag_, true);
    addSubview(content, newTag_);
}

void JyMeCell::setIconAndTextAndNewTag(const QString& icon, const QString& text, const ImagePtr& newTag)
{
    separator_ = icon.isNull() || text.isNull();
    setViewHidden(grayStrip_, !separator_);
    setViewHidden(icon_, separator_);
    setViewHidden(text_, separator_);
    setViewHidden(arrow_, separator_);
    if (separator_) {
        setViewHidden(newTag_, true);
        setSelectionStyle(SelectionStyle::None);
        return;
    }
    setSelectionStyle(SelectionStyle::Gray);
    icon_->setImage(Image::imageNamed(icon));
    text_->setText(text);
    if (!newTag) {
        setViewHidden(newTag_, true);
        return;
    }
    const QSizeF size = newTag->size();
    const qreal textWidth = QFontMetricsF(text_->font()).horizontalAdvance(text);
    newTag_->setImage(newTag);
    setViewFrame(newTag_,
                 QRectF(kIconX + textWidth + 50, (kRowHeight - size.height()) / 2 + 1, size.width(), size.height()));
    setViewHidden(newTag_, false);
}
