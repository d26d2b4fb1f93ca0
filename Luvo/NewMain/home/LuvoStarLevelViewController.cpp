/*
 * Shows four tabs of rooms over a single table and swaps the data source under that table when a
 * tab is chosen. The constructor makes one source per tab, viewDidLoad builds the views and
 * presses the first tab, and a press goes through onBtnTabbedIndex to requestRoomList, which
 * checks for a running request and for the network before the table loads. Replies come back
 * through the table's onPageReply. starMode_ holds the index of the tab on show and picks the
 * source whose rooms decide between a toast and the error view.
 */
#include "Luvo/NewMain/home/LuvoStarLevelViewController.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/view.h"

#include <algorithm>

LuvoStarLevelViewController::LuvoStarLevelViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    for (int i = 0; i < kTabCount; ++i) {
        rooms_[size_t(i)] =
            new LuvoRoomPagesDataSource(LuvoRoomPagesDataSource::catalogue(kCatalogIds[size_t(i)], false), this);
    }
}

void LuvoStarLevelViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Star level")));
    const QRectF bounds = viewBounds(view());
    tabBtns_ = new JyTabBtns(QRectF(0, 0, bounds.width(), JyTabBtns::kHeight));
    tabBtns_->setObjectName(QStringLiteral("tabBtns"));
    addSubview(view(), tabBtns_);
    tabView_ = new CustomTableView(QRectF(0, JyTabBtns::kHeight, bounds.width(), bounds.height() - JyTabBtns::kHeight),
                                   rooms_[0]);
    setAutoresizingMask(tabView_, kAutoresizingFlexibleSize);
    tabView_->setObjectName(QStringLiteral("tabView"));
    tabView_->refreshHeaderView()->refreshLastUpdatedDate();
    for (const auto& rooms : rooms_)
        tabView_->setRooms(rooms); // heard from now on
    // The loop leaves the last source in the table, so the first is put back to match starMode_ 0.
    tabView_->setRooms(rooms_[0]);
    tabView_->canRequest = [this] { return !isRequesting(); };
    tabView_->onRoomTapped = [this](int roomId, int roomMode) {
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(
            kActionEnterRoom, this, QVariantMap{{QStringLiteral("roomId"), QString::number(roomId)}});
        if (LuvoEntryPoints* app = context().app)
            app->enterVideoChatRoomWithExtraInfo(roomId, {{QStringLiteral("roomMode"), roomMode}});
    };
    tabView_->onPageReply = [this](LuvoRoomPagesDataSource*, LuvoRequest::Ending ended) {
        hideLoadingView();
        if (ended.ok || ended.tokenRefused) // a refused token: the invalid-login alert speaks
            return;
        // The tab on show decides, whichever source replied: rooms already listed stay visible
        // under a toast.
        if (!rooms_[size_t(starMode_)]->rooms().isEmpty())
            showToastView(localizedString(QStringLiteral("Loading Failed")));
        else
            showErrorView();
    };
    addSubview(view(), tabView_);

    QStringList titles;
    // The order must match kCatalogIds and kActions: the third title, index 2, loads catalogue 25
    // and records action 18.
    for (const char* key : {"超冠", "皇冠", "巨钻", "红心"})
        titles << localizedString(QString::fromUtf8(key));
    tabBtns_->createButtonsDelegate(titles, this);
    // Comes last because a press leads to onBtnTabbedIndex, which uses tabView_ and relies on its
    // callbacks.
    tabBtns_->doAction(0);
}

bool LuvoStarLevelViewController::isRequesting() const
{
    return std::any_of(rooms_.begin(), rooms_.end(), [](const auto& rooms) { return rooms->isLoading(); });
}

void LuvoStarLevelViewController::onBtnTabbedIndex(JyInfoBtn*, int index)
{
    if (index < 0 || index >= kTabCount)
        return;
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActions[size_t(index)], this);
    starMode_ = index;
    // The table changes over even while another tab's request runs; requestRoomList then returns
    // without asking for this one.
    tabView_->setRooms(rooms_[size_t(index)]);
    hideErrorView();
    requestRoomList(true, true);
}

void LuvoStarLevelViewController::requestRoomList(bool refresh, bool toastView)
{
    if (isRequesting())
        return;
    if (!LuvoTools::checkNetworkConnection()) {
        // Offline, a refresh of an empty tab gets the error view; a tab with rooms keeps them
        // without a message.
        if (refresh && rooms_[size_t(starMode_)]->rooms().isEmpty())
            showErrorView();
        return;
    }
    if (toastView)
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    if (refresh)
        tabView_->reloadRooms();
    else
        tabView_->requestSubCataDetailInfo();
}

void LuvoStarLevelViewController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    requestRoomList(true, true);
}
