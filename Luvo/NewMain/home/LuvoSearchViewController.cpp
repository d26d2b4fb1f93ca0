#include "Luvo/NewMain/home/LuvoSearchViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kViewSearchFrame(0, 0, 230, 30);
constexpr QRectF kFieldPaddingFrame(0, 0, 10, 30);
constexpr QRectF kHotwordTitleLabelFrame(10, 15, 200, 20);
constexpr qreal kHotwordTitleLabelFontSize = 14;
constexpr qreal kFontSize = 14;
constexpr qreal kClearTitleFontSize = 14;

constexpr int kHistoryTableTag = 0;
constexpr int kResultTableTag = 1;

QFont systemFont(int size)
{
    QFont font;
    font.setPixelSize(size);
    return font;
}

View* line(QWidget* parent, const QRectF& frame)
{
    auto* view = new View(frame);
    setViewBackgroundColor(view, LuvoPalette::kHairline);
    addSubview(parent, view);
    return view;
}

} // namespace

LuvoSearchViewController::LuvoSearchViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

LuvoSearchViewController::~LuvoSearchViewController()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, QLatin1String(kKeyboardDidShowNotification));
    center.removeObserver(this, QLatin1String(kKeyboardDidHideNotification));
}

void LuvoSearchViewController::viewDidLoad()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kKeyboardDidShowNotification),
                       [this](const Notification& n) { keyboardDidShow(n.userInfo); });
    center.addObserver(this, QLatin1String(kKeyboardDidHideNotification),
                       [this](const Notification&) { keyboardDidHide(); });
    LuvoBaseViewController::viewDidLoad();
    dataSource_ = new LuvoSearchDataSource(this);
    const QRectF bounds = viewBounds(view());

    viewSearch_ = new View(kViewSearchFrame);
    setViewBackgroundColor(viewSearch_, Qt::white);
    ViewLayer::of(viewSearch_)->setCornerRadius(4);
    tfSearch_ = new TextField(kViewSearchFrame);
    tfSearch_->setObjectName(QStringLiteral("tfSearch"));
    tfSearch_->setLeftView(new View(kFieldPaddingFrame));
    tfSearch_->setLeftViewMode(TextField::ViewMode::Always);
    tfSearch_->setPlaceholder(localizedString(QStringLiteral("Search_User_Nickname_ID")));
    tfSearch_->setDelegate(this);
    addSubview(viewSearch_, tfSearch_);

    scrollView_ = new ScrollView(bounds);
    setAutoresizingMask(scrollView_, kAutoresizingFlexibleSize);
    scrollView_->setObjectName(QStringLiteral("searchScroll"));
    setViewBackgroundColor(scrollView_, LuvoPalette::kScreenBackground);
    addSubview(view(), scrollView_);
    viewTableView_ = new View(QRectF(0, 0, bounds.width(), 0));
    setViewBackgroundColor(viewTableView_, Qt::white);
    setClipsToBounds(viewTableView_, true);
    addSubview(scrollView_, viewTableView_);
    tableView_ = new TableView(QRectF(0, 10, bounds.width(), 0));
    tableView_->setObjectName(QStringLiteral("historyTable"));
    setViewTag(tableView_, kHistoryTableTag);
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->setScrollEnabled(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(viewTableView_, tableView_);
    viewTableViewLineTop_ = line(viewTableView_, QRectF(0, 0, bounds.width(), 0.5));
    viewTableViewLineBottom_ = line(viewTableView_, QRectF(0, 0, bounds.width(), 0.5));

    viewHotword_ = new View(QRectF(0, 0, bounds.width(), 100));
    viewHotword_->setObjectName(QStringLiteral("viewHotword"));
    addSubview(scrollView_, viewHotword_);
    lblHotwordTitle_ = new Label(kHotwordTitleLabelFrame);
    lblHotwordTitle_->setTextColor(LuvoPalette::kDimText);
    lblHotwordTitle_->setFont(systemFont(kHotwordTitleLabelFontSize));
    addSubview(viewHotword_, lblHotwordTitle_);

    viewSearchResult_ = new View(bounds);
    setAutoresizingMask(viewSearchResult_, kAutoresizingFlexibleSize);
    viewSearchResult_->setObjectName(QStringLiteral("viewSearchResult"));
    setViewBackgroundColor(viewSearchResult_, LuvoPalette::kScreenBackground);
    setViewHidden(viewSearchResult_, true);
    addSubview(view(), viewSearchResult_);
    tableViewResult_ = new TableView(QRectF(0, 10, bounds.width(), 0));
    tableViewResult_->setObjectName(QStringLiteral("resultTable"));
    setViewTag(tableViewResult_, kResultTableTag);
    tableViewResult_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableViewResult_->setDataSource(this);
    tableViewResult_->setDelegate(this);
    addSubview(viewSearchResult_, tableViewResult_);
    viewNoSearchResult_ = new View(QRectF(0, 60, bounds.width(), 40));
    viewNoSearchResult_->setObjectName(QStringLiteral("viewNoSearchResult"));
    auto* lblNoSearchResult = new Label(QRectF(0, 0, bounds.width(), 40));
    lblNoSearchResult->setText(localizedString(QStringLiteral("No search result")));
    lblNoSearchResult->setTextAlignment(Qt::AlignCenter);
    lblNoSearchResult->setTextColor(LuvoPalette::kDimText);
    addSubview(viewNoSearchResult_, lblNoSearchResult);
    addSubview(viewSearchResult_, viewNoSearchResult_);

    layoutViews();
    if (LuvoTools::checkNetworkConnection())
        dataSource_->fetchHotWordFromServer([this] { updateViews(); });
}

