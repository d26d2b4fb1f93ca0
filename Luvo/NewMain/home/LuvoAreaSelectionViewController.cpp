#include "Luvo/NewMain/home/LuvoAreaSelectionViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/NewMain/home/LuvoLookedHistoryViewController.h"
#include "Luvo/NewMain/home/RoomInfoButton.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kTitleLabelFontSize = 14;
constexpr qreal kAddCountLabelFontSize = 13;
constexpr qreal kTotalLabelFontSize = 16;
constexpr QRectF kTitleLabelFrame(10, 8, 100, 20);
constexpr QRectF kAddCountLabelFrame(10, 30, 100, 20);
constexpr QRectF kArrowDownImageViewFrame(115, 34, 12, 12);
constexpr QRectF kSeparatorFrame(0, 59, 320, 0.6);

const QRectF kTotalLabelFrame(253, 16, 52, 26);
const QRectF kTotalBgFrame(248, 16, 62, 26);

} // namespace

LuvoAreaSelectionCell::LuvoAreaSelectionCell(const QString& reuseIdentifier)
    : TableViewCell(Style::Default, reuseIdentifier)
{
    setSelectionStyle(SelectionStyle::Gray);
    setClipsToBounds(this, true);
    titleLabel_ = tileLabel(kTitleLabelFrame, kTitleLabelFontSize, LuvoPalette::kDarkText);
    addCountLabel_ = tileLabel(kAddCountLabelFrame, kAddCountLabelFontSize, LuvoPalette::kSecondaryText);
    arrowDownImageView_ = new ImageView(kArrowDownImageViewFrame);
    arrowDownImageView_->setImage(Image::imageNamed(QStringLiteral("ambitus_increase_icon")));
    totalCountBg_ = new ImageView(kTotalBgFrame);
    totalCountBg_->setImage(Image::imageNamed(QStringLiteral("area_num_bg")));
    totalCountLabel_ = tileLabel(kTotalLabelFrame, kTotalLabelFontSize, LuvoPalette::kAccent);
    totalCountLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* separator = new View(kSeparatorFrame);
    setViewBackgroundColor(separator, LuvoPalette::kHairline);
    for (QWidget* part : std::initializer_list<QWidget*>{titleLabel_, addCountLabel_, arrowDownImageView_,
                                                         totalCountBg_, totalCountLabel_, separator})
        addSubview(contentView(), part);
}

void LuvoAreaSelectionCell::settingLabelText(const AreaInfo& area)
{
    titleLabel_->setText(area.area);
    addCountLabel_->setText(luvo_tools_detail::localizedFormat("This month the new%d", {area.add}));
    const QRectF addFrame = viewFrame(addCountLabel_);
    setViewFrame(addCountLabel_,
                 QRectF(addFrame.x(), addFrame.y(),
                        std::ceil(textWidth(addCountLabel_->text(), addCountLabel_->font())) + 1, addFrame.height()));
    const QRectF arrowFrame = viewFrame(arrowDownImageView_);
    setViewFrame(arrowDownImageView_, QRectF(viewFrame(addCountLabel_).right() + 5, arrowFrame.y(), arrowFrame.width(),
                                             arrowFrame.height()));
    setViewHidden(arrowDownImageView_, area.add == 0);

    // A wide total grows the label and its background to the left, keeping their right edges.
    totalCountLabel_->setText(luvo_tools_detail::localizedFormat("%d人", {area.total}));
    setViewFrame(totalCountLabel_, kTotalLabelFrame);
    setViewFrame(totalCountBg_, kTotalBgFrame);
    const qreal width = textWidth(totalCountLabel_->text(), totalCountLabel_->font());
    if (width >= kTotalLabelFrame.width()) {
        setViewFrame(totalCountLabel_, QRectF(305 - width, 16, width, 26));
        setViewFrame(totalCountBg_, QRectF(300 - width, 16, width + 10, 26));
    }
}

LuvoAreaSelectionViewController::LuvoAreaSelectionViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoAreaSelectionViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Area selection")));
    tableView_ = new TableView(viewBounds(view()));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("areaTable"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    requestAreaList();
}

void LuvoAreaSelectionViewController::sortArrayByMsgTime(QList<std::shared_ptr<AreaInfo>>& array)
{
    std::stable_sort(array.begin(), array.end(), [](const auto& a, const auto& b) { return a->areaId < b->areaId; });
}

void LuvoAreaSelectionViewController::requestAreaList()
{
    const auto failed = [this] {
        if (!areaListArray_.isEmpty()) {
            showToastView(localizedString(QStringLiteral("Loading Failed")));
            return;
        }
        showErrorView();
        tableView_->reloadData();
    };
    if (!LuvoTools::checkNetworkConnection()) {
        if (areaListArray_.isEmpty())
            failed();
        return;
    }
    if (areaListArray_.isEmpty())
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    LuvoRequest::send(
        this, std::make_shared<HttpRequestEachProvinceNewActorsParam>(),
        [this](const HttpResponseResult&, const QVariantMap& reply) {
            hideLoadingView();
            areaListArray_ += recordsOf<AreaInfo>(reply.value(QStringLiteral("areaList")).toList());
            sortArrayByMsgTime(areaListArray_);
            tableView_->reloadData();
        },
        [this, failed](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                failed();
        });
}

void LuvoAreaSelectionViewController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    requestAreaList();
}

int LuvoAreaSelectionViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(areaListArray_.size());
}

qreal LuvoAreaSelectionViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return LuvoAreaSelectionCell::kRowHeight;
}

TableViewCell* LuvoAreaSelectionViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                               const IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("cell");
    auto* cell = static_cast<LuvoAreaSelectionCell*>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = new LuvoAreaSelectionCell(identifier);
    cell->setObjectName(QStringLiteral("area%1").arg(areaListArray_[indexPath.row]->areaId));
    cell->settingLabelText(*areaListArray_[indexPath.row]);
    return cell;
}

void LuvoAreaSelectionViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const AreaInfo& area = *areaListArray_[indexPath.row];
    auto* rooms = new LuvoLookedHistoryViewController;
    rooms->setTitle(area.area);
    rooms->setTypeId(LuvoLookedHistoryViewController::kTypeProvince);
    rooms->setAreaId(area.areaId);
    showViewControllerAnimated(rooms, true);
}
