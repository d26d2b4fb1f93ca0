// The host's song list, pushed from the room by a signed-in viewer: asks the room for the list once
// when it loads, shows a row per song, and on a row's button confirms the price (by the host's
// level) and has the room request the song. The server's answers come back through the room as
// texts, shown as toasts. The screen is the room's child screen from loading until it disappears.
// Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/roomMore/RoomExtras.h"

#include "platform/uikit/table_view.h"

#include <QPointer>

#include <memory>

class LuvoVODViewController : public LuvoBaseViewController,
                              public ChildViewControllerDelegate,
                              public LuvoNoticeViewDelegate,
                              public TableViewDataSource,
                              public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kNoSongsTag = 222;

    explicit LuvoVODViewController(QObject* parent = nullptr);

    RoomExtras* videoViewController() const { return videoViewController_.data(); }
    void setVideoViewController(RoomExtras* room) { videoViewController_ = room; }

    // The price of one request for a host of `level`.
    static int priceForLevel(int level);

    void VODBtnPre(Button* sender);
    void showNoticeViewContentConfirmTitleCancelTitleTagIsWarning(const QString& title, const QString& content,
                                                                  const QString& confirmTitle,
                                                                  const QString& cancelTitle, int tag, bool isWarning);
    void hideNoticeView();
    LuvoNoticeView* noticeView() const { return noticeView_; }
    JyTableView* VODTableView() const { return VODTableView_; }
    const QList<std::shared_ptr<VODList>>& VodArr() const { return VodArr_; }

    // ChildViewControllerDelegate
    ChildScreenKind childScreenKind() const override { return ChildScreenKind::SongList; }
    void refreshWithNewArray(const QVariantList& list) override;
    void receiveMessage(const QString& text) override;
    // LuvoNoticeViewDelegate
    void clickedConfirmButton() override;
    void clickedCancelButton() override;
    // Table
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    QPointer<RoomExtras> videoViewController_;
    QPointer<JyTableView> VODTableView_;
    QList<std::shared_ptr<VODList>> VodArr_;
    QPointer<LuvoNoticeView> noticeView_;
};
