// Another user's cars: picture, name, validity left and price of each, or "TA NO car". The room's
// parking card pushes it for the holder of a parked car, with userId set before it loads; it asks
// the server once when it loads. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "platform/uikit/table_view.h"

#include <QList>
#include <QPointer>

#include <memory>

class Label;

class LuvoTACarViewController : public LuvoBaseViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit LuvoTACarViewController(QObject* parent = nullptr);

    int userId() const { return userId_; }
    void setUserId(int userId) { userId_ = userId; }

    // Asks for the cars (nothing when offline; the network check tells the user).
    void sendTACarRequests();
    // The validity line of a car with `leftTime` milliseconds left.
    static QString validText(double leftTime);

    const QList<std::shared_ptr<TACarInfo>>& TACarsArrOfList() const { return TACarsArrOfList_; }
    TableView* CarTableView() const { return CarTableView_; }
    // The "TA NO car" label, once an empty answer came.
    Label* noCarLabel() const { return noCarLabel_; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void showCars(const QVariantList& carList);

    int userId_ = 0;
    QList<std::shared_ptr<TACarInfo>> TACarsArrOfList_;
    QPointer<TableView> CarTableView_;
    QPointer<Label> noCarLabel_;
};
