#include "Luvo/NewMain/home/LuvoCompetitionAreaViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/NewMain/home/HomeListTools.h"
#include "Luvo/NewMain/home/LuvoCompetitionDetailsViewController.h"
#include "Luvo/NewMain/home/LuvoHallDataSource.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr QRectF kLabelFrame(100, 168, 120, 20);
constexpr qreal kLabelFontSize = 16;
constexpr qreal kStatusFontSize = 14;

const QString kCellIdentifier = QStringLiteral("BindCellIdentifierCompetitionArea");

} // namespace

LuvoCompetitionAreaViewController::LuvoCompetitionAreaViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoCompetitionAreaViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Match")));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    menu_ = new TableView(viewBounds(view()));
    setAutoresizingMask(menu_, kAutoresizingFlexibleSize);
    menu_->setObjectName(QStringLiteral("menu"));
    menu_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(menu_, Qt::transparent);
    menu_->setDataSource(this);
    menu_->setDelegate(this);
    addSubview(view(), menu_);
    requestCompetitionList();
}

std::pair<QString, QColor> LuvoCompetitionAreaViewController::statusOf(const CompetitionInfo& info)
{
    if (info.matchStat == 0)
        return {localizedString(QStringLiteral("比赛未开始，点击报名")), LuvoPalette::kDarkText};
    if (info.matchStat == 1)
        return {localizedString(info.canEnter ? QStringLiteral("比赛进行中，点击报名") : QStringLiteral("比赛进行中")),
                LuvoPalette::kDarkText};
    return {localizedString(QStringLiteral("比赛结束，查看排名")), LuvoPalette::kMuted};
}

void LuvoCompetitionAreaViewController::requestCompetitionList()
{
    // One page at a time: the paging rule may fire again for the same start while a page is out.
    if (requesting_ || !LuvoTools::checkNetworkConnection())
        return;
    requesting_ = true;
    if (!m_CompetitionList_.isEmpty())
        menu_->setTableFooterView(makeLoadingFooter(viewBounds(menu_).width()));
    else
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestCompetitionListParam>();
    param->start = int(m_CompetitionList_.size());
    param->offset = kPageSize;
    const int start = param->start;
    const auto done = [this] {
        requesting_ = false;
        hideLoadingView();
        if (menu_->tableFooterView())
            menu_->setTableFooterView(nullptr);
    };
    LuvoRequest::send(
        this, param,
        [this, start, done](const HttpResponseResult&, const QVariantMap& reply) {
            done();
            // A reply for a page the list has moved past is stale.
            if (start != m_CompetitionList_.size())
                return;
            m_TotalCount_ = reply.value(QStringLiteral("matchTotal")).toInt();
            const QString prefix = reply.value(QStringLiteral("pathPrefix")).toString();
            for (const std::shared_ptr<CompetitionInfo>& info :
                 recordsOf<CompetitionInfo>(reply.value(QStringLiteral("matchList")).toList())) {
                info->matchBanner = LuvoHallDataSource::joinPath(prefix, info->matchBanner);
                m_CompetitionList_ << info;
            }
            if (!m_CompetitionList_.isEmpty()) {
                menu_->reloadData();
            } else if (!noMatchLabel_) {
                auto* label = new Label(kLabelFrame);
                label->setObjectName(QStringLiteral("noMatchLabel"));
                setViewBackgroundColor(label, Qt::transparent);
                label->setFont(systemFontOfSize(kLabelFontSize));
                label->setTextAlignment(Qt::AlignCenter);
                label->setText(localizedString(QStringLiteral("No Match")));
                addSubview(view(), label);
                noMatchLabel_ = label;
            }
        },
        [this, done](const LuvoRequest::Failure& failure) {
            done();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

int LuvoCompetitionAreaViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(m_CompetitionList_.size());
}

qreal LuvoCompetitionAreaViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

TableViewCell* LuvoCompetitionAreaViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                                 const IndexPath& indexPath)
{
    auto* cell =
        static_cast<UICompetitionAreaTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = new UICompetitionAreaTableViewCell(TableViewCell::Style::Default, kCellIdentifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        setViewBackgroundColor(cell, Qt::transparent);
        const qreal width = viewBounds(tableView).width();
        auto* card = new View(QRectF(0, 10, width, 150));
        setViewBackgroundColor(card, Qt::white);
        ViewLayer::of(card)->setBorderWidth(LuvoPalette::kHairlineWidth);
        ViewLayer::of(card)->setBorderColor(LuvoPalette::kHairline);
        addSubview(cell->contentView(), card);
        auto* banner = new ImageView(QRectF(10, 10, width - 20, 150 - 40));
        banner->setObjectName(QStringLiteral("imgViewBanner"));
        banner->setContentMode(ContentMode::ScaleAspectFill);
        ViewLayer::of(banner)->setMasksToBounds(true);
        auto* status = new Label(QRectF(10, viewFrame(banner).bottom(), width - 29, 30));
        status->setObjectName(QStringLiteral("lblStatus"));
        status->setFont(systemFontOfSize(kStatusFontSize));
        auto* arrow = new ImageView(QRectF(viewFrame(status).right(), viewFrame(status).y() + 6, 9, 30 - 14));
        arrow->setImage(Image::imageNamed(QStringLiteral("gray_accessoryarrow")));
        for (QWidget* view : std::initializer_list<QWidget*>{banner, status, arrow})
            addSubview(card, view);
        cell->imgViewBanner = banner;
        cell->lblStatus = status;
    }
    const CompetitionInfo& info = *m_CompetitionList_.at(indexPath.row);
    WebImage::setImageWithURL(cell->imgViewBanner, info.matchBanner,
                              Image::imageNamed(QStringLiteral("news_img_placeholder.png")));
    const auto [text, colour] = statusOf(info);
    cell->lblStatus->setText(text);
    cell->lblStatus->setTextColor(colour);
    return cell;
}

void LuvoCompetitionAreaViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell*,
                                                                                  const IndexPath& indexPath)
{
    const int rows = tableViewNumberOfRowsInSection(tableView, 0);
    if (m_CompetitionList_.size() < m_TotalCount_ && rows - indexPath.row <= 1)
        requestCompetitionList();
}

void LuvoCompetitionAreaViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView,
                                                                         const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (NavigationController* nav = navigationController())
        nav->pushViewController(new LuvoCompetitionDetailsViewController(m_CompetitionList_.at(indexPath.row)), true);
}
