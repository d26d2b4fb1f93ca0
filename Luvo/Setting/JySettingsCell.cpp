#include "Luvo/Setting/JySettingsCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/string_table.h"

#include <QFontMetricsF>

namespace {

constexpr qreal kLabelFontSize = 14;
constexpr QRectF kGrayBGFrame(0, 0, 320, 12);
constexpr QRectF kTopLineFrame(0, 0, 320, 0.6);
constexpr QRectF kBottomLineFrame(0, 44.4, 320, 0.6);
constexpr QRectF kTextFrame(10, 14.5, 100, 15);
constexpr QRectF kAccessoryFrame(300, 14.5, 8.5, 16);
constexpr QRectF kTopLineInsetFrame(10, 0, 300, 0.6);
constexpr QRectF kDetailFrame(250, 14.5, 70, 15);

constexpr qreal kRowHeight = 45;

View* line(const QRectF& frame)
{
    auto* view = new View(frame);
    setViewBackgroundColor(view, LuvoPalette::kHairline);
    return view;
}

Label* rowLabel(const QRectF& frame, const QColor& color)
{
    auto* label = new Label(frame);
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextColor(color);
    setViewBackgroundColor(label, Qt::transparent);
    return label;
}

} // namespace

QRectF newTagFrame(const Label* label, const ImagePtr& image)
{
    const QRectF frame = viewFrame(label);
    const qreal width = QFontMetricsF(label->font()).horizontalAdvance(label->text());
    const QSizeF size = image ? image->size() : QSizeF();
    return QRectF(frame.x() + width + 10, (kRowHeight - size.height()) / 2 + 2, size.width(), size.height());
}

JySettingsCell::JySettingsCell(const QString& reuseIdentifier) : TableViewCell(Style::Default, reuseIdentifier)
{
    setClipsToBounds(this, true);
    setViewBackgroundColor(this, Qt::white);
    setViewBackgroundColor(contentView(), Qt::white);
    grayBG_ = new View(kGrayBGFrame);
    setViewBackgroundColor(grayBG_, LuvoPalette::kScreenBackground);
    topLine_ = line(kTopLineFrame);
    bottomLine_ = line(kBottomLineFrame);
    text_ = rowLabel(kTextFrame, LuvoPalette::kDarkText);
    text_->setObjectName(QStringLiteral("settingsText"));
    accessory_ = new ImageView(kAccessoryFrame);
    accessory_->setImage(Image::imageNamed(QStringLiteral("gray_accessoryarrow.png")));
    imgNewTag_ = new ImageView;
    imgNewTag_->setObjectName(QStringLiteral("settingsNewTag"));
    for (QWidget* v : std::initializer_list<QWidget*>{grayBG_, topLine_, bottomLine_, text_, accessory_, imgNewTag_})
        addSubview(contentView(), v);
}

void JySettingsCell::setTextAndTopLineAndNeedBottomLineAndNewTag(const QString& text, std::optional<int> topLine,
                                                                 bool needBottomLine, const ImagePtr& newTag)
{
    const bool gap = text.isNull();
    setViewHidden(text_, gap);
    setViewHidden(accessory_, gap);
    setViewHidden(grayBG_, !gap);
    setSelectionStyle(gap ? SelectionStyle::None : SelectionStyle::Gray);
    text_->setText(text);
    if (!gap && newTag) {
        imgNewTag_->setImage(newTag);
        setViewFrame(imgNewTag_, newTagFrame(text_, newTag));
        setViewHidden(imgNewTag_, false);
    } else {
        setViewHidden(imgNewTag_, true);
    }
    const int status = topLine.value_or(kTopLineNone);
    setViewHidden(topLine_, status != kTopLineInset && status != kTopLineFull);
    setViewFrame(topLine_, status == kTopLineInset ? kTopLineInsetFrame : kTopLineFrame);
    setViewHidden(bottomLine_, !needBottomLine);
}

JyUnicomCell::JyUnicomCell(const ImagePtr& newTagImage) : TableViewCell(Style::Value1, QString())
{
    setObjectName(QStringLiteral("unicomCell"));
    setViewBackgroundColor(this, Qt::white);
    setViewBackgroundColor(contentView(), Qt::white);
    topLine_ = line(kTopLineInsetFrame);
    title_ = rowLabel(kTextFrame, LuvoPalette::kDarkText);
    title_->setText(localizedString(QStringLiteral("联通直播流量包")));
    detail_ = rowLabel(kDetailFrame, LuvoPalette::kSecondaryText);
    detail_->setObjectName(QStringLiteral("unicomDetail"));
    imgNewTag_ = new ImageView(newTagImage);
    imgNewTag_->setObjectName(QStringLiteral("unicomNewTag"));
    for (QWidget* v : std::initializer_list<QWidget*>{topLine_, title_, detail_, imgNewTag_})
        addSubview(contentView(), v);
}

void JyUnicomCell::updateWithState(int state, bool showNewTag)
{
    detail_->setText(localizedString(state == 1   ? QStringLiteral("已订购")
                                     : state == 2 ? QStringLiteral("本月有效")
                                                  : QStringLiteral("立即订购")));
    setViewHidden(imgNewTag_, !showNewTag);
    if (showNewTag)
        setViewFrame(imgNewTag_, newTagFrame(title_, imgNewTag_->image()));
}
