// The two-level picker of province and city from the packaged city list: provinces first (those
// with ids below 700); a tap on a province shows or hides its cities under it; a tap on a city
// closes the picker and tells the delegate the city and a display text of province and city.
// The opener pushes it on its own navigation controller.
//
//   auto* picker = new LuvoAreaViewController;
//   picker->setDelegate2(this);
//   showViewControllerAnimated(picker, true);
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "platform/uikit/table_view.h"

#include <QList>
#include <QPointer>

#include <memory>

class LuvoAreaViewControllerDelegate {
public:
    virtual ~LuvoAreaViewControllerDelegate() = default;
    virtual void selectedCity(const CityInfo& city) {}
    virtual void selectedArea(const QString& text) {}
};

class LuvoAreaViewController : public LuvoBaseViewController, private TableViewDataSource, private TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxProvinceId = 700;
    static constexpr qreal kRowHeight = 44;

    LuvoAreaViewController();

    // Held weakly: a delegate that is a QObject (a screen) is not called once it has gone.
    void setDelegate2(LuvoAreaViewControllerDelegate* delegate);

    TableView* tableView() const { return tableView_; }
    // The rows shown: provinces, each expanded one followed by its cities.
    const QList<std::shared_ptr<CityInfo>>& tableViewArray() const { return tableViewArray_; }
    // A province shows or hides its cities; a city is chosen.
    void selectRow(int row);
    // "广东广州"; a city named as its province (a municipality) gives the name once.
    static QString displayText(const CityInfo& province, const CityInfo& city);

protected:
    void viewDidLoad() override;

private:
    void getCityList();
    LuvoAreaViewControllerDelegate* delegate2() const;
    QList<std::shared_ptr<CityInfo>> citiesOf(int provinceId) const;
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    QList<std::shared_ptr<CityInfo>> cityList_;
    QList<std::shared_ptr<CityInfo>> tableViewArray_;
    QList<std::shared_ptr<CityInfo>> selectedAreaList_;
    QPointer<TableView> tableView_;
    LuvoAreaViewControllerDelegate* delegate2_ = nullptr;
    QPointer<QObject> delegateObject_; // delegate2_ as a QObject, when it is one
    bool delegateIsObject_ = false;
};
