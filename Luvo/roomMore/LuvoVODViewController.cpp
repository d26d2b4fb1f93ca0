#include "Luvo/roomMore/LuvoVODViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/roomMore/JyVODCell.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kSongCaptionFrame(10, 10, 132, 20);
constexpr QRectF kYuanchangCaptionFrame(142, 10, 100, 20);
constexpr QRectF kCaozuoCaptionFrame(242, 10, 67, 20);

constexpr QRectF kHeaderFrame(0, 0, 320, 30);
constexpr qreal kLabelFontSize = 16;
constexpr QRectF kLabelFrame(105, 180, 120, 30);

} // namespace

LuvoVODViewController::LuvoVODViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

int LuvoVODViewController::priceForLevel(int level)
{
    if (level >= 12)
        return 15000;
    if (level >= 7)
        return 10000;
    return 5000;
}

void LuvoVODViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    RoomExtras* room = videoViewController_.data();
    setTitle(luvo_tools_detail::localizedFormat("%@VOD single", {room ? room->nickName() : QString()}));
    setViewBackgroundColor(view(), Qt::white);

    auto* header = new View(kHeaderFrame);
    const struct {
        const char* key;
        QRectF frame;
    } captions[] = {{textKey("Song"), kSongCaptionFrame},
                    {textKey("Yuanchang"), kYuanchangCaptionFrame},
                    {textKey("Caozuo"), kCaozuoCaptionFrame}};
    for (const auto& caption : captions) {
        auto* label = new Label(caption.frame);
        label->setFont(systemFontOfSize(kLabelFontSize));
        label->setTextAlignment(Qt::AlignHCenter);
        label->setTextColor(LuvoPalette::kAccent);
        label->setText(localizedString(QString::fromUtf8(caption.key)));
        addSubview(header, label);
    }
    addSubview(view(), header);

    const QRectF bounds = viewBounds(view());
    // Full width under the header strip, so the rows line up with its captions.
    VODTableView_ = new JyTableView(QRectF(0, 30, bounds.width(), bounds.height() - 30));
    setAutoresizingMask(VODTableView_, kAutoresizingFlexibleSize);
    VODTableView_->setObjectName(QStringLiteral("VODTableView"));
    VODTableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    ViewLayer::of(VODTableView_)->setBorderWidth(0.6);
    ViewLayer::of(VODTableView_)->setBorderColor(LuvoPalette::kHairline);
    VODTableView_->setDataSource(this);
    VODTableView_->setDelegate(this);
    addSubview(view(), VODTableView_);

    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    if (room) {
        room->setChildDelegate(this);
        room->sendVOD();
    }
}

void LuvoVODViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    // Only our own registration is dropped: another child screen may have taken the slot.
    if (RoomExtras* room = videoViewController_.data(); room && room->childDelegate() == this)
        room->setChildDelegate(nullptr);
}

void LuvoVODViewController::refreshWithNewArray(const QVariantList& list)
{
    VodArr_.clear();
    for (const QVariant& entry : list) {
        if (auto song = recordCast<VODList>(entry))
            VodArr_ << song;
        else if (entry.canConvert<QVariantMap>())
            VodArr_ << recordsOf<VODList>({entry}).value(0);
    }
    VodArr_.removeAll(nullptr);
    VODTableView_->reloadData();
    QWidget* empty = viewWithTag(view(), kNoSongsTag);
    if (!VodArr_.isEmpty()) {
        if (empty)
            removeFromSuperview(empty);
    } else if (!empty) {
        auto* label = new Label(kLabelFrame);
        label->setObjectName(QStringLiteral("noSongsLabel"));
        label->setFont(systemFontOfSize(kLabelFontSize));
        label->setTextAlignment(Qt::AlignHCenter);
        label->setTextColor(LuvoPalette::kDimText);
        label->setText(localizedString(QStringLiteral("No songs")));
        setViewTag(label, kNoSongsTag);
        addSubview(view(), label);
    }
    hideLoadingView();
}

void LuvoVODViewController::receiveMessage(const QString& text)
{
    showToastView(text);
}

void LuvoVODViewController::VODBtnPre(Button* sender)
{
    RoomExtras* room = videoViewController_.data();
    const int price = priceForLevel(room ? room->actorLevel() : 0);
    showNoticeViewContentConfirmTitleCancelTitleTagIsWarning(
        QString(), luvo_tools_detail::localizedFormat("The song will cost %d VevAv", {price}),
        localizedString(QStringLiteral("点歌")), localizedString(QStringLiteral("Cancel")), viewTag(sender), false);
}

void LuvoVODViewController::showNoticeViewContentConfirmTitleCancelTitleTagIsWarning(const QString& title,
                                                                                     const QString& content,
                                                                                     const QString& confirmTitle,
                                                                                     const QString& cancelTitle,
                                                                                     int tag, bool isWarning)
{
    hideNoticeView();
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setIsWarning(isWarning);
    noticeView_->setClickBackgroundToCancel(true);
    noticeView_->showPlainTextNoticeView(view(), title, content, cancelTitle, confirmTitle, 0, this);
    noticeView_->setTag(tag);
}

void LuvoVODViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

void LuvoVODViewController::clickedConfirmButton()
{
    const int songId = noticeView_ ? noticeView_->tag() : 0;
    // A row without a real song id is never requested.
    if (songId > 0)
        if (RoomExtras* room = videoViewController_.data())
            room->VODsendPre(songId);
    hideNoticeView();
}

void LuvoVODViewController::clickedCancelButton()
{
    hideNoticeView();
}

int LuvoVODViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(VodArr_.size());
}

qreal LuvoVODViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return JyVODCell::kRowHeight;
}

TableViewCell* LuvoVODViewController::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    auto* cell = static_cast<JyVODCell*>(tableView->dequeueReusableCellWithIdentifier(JyVODCell::kReuseIdentifier));
    if (!cell) {
        cell = new JyVODCell;
        cell->setOnRequest([this](Button* sender) { VODBtnPre(sender); });
    }
    cell->setSong(*VodArr_.at(indexPath.row));
    return cell;
}

void LuvoVODViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
}
