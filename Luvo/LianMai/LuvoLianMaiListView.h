// The co-host queue over the room's feature box: a 52-point header with the mic-order title, an
// open/closed arrow and the connect or end button, and below it one 30-point row per queue entry
// (the own row in blue). Collapsed, only the header shows. The queue it shows is the room's own,
// handed over by every refresh. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

#include <QList>
#include <QPointer>

#include <memory>

class Button;
class ImageView;
class Label;
class LuvoLianMaiRoom;

class LuvoLianMaiListView : public View, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kHeaderHeight = 52;
    static constexpr qreal kRowHeight = 30;
    static constexpr int kNoticeModeEndLianMai = 13;

    // `frame` is the feature box's; the list starts open.
    LuvoLianMaiListView(const QRectF& frame, std::weak_ptr<LuvoLianMaiRoom> room);

    // The header's title: "麦序(n)"; the label widens for a longer text and never narrows.
    void settingLianMaiTitleCount(int count);
    // YES: this user is in the queue (the button ends), NO: the button asks to join.
    void settingLianMaiState(bool isLianMai);
    // Takes the room's queue and refreshes title, open state and rows.
    void reSetListViewFrame(const QList<std::shared_ptr<LianMaiInfo>>& queue);
    // Opens (and asks the room for the queue) or collapses to the header.
    void settringListOpen(bool open);
    bool isListOpen() const { return isListOpen_; }
    bool isLianMai() const { return isLianMai_; }
    QRectF listViewFrame() const { return listViewFrame_; }

    void onLianMaiTitleBtnClicked();
    void onMyLianMaiBtnClicked();

    Label* titleLabel() const { return titleLabel_; }
    ImageView* arrowImageView() const { return arrowImageView_; }
    QString arrowImageName() const { return arrowImageName_; }
    Button* titleBtn() const { return titleBtn_; }
    Button* lianMaiBtn() const { return lianMaiBtn_; }
    TableView* listTableView() const { return listTableView_; }

    // TableViewDataSource, TableViewDelegate
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    void applyOpen(bool open);
    void setArrow(const char* name);

    std::weak_ptr<LuvoLianMaiRoom> videoChatViewCtrller_;
    bool isLianMai_ = false;
    QRectF listViewFrame_;
    QList<std::shared_ptr<LianMaiInfo>> lianMaiListArray_;
    bool isListOpen_ = true;
    QPointer<Label> titleLabel_;
    QPointer<ImageView> arrowImageView_;
    QString arrowImageName_;
    QPointer<Button> titleBtn_;
    QPointer<Button> lianMaiBtn_;
    QPointer<TableView> listTableView_;
};
