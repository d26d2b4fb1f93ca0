// Finds users (and through them their rooms) by nickname or id. Before a search it shows the
// recent search texts and the server's hot words; a search lists the users found, a row enters
// the user's room and its head picture opens the profile card. Cancel, or editing the field
// again, returns to the recent texts.
#pragma once

#include "Luvo/Common/LuvoAttentionListCell.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/NewMain/home/LuvoSearchDataSource.h"
#include "Luvo/NewMain/home/LuvoSearchHistoryTableViewCell.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

class LuvoSearchViewController : public LuvoBaseViewController,
                                 private TableViewDataSource,
                                 private TableViewDelegate,
                                 private TextFieldDelegate,
                                 private LuvoSearchHistoryTableViewCellDelegate,
                                 private LuvoAttentionListCellDelegate {
    Q_OBJECT
public:
    static constexpr int kActionNameCard = 66;
    static constexpr qreal kHistoryRowHeight = 45;
    static constexpr qreal kResultRowHeight = 60;
    // How long the history rows take to come and go.
    static constexpr qint64 kRowAnimationMs = 500;

    explicit LuvoSearchViewController(QObject* parent = nullptr);
    ~LuvoSearchViewController() override;

    LuvoSearchDataSource* dataSource() const { return dataSource_; }
    TextField* tfSearch() const { return tfSearch_; }
    TableView* historyTable() const { return tableView_; }
    TableView* resultTable() const { return tableViewResult_; }
    QWidget* viewHotword() const { return viewHotword_; }
    QWidget* viewTableView() const { return viewTableView_; }
    QWidget* viewSearchResult() const { return viewSearchResult_; }
    QWidget* viewNoSearchResult() const { return viewNoSearchResult_; }
    ScrollView* scrollView() const { return scrollView_; }
    // The hot-word buttons, in word order.
    QList<Button*> hotWordButtons() const;

    // Searches a non-empty text: history first, then the server.
    void search(const QString& text);
    void onBtnCancelClicked();
    void onBtnClearClicked();

protected:
    void viewDidLoad() override;

private:
    void layoutViews();
    void updateViews();
    void layoutHistoryTableView();
    void layoutHistoryView();
    void layoutHotWordButtons();
    void layoutHotwordView();
    void layoutScrollView();
    void showSearchResultView();
    void hideSearchResultView();
    void layoutSearchResultTableView();
    // The history rows that came and went (deletions by their index before the change), over
    // kRowAnimationMs, with the panels below following them.
    void tableViewInsertAnimation(const std::vector<IndexPath>& indexPaths);
    void tableViewDeleteAnimation(const std::vector<IndexPath>& indexPaths);
    void animateHistoryRows(const std::vector<IndexPath>& inserted, const std::vector<IndexPath>& deleted);
    void keyboardDidShow(const QVariantMap& userInfo);
    void keyboardDidHide();

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    bool textFieldShouldBeginEditing(TextField* textField) override;
    bool textFieldShouldReturn(TextField* textField) override;
    void didClickedBtnDeleteOfCell(LuvoSearchHistoryTableViewCell* cell) override;
    void headIconButtonClicked(int userId) override;

    QPointer<LuvoSearchDataSource> dataSource_;
    QPointer<View> viewSearch_;
    QPointer<TextField> tfSearch_;
    QPointer<ScrollView> scrollView_;
    QPointer<View> viewTableView_;
    QPointer<TableView> tableView_;
    QPointer<View> viewTableViewLineTop_;
    QPointer<View> viewTableViewLineBottom_;
    QPointer<View> viewHotword_;
    QPointer<Label> lblHotwordTitle_;
    QPointer<View> viewSearchResult_;
    QPointer<TableView> tableViewResult_;
    QPointer<View> viewNoSearchResult_;
};
