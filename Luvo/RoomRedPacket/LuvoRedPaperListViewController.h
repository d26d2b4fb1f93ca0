// The room's red packets as a list: a grab button per packet still open, what was won or missed,
// and the button that opens the send screen. It shows the room's own list (never a copy) and
// hears of changes through kRedPaperNotification; grabs go out through the open room. A win while
// it shows opens the win page over it. Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/RoomRedPacket/RedPaperList.h"

#include "platform/uikit/table_view.h"

#include <QPointer>

#include <memory>

class Button;
class RoomRedPackets;

class LuvoRedPaperListViewController : public LuvoBaseViewController,
                                       public TableViewDataSource,
                                       public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kPlaceholderDelayMs = 500;

    // `redPackets`: the room's red packets, which grabs and sends go out through.
    LuvoRedPaperListViewController(std::weak_ptr<RedPaperList> redPaperList, RoomRedPackets* redPackets,
                                   QObject* parent = nullptr);
    ~LuvoRedPaperListViewController() override;

    void onGetRedPaper(Button* sender);
    void onBtnDeliverRedPaper();
    void onReceiveRedPaperMessage(const QVariantMap& userInfo);

    JyTableView* redPaperTabView() const { return redPaperTabView_; }
    Button* btnDeliverRedPaper() const { return btnDeliverRedPaper_; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    RedPaperList entries() const;

    std::weak_ptr<RedPaperList> redPaperList_;
    QPointer<RoomRedPackets> redPackets_;
    QPointer<JyTableView> redPaperTabView_;
    QPointer<Button> btnDeliverRedPaper_;
};