void LuvoSearchViewController::layoutViews()
{
    if (NavigationItem* item = navigationItem())
        item->setTitleView(viewSearch_);
    setRightBarItemAction(localizedString(QStringLiteral("Cancel")), [this] { onBtnCancelClicked(); });
    setRightBarItemEnable(false);
    layoutHistoryTableView();
    layoutHistoryView();
    layoutHotWordButtons();
    layoutHotwordView();
    layoutScrollView();
}

void LuvoSearchViewController::updateViews()
{
    for (Button* button : hotWordButtons())
        removeFromSuperview(button);
    layoutHotWordButtons();
    layoutHotwordView();
    layoutScrollView();
}

QList<Button*> LuvoSearchViewController::hotWordButtons() const
{
    QList<Button*> buttons;
    for (QWidget* child : subviews(viewHotword_)) {
        if (auto* button = qobject_cast<Button*>(child))
            buttons << button;
    }
    return buttons;
}

// --- History and hot words -----------------------------------------------------------------------

void LuvoSearchViewController::layoutHistoryTableView()
{
    const int n = int(dataSource_->history().size());
    const QRectF frame = viewFrame(tableView_);
    setViewFrame(tableView_, QRectF(frame.x(), 10, frame.width(), (n + 1) * kHistoryRowHeight));
    tableView_->reloadData();
}

void LuvoSearchViewController::layoutHistoryView()
{
    const QRectF frame = viewFrame(viewTableView_);
    if (dataSource_->history().isEmpty()) {
        setViewFrame(viewTableView_, QRectF(0, 0, frame.width(), 0));
        return;
    }
    const qreal height = viewFrame(tableView_).height() + 10;
    setViewFrame(viewTableView_, QRectF(frame.x(), frame.y(), frame.width(), height));
    const QRectF top = viewFrame(viewTableViewLineTop_);
    setViewFrame(viewTableViewLineTop_, QRectF(top.x(), top.y(), top.width(), 0.5));
    setViewFrame(viewTableViewLineBottom_, QRectF(top.x(), height - 0.5, top.width(), 0.5));
}

void LuvoSearchViewController::layoutHotWordButtons()
{
    const qreal right = viewBounds(view()).width() - 10;
    const QFont font = systemFont(kFontSize);
    qreal x = 10;
    qreal y = viewFrame(lblHotwordTitle_).bottom() + 20;
    const QStringList& words = dataSource_->hotWords();
    for (int i = 0; i < words.size(); ++i) {
        const qreal width = textSize(words[i], font, QSizeF(270, 30)).width() + 30;
        if (x + width > right) {
            y += 40;
            x = 10;
        }
        auto* button = new Button(QRectF(x, y, width, 30));
        button->setObjectName(QStringLiteral("hotWord%1").arg(i));
        button->setTitleForState(words[i]);
        button->setTitleColorForState(LuvoPalette::kSecondaryText);
        button->setTitleFont(font);
        LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
            button, QStringLiteral("search-wordbox"), QString());
        setViewTag(button, i);
        button->addTarget(this, [this, i](Button*) {
            if (i < dataSource_->hotWords().size())
                search(dataSource_->hotWords()[i]);
        });
        addSubview(viewHotword_, button);
        if (i + 1 < words.size()) {
            x += width + 10;
            if (x > right) {
                y += 40;
                x = 10;
            }
        }
    }
    const QRectF frame = viewFrame(viewHotword_);
    setViewFrame(viewHotword_, QRectF(frame.x(), frame.y(), frame.width(), y + 30 + 10));
}

