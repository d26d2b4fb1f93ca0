#include "Luvo/Common/LuvoAreaViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kNameLabelFrame(15, 0, 240, 43);
constexpr int kFontSize = 15;
constexpr QRectF kArrowFrame(290, 14, 15, 15);
constexpr QRectF kSeparatorFrame(0, 43, 320, 0.6);

// A row of the picker: the name, indented for a city, and the arrow of a province.
class AreaCell : public TableViewCell {
public:
    explicit AreaCell(const QString& identifier) : TableViewCell(Style::Default, identifier)
    {
        setSelectionStyle(SelectionStyle::Gray);
        nameLabel_ = new Label(kNameLabelFrame);
        QFont font = nameLabel_->font();
        font.setPixelSize(kFontSize);
        nameLabel_->setFont(font);
        nameLabel_->setTextColor(LuvoPalette::kDarkText);
        addSubview(contentView(), nameLabel_);
        arrow_ = new ImageView(kArrowFrame);
        arrow_->setContentMode(ContentMode::ScaleAspectFit);
        addSubview(contentView(), arrow_);
        auto* separator = new View(kSeparatorFrame);
        setViewBackgroundColor(separator, LuvoPalette::kHairline);
        addSubview(contentView(), separator);
    }

    void setCity(const CityInfo& city, bool expanded)
    {
        setViewTag(this, city.cityId);
        nameLabel_->setText(city.name);
        const bool isCity = city.parentId != 0;
        setViewFrame(nameLabel_, QRectF(isCity ? 15 + 4 * 10 : 15, 0, 240, 43)); // indentation level 4
        setViewHidden(arrow_, isCity);
        arrow_->setImage(
            Image::imageNamed(expanded ? QStringLiteral("icon-n") : QStringLiteral("gray_accessoryarrow")));
    }

private:
    Label* nameLabel_;
    ImageView* arrow_;
};

} // namespace

LuvoAreaViewController::LuvoAreaViewController() : LuvoBaseViewController(nullptr)
{}

void LuvoAreaViewController::setDelegate2(LuvoAreaViewControllerDelegate* delegate)
{
    delegate2_ = delegate;
    delegateObject_ = dynamic_cast<QObject*>(delegate);
    delegateIsObject_ = delegateObject_ != nullptr;
}

LuvoAreaViewControllerDelegate* LuvoAreaViewController::delegate2() const
{
    return delegateIsObject_ && !delegateObject_ ? nullptr : delegate2_;
}

void LuvoAreaViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("地区")));
    tableView_ = new TableView(viewBounds(view()));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("areaTable"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    getCityList();
    tableView_->reloadData();
}

void LuvoAreaViewController::getCityList()
{
    cityList_ = LuvoTools::getCityList();
    tableViewArray_.clear();
    for (const auto& city : std::as_const(cityList_)) {
        if (city->parentId == 0 && city->cityId < kMaxProvinceId)
            tableViewArray_.append(city);
    }
}

QList<std::shared_ptr<CityInfo>> LuvoAreaViewController::citiesOf(int provinceId) const
{
    QList<std::shared_ptr<CityInfo>> cities;
    for (const auto& city : cityList_) {
        if (city->parentId == provinceId)
            cities.append(city);
    }
    return cities;
}

QString LuvoAreaViewController::displayText(const CityInfo& province, const CityInfo& city)
{
    return province.name == city.name ? province.name : province.name + city.name;
}

void LuvoAreaViewController::selectRow(int row)
{
    if (row < 0 || row >= tableViewArray_.size())
        return;
    const std::shared_ptr<CityInfo> entry = tableViewArray_[row];
    if (entry->parentId == 0) {
        const QList<std::shared_ptr<CityInfo>> cities = citiesOf(entry->cityId);
        if (selectedAreaList_.removeOne(entry)) {
            for (const auto& city : cities)
                tableViewArray_.removeOne(city);
        } else {
            selectedAreaList_.append(entry);
            for (qsizetype i = 0; i < cities.size(); ++i)
                tableViewArray_.insert(row + 1 + i, cities[i]);
        }
        tableView_->reloadData();
        return;
    }
    // A city: close, then tell the opener.
    const std::shared_ptr<CityInfo> city = entry; // kept while the picker goes
    QString text;
    for (const auto& province : std::as_const(selectedAreaList_)) {
        if (province->cityId == city->parentId)
            text = displayText(*province, *city);
    }
    LuvoAreaViewControllerDelegate* delegate = delegate2();
    if (NavigationController* nav = navigationController())
        nav->popViewController(true);
    if (delegate) {
        delegate->selectedCity(*city);
        delegate->selectedArea(text);
    }
}

int LuvoAreaViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(tableViewArray_.size());
}

qreal LuvoAreaViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

TableViewCell* LuvoAreaViewController::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("cell");
    auto* cell = static_cast<AreaCell*>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = new AreaCell(identifier);
    const auto& entry = tableViewArray_[indexPath.row];
    cell->setCity(*entry, selectedAreaList_.contains(entry));
    return cell;
}

void LuvoAreaViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    selectRow(indexPath.row);
}
