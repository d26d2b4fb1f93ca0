#include "Luvo/RoomRedPacket/LuvoRedPaperDetailViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/RoomRedPacket/RedPaperCells.h"
#include "Luvo/RoomRedPacket/RedPaperList.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kRedPaperDetailFromFontSize = 15;
constexpr qreal kRedPaperDetailTimeFontSize = 11;
constexpr qreal kRedPaperDetailStaticFontSize = 12;
const QColor kRedPaperDetailTimeColour(255, 220, 200);

constexpr int kMsgRedPaperDetail = 10010277;
constexpr qreal kHeaderHeight = 110;

Label* makeLabel(const QRectF& frame, QWidget* parent, const char* name, int pixelSize, const QColor& color)
{
    auto* label = new Label(frame, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextColor(color);
    label->setTextAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

} // namespace

LuvoRedPaperDetailViewController::LuvoRedPaperDetailViewController(const QString& redPaperId,
                                                                   RoomRedPackets* redPackets, QObject* parent)
    : LuvoBaseViewController(parent), redPaperID_(redPaperId), redPackets_(redPackets)
{}

LuvoRedPaperDetailViewController::~LuvoRedPaperDetailViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoRedPaperDetailViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("红包详情")));
    setViewBackgroundColor(view(), Qt::white);
    const QRectF bounds = viewBounds(view());
    auto* header = new View(QRectF(0, 0, bounds.width(), kHeaderHeight));
    setViewBackgroundColor(header, LuvoPalette::kPacketRed);
    addSubview(view(), header);
    headIcon_ = new ImageView(QRectF((bounds.width() - 44) / 2, 8, 44, 44), header);
    ViewLayer::of(headIcon_)->setCornerRadius(22);
    setClipsToBounds(headIcon_, true);
    lblFrom_ = makeLabel(QRectF(10, 54, bounds.width() - 20, 20), header, "redPaperDetailFrom",
                         kRedPaperDetailFromFontSize, Qt::white);
    lblTime_ = makeLabel(QRectF(10, 74, bounds.width() - 20, 16), header, "redPaperDetailTime",
                         kRedPaperDetailTimeFontSize, kRedPaperDetailTimeColour);
    lblStatic_ = makeLabel(QRectF(10, 90, bounds.width() - 20, 18), header, "redPaperDetailStatic",
                           kRedPaperDetailStaticFontSize, LuvoPalette::kPacketGold);
    auto* table = new JyTableView(QRectF(0, kHeaderHeight, bounds.width(), bounds.height() - kHeaderHeight));
    setAutoresizingMask(table, kAutoresizingFlexibleSize);
    table->setObjectName(QStringLiteral("redPaperDetailTable"));
    table->setDataSource(this);
    table->setDelegate(this);
    addSubview(view(), table);
    tabView_ = table;

    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kRedPaperNotification),
        [this](const Notification& note) { onReceiveRedPaperMessage(note.userInfo); });
    if (redPackets_ && redPackets_->sendGetRedPaperDetailMsg(redPaperID_))
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
}

void LuvoRedPaperDetailViewController::onReceiveRedPaperMessage(const QVariantMap& userInfo)
{
    if (userInfo.value(QStringLiteral("MsgTag")).toInt() != kMsgRedPaperDetail)
        return;
    // Only this packet's reply: a detail asked for by another screen must not fill this one.
    if (userInfo.value(RedPaperKey::kId).toString() != redPaperID_)
        return;
    hideLoadingView();
    lblStatic_->setText(localizedString(QStringLiteral("红包幸运儿")));
    lblFrom_->setText(redPaperFromText(userInfo));
    lblTime_->setText(redPaperTimeText(userInfo.value(RedPaperKey::kGiveTime)));
    WebImage::setImageWithURL(headIcon_, userInfo.value(QStringLiteral("portrait_path_128")).toString(),
                              Image::imageNamed(QStringLiteral("right_head_bg.png")));
    winnerList_ = userInfo.value(QStringLiteral("getRedUserList")).toList();
    tabView_->setPlaceHolderEnabled(true);
    tabView_->reloadData();
}

int LuvoRedPaperDetailViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(winnerList_.size());
}

qreal LuvoRedPaperDetailViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return RedPaperDetailCell::kRowHeight;
}

TableViewCell* LuvoRedPaperDetailViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                                const IndexPath& indexPath)
{
    auto* cell =
        static_cast<RedPaperDetailCell*>(tableView->dequeueReusableCellWithIdentifier(RedPaperDetailCell::kIdentifier));
    if (!cell)
        cell = new RedPaperDetailCell;
    cell->setInfo(winnerList_.value(indexPath.row).toMap());
    return cell;
}
