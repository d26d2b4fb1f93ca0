// The contests, five a page, as banner cards with a state line under each; a card opens its
// contest's details. One page request at a time: while one is out the paging rule sends no other,
// and a reply for a start that no longer follows the loaded contests is dropped. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <memory>

// A card's row: the banner and the state line the screen builds into it.
class UICompetitionAreaTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    using TableViewCell::TableViewCell;
    QPointer<ImageView> imgViewBanner;
    QPointer<Label> lblStatus;
};

class LuvoCompetitionAreaViewController : public LuvoBaseViewController,
                                          public TableViewDataSource,
                                          public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 5;
    static constexpr qreal kRowHeight = 160;

    explicit LuvoCompetitionAreaViewController(QObject* parent = nullptr);

    void requestCompetitionList();
    // The state line of a contest and its colour.
    static std::pair<QString, QColor> statusOf(const CompetitionInfo& info);

    const QList<std::shared_ptr<CompetitionInfo>>& competitionList() const { return m_CompetitionList_; }
    int totalCount() const { return m_TotalCount_; }
    bool isRequesting() const { return requesting_; }
    TableView* menu() const { return menu_; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    TableView* menu_ = nullptr;
    QList<std::shared_ptr<CompetitionInfo>> m_CompetitionList_;
    int m_TotalCount_ = 0;
    bool requesting_ = false;
    QPointer<QWidget> noMatchLabel_;
};
