#include "Luvo/LianMai/LuvoLianMaiListView.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LianMai/LianMaiPictures.h"
#include "Luvo/LianMai/LuvoLianMaiListCell.h"
#include "Luvo/LianMai/LuvoLianMaiRoom.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QFontMetricsF>

namespace {

constexpr qreal kTitleFontSize = 16;
constexpr QRectF kConnectFrame(228, 7, 82, 38);
constexpr qreal kConnectTitleFontSize = 16;
constexpr QRectF kLineFrame(0, 51, 320, 1);
const QColor kTableBackground(249, 249, 249);

constexpr qreal kTitleMinWidth = 50;
constexpr qreal kCollapsedAlpha = 0.95;

} // namespace

LuvoLianMaiListView::LuvoLianMaiListView(const QRectF& frame, std::weak_ptr<LuvoLianMaiRoom> room)
    : View(frame), videoChatViewCtrller_(std::move(room)), listViewFrame_(frame)
{
    setObjectName(QStringLiteral("lianMaiListView"));
    auto* title = new Label(QRectF(10, 15, kTitleMinWidth, 21), this);
    title->setObjectName(QStringLiteral("lianMaiTitle"));
    title->setTextColor(LuvoPalette::kDarkText);
    title->setFont(systemFontOfSize(kTitleFontSize));
    titleLabel_ = title;

    auto* arrow = new ImageView(QRectF(10 + kTitleMinWidth + 5, 18, 16, 16), this);
    arrow->setObjectName(QStringLiteral("lianMaiArrow"));
    arrowImageView_ = arrow;
    setArrow("room_arrow_icon_1");

    auto* header = new Button(QRectF(0, 0, 228, kHeaderHeight), this);
    header->setObjectName(QStringLiteral("lianMaiTitleBtn"));
    header->setSelected(true);
    header->addTarget(this, [this](Button*) { onLianMaiTitleBtnClicked(); });
    titleBtn_ = header;

    auto* connect = new Button(kConnectFrame, this);
    connect->setObjectName(QStringLiteral("lianMaiBtn"));
    connect->setTitleForState(localizedString(QStringLiteral("Connect lianMai")));
    connect->setTitleColorForState(Qt::white);
    connect->setTitleFont(systemFontOfSize(kConnectTitleFontSize));
    connect->setBackgroundImageForState(ImageTools::imageWithColorAndSize(LuvoPalette::kAccent, {2, 2}));
    ViewLayer::of(connect)->setCornerRadius(3);
    setClipsToBounds(connect, true);
    connect->addTarget(this, [this](Button*) { onMyLianMaiBtnClicked(); });
    lianMaiBtn_ = connect;

    auto* line = new View(kLineFrame, this);
    setViewBackgroundColor(line, LuvoPalette::kMuted);

    auto* table =
        new TableView(QRectF(0, kHeaderHeight, 320, frame.height() - kHeaderHeight), TableView::Style::Plain, this);
    table->setObjectName(QStringLiteral("lianMaiTable"));
    table->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(table, kTableBackground);
    table->setContentInset(EdgeInsets{5, 0, 0, 0});
    table->setDataSource(this);
    table->setDelegate(this);
    listTableView_ = table;

    setViewBackgroundColor(this, Qt::white);
    settingLianMaiTitleCount(0);
}

void LuvoLianMaiListView::setArrow(const char* name)
{
    arrowImageName_ = QString::fromLatin1(name);
    arrowImageView_->setImage(lianMaiImageNamed(arrowImageName_, viewFrame(arrowImageView_).size()));
}

void LuvoLianMaiListView::settingLianMaiTitleCount(int count)
{
    const QString text =
        localizedString(QStringLiteral("麦序(%d)")).replace(QStringLiteral("%d"), QString::number(count));
    titleLabel_->setText(text);
    QRectF frame = viewFrame(titleLabel_);
    const qreal width = QFontMetricsF(systemFontOfSize(kTitleFontSize)).horizontalAdvance(text);
    if (width > kTitleMinWidth && width > frame.width()) {
        frame.setWidth(width); // it widens for a longer count and keeps its width after
        setViewFrame(titleLabel_, frame);
    }
    QRectF arrow = viewFrame(arrowImageView_);
    arrow.moveLeft(frame.right() + 5);
    setViewFrame(arrowImageView_, arrow);
}

