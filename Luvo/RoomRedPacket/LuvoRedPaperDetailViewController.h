// Who won what from one red packet: the sender with the time it was given, and one row per
// winner. It asks the open room for the packet's detail and takes the reply for this packet from
// kRedPaperNotification. Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoBaseViewController.h"

#include "platform/uikit/table_view.h"

#include <QPointer>
#include <QVariantList>

class ImageView;
class Label;
class RoomRedPackets;

class LuvoRedPaperDetailViewController : public LuvoBaseViewController,
                                         public TableViewDataSource,
                                         public TableViewDelegate {
    Q_OBJECT
public:
    LuvoRedPaperDetailViewController(const QString& redPaperId, RoomRedPackets* redPackets, QObject* parent = nullptr);
    ~LuvoRedPaperDetailViewController() override;

    void onReceiveRedPaperMessage(const QVariantMap& userInfo);

    QString redPaperID() const { return redPaperID_; }
    const QVariantList& winnerList() const { return winnerList_; }
    Label* lblFrom() const { return lblFrom_; }
    Label* lblTime() const { return lblTime_; }
    JyTableView* tabView() const { return tabView_; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    QString redPaperID_;
    QPointer<RoomRedPackets> redPackets_;
    QVariantList winnerList_;
    QPointer<ImageView> headIcon_;
    QPointer<Label> lblFrom_;
    QPointer<Label> lblTime_;
    QPointer<Label> lblStatic_;
    QPointer<JyTableView> tabView_;
};