void LuvoSearchViewController::layoutHotwordView()
{
    lblHotwordTitle_->setText(localizedString(QStringLiteral("Hotword")));
    const QRectF frame = viewFrame(viewHotword_);
    setViewFrame(viewHotword_, QRectF(frame.x(), viewFrame(viewTableView_).bottom(), frame.width(), frame.height()));
}

void LuvoSearchViewController::layoutScrollView()
{
    scrollView_->setContentSize(QSizeF(viewFrame(scrollView_).width(), viewFrame(viewHotword_).bottom()));
}

// --- Searching -----------------------------------------------------------------------------------

void LuvoSearchViewController::search(const QString& text)
{
    if (text.isEmpty())
        return;
    tfSearch_->setText(text);
    // The text comes in at the top; its older copy, or the eleventh text, goes (numbered in the
    // list with the new text, so one less before it).
    const QList<int> removed = dataSource_->addSearchHistoryRecord(text);
    std::vector<IndexPath> deleted;
    for (int row : removed)
        deleted.push_back(IndexPath::indexPathForRowInSection(row - 1, 0));
    animateHistoryRows({IndexPath::indexPathForRowInSection(0, 0)}, deleted);
    showSearchResultView();
    if (!LuvoTools::checkNetworkConnection()) {
        hideSearchResultView();
        return;
    }
    dataSource_->searchOnServer(text, [this] { layoutSearchResultTableView(); });
}

void LuvoSearchViewController::tableViewInsertAnimation(const std::vector<IndexPath>& indexPaths)
{
    animateHistoryRows(indexPaths, {});
}

void LuvoSearchViewController::tableViewDeleteAnimation(const std::vector<IndexPath>& indexPaths)
{
    animateHistoryRows({}, indexPaths);
}

void LuvoSearchViewController::animateHistoryRows(const std::vector<IndexPath>& inserted,
                                                  const std::vector<IndexPath>& deleted)
{
    ViewAnimation::animateWithDuration(kRowAnimationMs, [&] {
        const QRectF frame = viewFrame(tableView_);
        const int n = int(dataSource_->history().size());
        setViewFrame(tableView_, QRectF(frame.x(), 10, frame.width(), (n + 1) * kHistoryRowHeight));
        tableView_->beginUpdates();
        if (!inserted.empty())
            tableView_->insertRowsAtIndexPaths(inserted, TableView::RowAnimation::Top);
        if (!deleted.empty())
            tableView_->deleteRowsAtIndexPaths(deleted, TableView::RowAnimation::Fade);
        layoutHistoryView();
        layoutHotwordView();
        layoutScrollView();
        tableView_->endUpdates();
    });
}

void LuvoSearchViewController::keyboardDidShow(const QVariantMap& userInfo)
{
    // Hot words under the keyboard can still be scrolled to.
    const QRectF keyboard = userInfo.value(QLatin1String(kKeyboardFrameEndUserInfoKey)).toRectF();
    const QRectF hotword = convertRect(viewFrame(viewHotword_), scrollView_, view()->window());
    if (keyboard.top() >= hotword.bottom())
        return;
    const QSizeF size = scrollView_->contentSize();
    scrollView_->setContentSize(QSizeF(size.width(), size.height() + keyboard.height()));
}

void LuvoSearchViewController::keyboardDidHide()
{
    layoutScrollView();
}

void LuvoSearchViewController::showSearchResultView()
{
    tfSearch_->resignFirstResponder();
    setRightBarItemEnable(true);
    setViewHidden(viewSearchResult_, false);
    setViewHidden(tableViewResult_, true);
    setViewHidden(viewNoSearchResult_, true);
    showLoadingView(localizedString(QStringLiteral("Searching")));
}

void LuvoSearchViewController::hideSearchResultView()
{
    dataSource_->cancelSearch();
    hideLoadingView();
    setViewHidden(viewSearchResult_, true);
}

void LuvoSearchViewController::layoutSearchResultTableView()
{
    hideLoadingView();
    const int count = int(dataSource_->results().size());
    if (count == 0) {
        setViewHidden(viewNoSearchResult_, false);
        return;
    }
    const QRectF frame = viewFrame(tableViewResult_);
    const qreal limit = viewFrame(viewSearchResult_).height() - 10;
    setViewFrame(tableViewResult_, QRectF(frame.x(), frame.y(), frame.width(), qMin(count * kResultRowHeight, limit)));
    setViewHidden(tableViewResult_, false);
    tableViewResult_->reloadData();
    tableViewResult_->setContentOffset(QPointF(0, 0));
}

