#include "Luvo/NewMain/home/LuvoSearchHistoryTableViewCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/uikit/view.h"

namespace {

constexpr int kFontSize = 14;

} // namespace

LuvoSearchHistoryTableViewCell::LuvoSearchHistoryTableViewCell(const QString& reuseIdentifier, qreal width)
    : TableViewCell(Style::Default, reuseIdentifier)
{
    auto* line = new View(QRectF(10, kRowHeight - 0.5, width - 20, 0.5));
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    addSubview(contentView(), line);
    auto* deleteButton = new Button(QRectF(width - 45, 0, 45, 45));
    deleteButton->setObjectName(QStringLiteral("historyDeleteButton"));
    deleteButton->setImageForState(Image::imageNamed(QStringLiteral("search-historydelete")));
    deleteButton->setContentEdgeInsets(EdgeInsets{0, 0, 0, 10});
    deleteButton->addTarget(this, [this](Button*) {
        callOptional(delegate_.get(),
                     [this](LuvoSearchHistoryTableViewCellDelegate& d) { d.didClickedBtnDeleteOfCell(this); });
    });
    addSubview(contentView(), deleteButton);
    lblHistory_ = new Label(QRectF(10, 22.5 - 10, width - 45 - 10, 20));
    lblHistory_->setObjectName(QStringLiteral("lblHistory"));
    lblHistory_->setTextColor(LuvoPalette::kSecondaryText);
    QFont font = lblHistory_->font();
    font.setPixelSize(kFontSize);
    lblHistory_->setFont(font);
    addSubview(contentView(), lblHistory_);
}
