// The room's third stage while nothing is live: the host's posts, oldest at the top and newest at
// the bottom like a chat, under day headings, with older pages loaded when the top row comes into
// view. In the host's own room the list ends with the publish prompt. The room creates the list
// when it switches to this stage (addContentView), drops it when it leaves (removeContentView) and
// reloads it after a login inside the room (refreshContentView).
#pragma once

#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/NewsTableView.h"
#include "Luvo/News/RoomNewsManager.h"
#include "platform/uikit/table_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class RoomNewsView : public QWidget,
                     public TableViewDataSource,
                     public TableViewDelegate,
                     public RoomNewsManagerDelegate {
    Q_OBJECT
public:
    static constexpr int kLoadingViewTag = 100;

    explicit RoomNewsView(QWidget* parent = nullptr);
    ~RoomNewsView() override;

    void setHostUserId(int userId) { hostUserId_ = userId; }
    // The room's live start with a stage type: the news stage is announced with it after the
    // host's post is published.
    void setSendLiveStartMsg(std::function<void(int)> send) { sendLiveStartMsg_ = std::move(send); }
    // The host's avatar address and gender (1 a man), asked when rows are drawn.
    void setHostInfo(std::function<std::pair<QString, int>()> info) { hostInfo_ = std::move(info); }
    // Where taps on the posts go (the room's post actions); held weakly.
    void setPostActions(LuvoNewsPostActions* actions) { postActions_ = actions; }

    // Creates the list in the view and asks for page 1 (nothing when it exists).
    void addContentView();
    // Stops observing and removes the list.
    void removeContentView();
    // Reloads from page 1 when the list exists.
    void refreshContentView();
    bool hasContentView() const { return !tableView_.isNull(); }
    // The height at the stage's top kept free of the list for what floats over the stage there (the
    // lucky stars): the list starts below it.
    void setTopInset(qreal top);
    qreal topInset() const { return topInset_; }
    void queryNews();

    NewsTableView* tableView() const { return tableView_; }
    RoomNewsManager* manager() const { return manager_.get(); }

    // RoomNewsManagerDelegate
    void didRoomNewsLoaded() override;
    void didRoomNewsUpdated() override;
    void scrollToNewsAtIndexPath(const IndexPath& indexPath) override;

    // TableViewDataSource / TableViewDelegate
    int numberOfSectionsInTableView(TableView* tableView) override;
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForHeaderInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForFooterInSection(TableView* tableView, int section) override;
    QWidget* tableViewViewForHeaderInSection(TableView* tableView, int section) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;

    // The heading of a day group: its first post's day, with the year when it is not this year.
    static QString headerText(double publishedTimeMs);

private:
    void showLoadingView();
    void showLoadingMoreView();
    void hideLoadingView();

    QPointer<NewsTableView> tableView_;
    std::unique_ptr<RoomNewsManager> manager_;
    std::function<void(int)> sendLiveStartMsg_;
    std::function<std::pair<QString, int>()> hostInfo_;
    QPointer<LuvoNewsPostActions> postActions_;
    int hostUserId_ = 0;
    qreal topInset_ = 0;
};
