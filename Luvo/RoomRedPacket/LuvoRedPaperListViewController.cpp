#include "Luvo/RoomRedPacket/LuvoRedPaperListViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/RoomRedPacket/LuvoDeliverRedPaperViewController.h"
#include "Luvo/RoomRedPacket/LuvoRedPaperDetailViewController.h"
#include "Luvo/RoomRedPacket/RedPaperAppearView.h"
#include "Luvo/RoomRedPacket/RedPaperCells.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr int kMsgRedPaperFresh = 10010274;
constexpr int kMsgRedPaperGrab = 10010275;
constexpr int kMsgRedPaperList = 10010276;
constexpr qreal kDeliverBarHeight = 60;

} // namespace

LuvoRedPaperListViewController::LuvoRedPaperListViewController(std::weak_ptr<RedPaperList> redPaperList,
                                                               RoomRedPackets* redPackets, QObject* parent)
    : LuvoBaseViewController(parent), redPaperList_(std::move(redPaperList)), redPackets_(redPackets)
{}

LuvoRedPaperListViewController::~LuvoRedPaperListViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoRedPaperListViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("红包")));
    setViewBackgroundColor(view(), LuvoPalette::kSheetBackground);
    const QRectF bounds = viewBounds(view());
    auto* table = new JyTableView(QRectF(0, 0, bounds.width(), bounds.height() - kDeliverBarHeight));
    table->setObjectName(QStringLiteral("redPaperTabView"));
    table->setDataSource(this);
    table->setDelegate(this);
    table->setTableFooterView(new View(QRectF()));
    addSubview(view(), table);
    redPaperTabView_ = table;

    auto* deliver = new Button(QRectF(20, bounds.height() - kDeliverBarHeight + 10, bounds.width() - 40, 40));
    deliver->setObjectName(QStringLiteral("btnDeliverRedPaper"));
    if (ImagePtr background = Image::imageNamed(QStringLiteral("btn_deliver_redpaper.png")))
        deliver->setBackgroundImageForState(background->stretchableImageWithLeftCapWidthTopCapHeight(17, 0));
    setViewBackgroundColor(deliver, LuvoPalette::kPacketButton);
    ViewLayer::of(deliver)->setCornerRadius(6);
    deliver->setTitleForState(localizedString(QStringLiteral("我要发红包")));
    deliver->setTitleColorForState(Qt::white);
    deliver->addTarget(this, [this](Button*) { onBtnDeliverRedPaper(); });
    addSubview(view(), deliver);
    btnDeliverRedPaper_ = deliver;

    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kRedPaperNotification),
        [this](const Notification& note) { onReceiveRedPaperMessage(note.userInfo); });
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    Clock::after(kPlaceholderDelayMs, this, [this] {
        redPaperTabView_->setPlaceHolderEnabled(true);
        hideLoadingView();
    });
}

RedPaperList LuvoRedPaperListViewController::entries() const
{
    const std::shared_ptr<RedPaperList> list = redPaperList_.lock();
    return list ? *list : RedPaperList();
}

int LuvoRedPaperListViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(entries().size());
}

qreal LuvoRedPaperListViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return RedPaperListCell::kRowHeight;
}

TableViewCell* LuvoRedPaperListViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                              const IndexPath& indexPath)
{
    auto* cell =
        static_cast<RedPaperListCell*>(tableView->dequeueReusableCellWithIdentifier(RedPaperListCell::kIdentifier));
    if (!cell) {
        cell = new RedPaperListCell;
        cell->cellDidLoadSel(this, [this](Button* sender) { onGetRedPaper(sender); });
    }
    const RedPaperList list = entries();
    if (indexPath.row < list.size())
        cell->setInfoIndex(*list.at(indexPath.row), indexPath.row);
    return cell;
}

void LuvoRedPaperListViewController::viewDidAppear(bool animated)
{
    LuvoBaseViewController::viewDidAppear(animated);
    // The navigation bar may come back while this screen is pushed: the view is then shorter than
    // when it loaded, and the button keeps to its bottom edge.
    const QRectF bounds = viewBounds(view());
    setViewFrame(redPaperTabView_, QRectF(0, 0, bounds.width(), bounds.height() - kDeliverBarHeight));
    setViewFrame(btnDeliverRedPaper_, QRectF(20, bounds.height() - kDeliverBarHeight + 10, bounds.width() - 40, 40));
}

void LuvoRedPaperListViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const RedPaperList list = entries();
    if (indexPath.row >= list.size() || !navigationController())
        return;
    navigationController()->pushViewController(
        new LuvoRedPaperDetailViewController(list.at(indexPath.row)->value(RedPaperKey::kId).toString(), redPackets_),
        true);
}

void LuvoRedPaperListViewController::onGetRedPaper(Button* sender)
{
    const RedPaperList list = entries();
    const int row = viewTag(sender);
    if (row < 0 || row >= list.size() || !redPackets_)
        return;
    // Whether it went out is not looked at: the row spins until the next reload.
    redPackets_->sendWinTheRedPaperMsg(list.at(row)->value(RedPaperKey::kId).toString());
}

void LuvoRedPaperListViewController::onBtnDeliverRedPaper()
{
    if (navigationController())
        navigationController()->pushViewController(new LuvoDeliverRedPaperViewController(this, redPackets_), true);
}

void LuvoRedPaperListViewController::onReceiveRedPaperMessage(const QVariantMap& userInfo)
{
    const int tag = userInfo.value(QStringLiteral("MsgTag")).toInt();
    if (tag == kMsgRedPaperFresh || tag == kMsgRedPaperList) {
        redPaperTabView_->reloadData();
        return;
    }
    if (tag != kMsgRedPaperGrab)
        return;
    // The room's pop-up for this packet lies under this screen: it goes without leading on.
    if (auto* popup = qobject_cast<RedPaperAppearView*>(redPaperAppearViewOf(userInfo)))
        popup->disappear(false);
    const int status = redPaperStatus(userInfo);
    if (status == kRedPaperMissed && userInfo.value(RedPaperKey::kToastOnMissed).toBool()) {
        showToastView(localizedString(QStringLiteral("迟了一步，红包被抢光啦")));
    } else if (status == kRedPaperGot) {
        auto* win = new RedPaperAppearView;
        win->appearInParentVideoChatViewControllerRedPaperInfo(view(), redPackets_, userInfo);
    }
    redPaperTabView_->reloadData();
}