void LuvoLianMaiListView::settingLianMaiState(bool isLianMai)
{
    lianMaiBtn_->setTitleForState(
        localizedString(isLianMai ? QStringLiteral("End lianMai") : QStringLiteral("Connect lianMai")));
    isLianMai_ = isLianMai;
}

void LuvoLianMaiListView::applyOpen(bool open)
{
    if (open) {
        setViewFrame(this, listViewFrame_);
        setViewHidden(listTableView_, false);
        setArrow("room_arrow_icon_1");
        setViewBackgroundColor(this, Qt::white);
    } else {
        setViewFrame(this, QRectF(listViewFrame_.x(), listViewFrame_.y(), listViewFrame_.width(), kHeaderHeight));
        setViewHidden(listTableView_, true);
        setArrow("room_arrow_icon_2");
        QColor white(Qt::white);
        white.setAlphaF(kCollapsedAlpha);
        setViewBackgroundColor(this, white);
    }
    isListOpen_ = open;
}

void LuvoLianMaiListView::settringListOpen(bool open)
{
    applyOpen(open);
    if (open) {
        if (auto room = videoChatViewCtrller_.lock())
            room->sendLianMaiListInfoMsg();
    }
}

void LuvoLianMaiListView::reSetListViewFrame(const QList<std::shared_ptr<LianMaiInfo>>& queue)
{
    lianMaiListArray_ = queue;
    settingLianMaiTitleCount(int(queue.size()));
    auto room = videoChatViewCtrller_.lock();
    if (!queue.isEmpty()) {
        if (room && room->isMagicBoxSelected() && !isListOpen_)
            applyOpen(true);
    } else {
        applyOpen(false);
        if (room) {
            room->setIsLianMaiRequest(false);
            if (room->isChatTabSelected())
                room->showHideBottomPanel(true);
        }
    }
    listTableView_->reloadData();
}

void LuvoLianMaiListView::onLianMaiTitleBtnClicked()
{
    if (lianMaiListArray_.isEmpty())
        return;
    settringListOpen(!isListOpen_);
    auto room = videoChatViewCtrller_.lock();
    if (room && room->isChatTabSelected())
        room->showHideBottomPanel(!isListOpen_);
}

void LuvoLianMaiListView::onMyLianMaiBtnClicked()
{
    auto room = videoChatViewCtrller_.lock();
    if (!room)
        return;
    if (isLianMai_) {
        room->showPlainTextNoticeView(localizedString(QStringLiteral("Are you sure you want to end LianMai")),
                                      localizedString(QStringLiteral("Cancel")),
                                      localizedString(QStringLiteral("End lianMai")), kNoticeModeEndLianMai);
        return;
    }
    if (room->deviceAuthorizationStatus()) {
        room->showLoadingView(localizedString(QStringLiteral("LianMai...")));
        room->sendLianMaiConnectMsg();
    }
}

int LuvoLianMaiListView::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(lianMaiListArray_.size());
}

qreal LuvoLianMaiListView::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

TableViewCell* LuvoLianMaiListView::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    auto* cell = qobject_cast<LuvoLianMaiListCell*>(
        tableView->dequeueReusableCellWithIdentifier(QString::fromLatin1(LuvoLianMaiListCell::kReuseIdentifier)));
    if (!cell) {
        cell = LuvoLianMaiListCell::loadFromNib();
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        setViewBackgroundColor(cell, Qt::transparent);
    }
    if (indexPath.row < 0 || indexPath.row >= lianMaiListArray_.size()) {
        cell->setHeadImageNamed(QString());
        cell->nameLabel()->setText(QString());
        return cell; // a row the queue no longer has: an empty row
    }
    const std::shared_ptr<LianMaiInfo>& entry = lianMaiListArray_.at(indexPath.row);
    cell->setHeadImageNamed(entry->state == 2   ? QStringLiteral("room_live_icon.png")
                            : entry->state == 1 ? QStringLiteral("room_ready_icon.png")
                                                : QStringLiteral("room_wait_icon.png"));
    cell->nameLabel()->setText(QStringLiteral("%1.%2").arg(indexPath.row + 1).arg(entry->nickname));
    auto room = videoChatViewCtrller_.lock();
    const bool own = room && room->currentUserId() != 0 && entry->userId == room->currentUserId();
    cell->nameLabel()->setTextColor(own ? LuvoPalette::kAccent : LuvoPalette::kDarkText);
    return cell;
}