// --- Taps ----------------------------------------------------------------------------------------

void LuvoSearchViewController::onBtnCancelClicked()
{
    setRightBarItemEnable(false);
    tfSearch_->resignFirstResponder();
    tfSearch_->setText({});
    hideSearchResultView();
}

void LuvoSearchViewController::onBtnClearClicked()
{
    std::vector<IndexPath> rows;
    for (int i = 0; i < dataSource_->history().size(); ++i)
        rows.push_back(IndexPath::indexPathForRowInSection(i, 0));
    dataSource_->removeAllSearchHistoryRecord();
    tableViewDeleteAnimation(rows);
}

void LuvoSearchViewController::didClickedBtnDeleteOfCell(LuvoSearchHistoryTableViewCell* cell)
{
    const std::optional<IndexPath> path = tableView_->indexPathForCell(cell);
    if (!path)
        return;
    dataSource_->removeSearchHistoryRecord(path->row);
    tableViewDeleteAnimation({*path});
}

void LuvoSearchViewController::headIconButtonClicked(int userId)
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(
        kActionNameCard, this, QVariantMap{{QStringLiteral("roomId"), QString::number(userId)}});
    if (context().app)
        context().app->showNameCard(userId);
}

bool LuvoSearchViewController::textFieldShouldBeginEditing(TextField*)
{
    setRightBarItemEnable(true);
    hideSearchResultView();
    return true;
}

bool LuvoSearchViewController::textFieldShouldReturn(TextField* textField)
{
    textField->resignFirstResponder();
    search(textField->text());
    return true;
}

// --- Tables --------------------------------------------------------------------------------------

int LuvoSearchViewController::tableViewNumberOfRowsInSection(TableView* tableView, int)
{
    if (viewTag(tableView) == kHistoryTableTag)
        return int(dataSource_->history().size()) + 1;
    return int(dataSource_->results().size());
}

qreal LuvoSearchViewController::tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath&)
{
    return viewTag(tableView) == kHistoryTableTag ? kHistoryRowHeight : kResultRowHeight;
}

TableViewCell* LuvoSearchViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                        const IndexPath& indexPath)
{
    if (viewTag(tableView) == kResultTableTag) {
        auto* cell = static_cast<LuvoAttentionListCell*>(
            tableView->dequeueReusableCellWithIdentifier(LuvoAttentionListCell::kReuseIdentifier));
        if (!cell) {
            cell = LuvoAttentionListCell::loadFromNib();
            cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
            cell->setDelegate(this);
            line(cell->contentView(), QRectF(0, 0, viewFrame(tableView).width(), 0.6))
                ->setObjectName(QStringLiteral("topLine"));
        }
        if (QWidget* top = cell->contentView()->findChild<QWidget*>(QStringLiteral("topLine")))
            setViewHidden(top, indexPath.row != 0);
        cell->settingCellContent(*dataSource_->results()[indexPath.row]);
        return cell;
    }
    const int n = int(dataSource_->history().size());
    if (indexPath.row == n) {
        const QString identifier = QStringLiteral("cellClear");
        TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = new TableViewCell(TableViewCell::Style::Default, identifier);
            cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
            auto* clear = new Button(QRectF(0, 0, viewFrame(tableView).width(), kHistoryRowHeight));
            clear->setObjectName(QStringLiteral("btnClear"));
            clear->setTitleForState(localizedString(QStringLiteral("Clear log")));
            clear->setTitleColorForState(LuvoPalette::kDimText);
            clear->setTitleFont(systemFont(kClearTitleFontSize));
            setViewBackgroundColor(clear, Qt::white);
            clear->addTarget(this, [this](Button*) { onBtnClearClicked(); });
            addSubview(cell->contentView(), clear);
        }
        return cell;
    }
    const QString identifier = LuvoSearchDataSource::kHistoryKey;
    auto* cell = static_cast<LuvoSearchHistoryTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = new LuvoSearchHistoryTableViewCell(identifier, viewFrame(tableView).width());
        cell->setDelegate(this);
    }
    cell->lblHistory()->setText(dataSource_->history()[indexPath.row]);
    return cell;
}

void LuvoSearchViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (viewTag(tableView) == kHistoryTableTag) {
        if (indexPath.row < dataSource_->history().size()) {
            tfSearch_->resignFirstResponder();
            search(dataSource_->history()[indexPath.row]);
        }
        return;
    }
    const auto& user = dataSource_->results()[indexPath.row];
    if (context().app)
        context().app->enterVideoChatRoomWithExtraInfo(user->userId, {{QStringLiteral("roomMode"), user->roomMode}});
}
