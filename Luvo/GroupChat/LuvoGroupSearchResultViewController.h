// A search answer with more than one group: the group whose number matched ("群组") above the
// groups owned by the user with that id ("群主"). A row opens that group's profile. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMsg.h"

#include "platform/uikit/table_view.h"

#include <memory>

class LuvoGroupSearchResultViewController : public LuvoBaseViewController,
                                            public TableViewDataSource,
                                            public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kHeaderHeight = 30;

    LuvoGroupSearchResultViewController(const QString& content, std::shared_ptr<LuvoXMPPSearchGroupMsg> msg,
                                        QObject* parent = nullptr);

    TableView* tableView() const { return table_; }
    const std::shared_ptr<LuvoXMPPSearchGroupMsg>& msg() const { return msg_; }

    int numberOfSectionsInTableView(TableView*) override { return 2; }
    int tableViewNumberOfRowsInSection(TableView*, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView*, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) override;
    qreal tableViewHeightForHeaderInSection(TableView*, int section) override;
    QWidget* tableViewViewForHeaderInSection(TableView*, int section) override;
    void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    LuvoXMPPGroupObjectPtr groupAt(const IndexPath& indexPath) const;

    QString content_;
    std::shared_ptr<LuvoXMPPSearchGroupMsg> msg_;
    TableView* table_ = nullptr;
};
