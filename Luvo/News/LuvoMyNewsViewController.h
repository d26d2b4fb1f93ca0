// "News list": one user's posts page by page, in the server's order, each under its day heading
// (JyMyNewsView). The profile card opens it for the card's user; the post view decides what each
// post offers. Posts deleted or counted elsewhere change here at once.
//
//   auto* list = new LuvoMyNewsViewController;
//   list->setUserId(userId);
//   list->setNickName(nickname);
//   nav->pushViewController(list, true);
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/News/LuvoMyNewsDataSource.h"

#include "platform/uikit/table_view.h"

#include <QPointer>

class LuvoNewsPostActions;

class LuvoMyNewsViewController : public LuvoBaseViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("CellIdentifier");
    static constexpr int kRowViewTag = 102;

    explicit LuvoMyNewsViewController(QObject* parent = nullptr);
    ~LuvoMyNewsViewController() override;

    int userId() const { return userId_; }
    void setUserId(int userId) { userId_ = userId; }
    QString nickName() const { return nickName_; }
    void setNickName(const QString& name) { nickName_ = name; }

    void viewDidLoad() override;
    void requestUserNewsList();
    void onRetryButtonTaped(QObject* sender) override;

    LuvoMyNewsDataSource* news() const { return news_; }
    TableView* tableView() const { return tableView_; }

    // TableViewDataSource / TableViewDelegate
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;

private:
    void onPageReply(LuvoRequest::Ending ended);
    std::shared_ptr<UserNewsInfo> infoAt(int row) const;

    int userId_ = 0;
    QString nickName_;
    LuvoMyNewsDataSource* news_ = nullptr;
    LuvoNewsPostActions* postActions_ = nullptr;
    QPointer<TableView> tableView_;
};
