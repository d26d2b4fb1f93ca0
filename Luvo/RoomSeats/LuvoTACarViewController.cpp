#include "Luvo/RoomSeats/LuvoTACarViewController.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/RoomSeats/MyPropsCell.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kLabelFrame(50, 168, 220, 25);
constexpr qreal kLabelFontSize = 16;

const QString kCellIdentifier = QStringLiteral("RecipeCellIdentifier");

} // namespace

LuvoTACarViewController::LuvoTACarViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoTACarViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("TA car")));
    CarTableView_ = new TableView(viewBounds(view()));
    setAutoresizingMask(CarTableView_, kAutoresizingFlexibleSize);
    CarTableView_->setObjectName(QStringLiteral("CarTableView"));
    setViewBackgroundColor(CarTableView_, Qt::white);
    CarTableView_->setDataSource(this);
    CarTableView_->setDelegate(this);
    addSubview(view(), CarTableView_);
    sendTACarRequests();
}

void LuvoTACarViewController::sendTACarRequests()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestTACar>();
    param->userId = userId_;
    // The exchange belongs to this screen: once it is gone a late answer reaches nobody.
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseTACarResult& reply) {
            hideLoadingView();
            showCars(reply.CarList);
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

void LuvoTACarViewController::showCars(const QVariantList& carList)
{
    TACarsArrOfList_ << recordsOf<TACarInfo>(carList);
    if (!TACarsArrOfList_.isEmpty()) {
        CarTableView_->reloadData();
        return;
    }
    auto* label = new Label(kLabelFrame);
    label->setObjectName(QStringLiteral("noCarLabel"));
    label->setText(localizedString(QStringLiteral("TA NO car")));
    label->setTextColor(Qt::black);
    label->setTextAlignment(Qt::AlignHCenter);
    label->setFont(systemFontOfSize(kLabelFontSize));
    setViewBackgroundColor(label, Qt::transparent);
    addSubview(view(), label);
    noCarLabel_ = label;
}

QString LuvoTACarViewController::validText(double leftTime)
{
    const int hours = int(leftTime / 1000 / 3600);
    return luvo_tools_detail::localizedFormat("Valid:%d days,%d hours", {hours / 24, hours % 24});
}

int LuvoTACarViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(TACarsArrOfList_.size());
}

qreal LuvoTACarViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return MyPropsCell::kRowHeight;
}

TableViewCell* LuvoTACarViewController::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    auto* cell = static_cast<MyPropsCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = new MyPropsCell(TableViewCell::Style::Default, kCellIdentifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        setViewBackgroundColor(cell, Qt::transparent);
    }
    const std::shared_ptr<TACarInfo> car = TACarsArrOfList_.value(indexPath.row);
    if (!car)
        return cell;
    cell->_PropsName()->setText(car->name);
    QRectF nameFrame = viewFrame(cell->_PropsName());
    nameFrame.setWidth(200);
    setViewFrame(cell->_PropsName(), nameFrame);
    cell->_PropsTime()->setText(validText(car->leftTime));
    WebImage::setImageWithURL(cell->_MyPropsHeadView(), car->photo);
    cell->_PropsPrice()->setText(luvo_tools_detail::localizedFormat("Price:%dVevAv", {car->nowPrice}));
    return cell;
}
