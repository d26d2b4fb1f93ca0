// Hot shots: short-video posts two to a row as poster tiles, page by page (10 a page), for every
// tag ("热拍", with a panel of up to five tag buttons and "更多" above the tiles) or for one tag
// (titled with its name, no panel). A tile opens the post's detail screen, which plays the film;
// a tag button opens the list of that tag, "更多" the list of every tag. At most one request (a
// page or the tags) runs at a time; after the last page nothing more is asked.
//
//   push(new LuvoHotShotsViewController());                               // every tag
//   push(new LuvoHotShotsViewController({{"tagId", 3}, {"tagName", "舞蹈"}}));
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"

#include "platform/uikit/image.h"
#include "platform/uikit/table_view.h"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

class Button;
class JyButton;
class View;

class LuvoHotShotsViewController : public LuvoBaseViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    static constexpr int kTagButtons = 6;
    static constexpr qreal kTagRowHeight = 36;
    static constexpr qreal kRowHeight = 118;
    static inline const QString kReuseIdentifier = QStringLiteral("JyHotShotsCell");

    explicit LuvoHotShotsViewController(const QVariantMap& category = {}, QObject* parent = nullptr);
    ~LuvoHotShotsViewController() override;

    void viewDidLoad() override;
    void requestHotShots();
    void requestCategories();
    void onCellButtons(Button* button);
    void onCategoryButtons(Button* button);
    void deleteNewsNotificationReceived(int newsId);

    // The tag; empty for every tag.
    const QVariantMap& category() const { return dicCategory_; }
    // Two empty entries (the tag panel's row), then the posts loaded so far.
    const QVariantList& newsList() const { return newsList_; }
    int pageIndex() const { return pageIndex_; }
    int totalPage() const { return totalPage_; }
    bool isRequesting() const { return requsting_; }
    View* categoryPannel() const { return categoryPannel_; }
    const QList<JyButton*>& tagButtons() const { return tagButtons_; }
    TableView* tableView() const { return tableView_; }

    // TableViewDataSource / TableViewDelegate
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;

private:
    void buildCategoryPannel();
    void showTags(const QVariantList& tags);

    QVariantMap dicCategory_;
    QVariantList newsList_;
    int pageIndex_ = 1;
    int totalPage_ = 0;
    bool requsting_ = false;
    QString pathPrefix_;
    ImagePtr placeholder_;
    QPointer<TableView> tableView_;
    QPointer<TableViewCell> categoryCell_;
    QPointer<View> categoryPannel_;
    View* categorygrayBG_ = nullptr;
    View* separatorLine_ = nullptr;
    QList<JyButton*> tagButtons_;
};
