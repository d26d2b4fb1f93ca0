#include "Luvo/roomMore/LuvoGiftRankViewController.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/roomMore/JyGiftRankCell.h"

#include "platform/diagnostics.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"

namespace {

const QString kCellIdentifier = QStringLiteral("myCell");

} // namespace

LuvoGiftRankViewController::LuvoGiftRankViewController(int userId, QObject* parent)
    : LuvoBaseViewController(parent), userId_(userId)
{}

void LuvoGiftRankViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Gifts ranking this week qiangxing")));
    tableView_ = new JyTableView(viewBounds(view()));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("giftRankTable"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(tableView_, Qt::white);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    requestGiftRankList();
}

void LuvoGiftRankViewController::requestGiftRankList()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestMCGiftRankListParam>();
    param->userId = userId_;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseMCGiftRankListResult& reply) {
            hideLoadingView();
            showList(reply.userGiftRankingList);
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (failure.isNoReply()) {
                // Nothing came back: taken as an answer without a list.
                showList({});
                return;
            }
            LUVO_LOG(QStringLiteral("requestGiftRankList failed with error code: %1").arg(failure.tagCode));
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

void LuvoGiftRankViewController::showList(const QVariantList& list)
{
    giftRankList_ = list;
    tableView_->setPlaceHolderEnabled(true);
    if (!giftRankList_.isEmpty())
        tableView_->reloadData();
}

int LuvoGiftRankViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(giftRankList_.size());
}

qreal LuvoGiftRankViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return JyGiftRankCell::kRowHeight;
}

TableViewCell* LuvoGiftRankViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    auto* cell = static_cast<JyGiftRankCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = new JyGiftRankCell(TableViewCell::Style::Default, kCellIdentifier);
    cell->setInfoAndIndexAndIsBottomCell(giftRankList_.at(indexPath.row).toMap(), indexPath.row,
                                         indexPath.row == giftRankList_.size() - 1);
    return cell;
}
