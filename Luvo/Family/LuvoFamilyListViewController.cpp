#include "Luvo/Family/LuvoFamilyListViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/Family/FamilyListCell.h"
#include "Luvo/Family/LuvoFamilyDetailsViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/NewMain/home/HomeListTools.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/view.h"

LuvoFamilyListViewController::LuvoFamilyListViewController(QObject* parent)
    : LuvoBaseViewController(parent), families_(new LuvoFamilyListDataSource(this))
{
    families_->onPageReply = [this](LuvoRequest::Ending ended) {
        hideLoadingView();
        if (tableView_)
            tableView_->setTableFooterView(nullptr);
        if (!ended.ok) {
            if (!ended.tokenRefused) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
            return;
        }
        if (tableView_)
            tableView_->reloadData();
    };
}

void LuvoFamilyListViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Family")));
    const QRectF bounds = viewBounds(view());
    setViewBackgroundColor(view(), LuvoPalette::kPanelBackground);
    auto* separator = new View(QRectF(0, 0, bounds.width(), LuvoPalette::kHairlineWidth));
    setViewBackgroundColor(separator, LuvoPalette::kHairline);
    addSubview(view(), separator);
    tableView_ = new TableView(QRectF(0, LuvoPalette::kHairlineWidth, bounds.width(), bounds.height()));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("familyTableView"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(tableView_, Qt::transparent);
    auto* header = new View(QRectF(0, 0, bounds.width(), 10));
    setViewBackgroundColor(header, Qt::white);
    tableView_->setTableHeaderView(header);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    requestFamilyArray();
}

void LuvoFamilyListViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    requestMyFamilyInfo();
}

void LuvoFamilyListViewController::requestFamilyArray()
{
    if (families_->isLoading() || !LuvoTools::checkNetworkConnection())
        return;
    if (!families_->families().isEmpty())
        tableView_->setTableFooterView(makeLoadingFooter(viewBounds(tableView_).width()));
    else
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    families_->requestPage();
}

void LuvoFamilyListViewController::createRightBarButtion()
{
    setRightBarItemAction(localizedString(QStringLiteral("Create Family")), [this] { onCreateFamilyBtnClicked(); });
    barItem_ = BarItem::CreateFamily;
}

void LuvoFamilyListViewController::requestMyFamilyInfo()
{
    if (!context().app || !context().app->isUserLogined()) {
        createRightBarButtion();
        return;
    }
    requestMyFamilyRelation(this, [this](const std::shared_ptr<UserFamilyInfo>& mine) {
        createRightBarButtion();
        if (!mine)
            return;
        myFamilyId_ = mine->familyId;
        if (myFamilyId_ <= 0)
            return;
        if (mine->memberState == 1) {
            dismissRightBarItem();
            barItem_ = BarItem::None;
        } else if (mine->memberState == 3) {
            setRightBarItemAction(localizedString(QStringLiteral("My Family")), [this] { onMyFamilyBtnClicked(); });
            barItem_ = BarItem::MyFamily;
        }
    });
}

void LuvoFamilyListViewController::onCreateFamilyBtnClicked()
{
    if (!isUserLogined() || noticeView_)
        return;
    const std::shared_ptr<MeInfo> me = context().app->userDetailInfo();
    const bool qualifies = me && (me->isActor() ? me->actorLevel > 16 : me->richLevel > 13);
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("createFamilyNotice"));
    noticeView_->setClickBackgroundToCancel(true);
    noticeView_->showPlainTextNoticeView(view(), localizedString(QStringLiteral("Request to Create Family")),
                                         qualifies
                                             ? localizedString(QStringLiteral("Contact Supportter to Create Family"))
                                             : localizedString(QStringLiteral("Not Meet Needs of Create Family")),
                                         {}, localizedString(QStringLiteral("I Got It")), 0, this);
}

void LuvoFamilyListViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

void LuvoFamilyListViewController::onMyFamilyBtnClicked()
{
    onFamilyBtnClicked(myFamilyId_);
}

void LuvoFamilyListViewController::onFamilyBtnClicked(int familyId)
{
    auto* details = new LuvoFamilyDetailsViewController;
    details->setFamilyId(familyId);
    showViewControllerAnimated(details, true);
}

int LuvoFamilyListViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int((families_->families().size() + 1) / 2);
}

qreal LuvoFamilyListViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return FamilyListCell::kRowHeight;
}

TableViewCell* LuvoFamilyListViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                            const IndexPath& indexPath)
{
    auto* cell =
        static_cast<FamilyListCell*>(tableView->dequeueReusableCellWithIdentifier(FamilyListCell::kReuseIdentifier));
    if (!cell) {
        cell = new FamilyListCell;
        for (FamilyInfoButton* card : {cell->leftButton(), cell->rightButton()})
            card->addTarget(this, [this](Button* sender) { onFamilyBtnClicked(viewTag(sender)); });
    }
    const FamilyList& families = families_->families();
    const int left = indexPath.row * 2;
    FamilyInfoButton* cards[] = {cell->leftButton(), cell->rightButton()};
    for (int i = 0; i < 2; ++i) {
        const bool shown = left + i < families.size();
        setViewHidden(cards[i], !shown);
        if (!shown)
            continue;
        cards[i]->setContentWithInfo(families.at(left + i));
        setViewTag(cards[i], families.at(left + i)->familyId);
    }
    return cell;
}

void LuvoFamilyListViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell*,
                                                                             const IndexPath& indexPath)
{
    if (families_->hasMore() && tableView->numberOfRowsInSection(0) - indexPath.row <= 1)
        requestFamilyArray();
}
