#include "Luvo/roomMore/JyVODCell.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoPalette.h"

#include "platform/string_table.h"

namespace {

constexpr QRectF kMusicNameLabFrame(10, 14, 132, 20);
constexpr qreal kMusicNameLabFontSize = 16;
constexpr QRectF kOriginalLabFrame(142, 14, 100, 20);
constexpr qreal kOriginalLabFontSize = 16;
constexpr QRectF kVODButtonFrame(250, 12, 52, 25);
constexpr qreal kVODButtonTitleFontSize = 14;
constexpr QRectF kLineFrame(0, 48, 320, 0.6);

} // namespace

JyVODCell::JyVODCell(Style style, const QString& reuseIdentifier) : TableViewCell(style, reuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    setViewBackgroundColor(this, Qt::transparent);
    musicNameLab_ = new Label(kMusicNameLabFrame);
    musicNameLab_->setFont(systemFontOfSize(kMusicNameLabFontSize));
    musicNameLab_->setTextAlignment(Qt::AlignHCenter);
    musicNameLab_->setTextColor(LuvoPalette::kDarkText);
    originalLab_ = new Label(kOriginalLabFrame);
    originalLab_->setFont(systemFontOfSize(kOriginalLabFontSize));
    originalLab_->setTextAlignment(Qt::AlignHCenter);
    originalLab_->setTextColor(LuvoPalette::kDimText);
    VODButton_ = new JyCapBtn(kVODButtonFrame);
    VODButton_->setObjectName(QStringLiteral("VODButton"));
    VODButton_->setTitleFont(boldSystemFontOfSize(kVODButtonTitleFontSize));
    VODButton_->setTitleForState(localizedString(QStringLiteral("点歌")));
    VODButton_->addTarget(this, [this](Button* sender) {
        if (onRequest_)
            onRequest_(sender);
    });
    auto* line = new View(kLineFrame);
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    for (QWidget* v : std::initializer_list<QWidget*>{musicNameLab_, originalLab_, VODButton_, line})
        addSubview(contentView(), v);
}

void JyVODCell::setSong(const VODList& song)
{
    musicNameLab_->setText(song.songName);
    originalLab_->setText(song.singer.isNull() ? QString() : song.singer);
    setViewTag(VODButton_, song.songId);
}
