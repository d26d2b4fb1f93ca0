#include "Luvo/News/LuvoHotShotsViewController.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/News/JyHotShotsCell.h"
#include "Luvo/News/LuvoNewsDetailViewController.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"

namespace {

constexpr qreal kButtonTitleFontSize = 14;

constexpr int kPlaceholderEntries = 2;

// A right post without a poster still shows its half.
QString nonNull(const QString& text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QWidget* makeLoadingFooter(qreal width)
{
    auto* footer = new View(QRectF(0, 0, width, 40));
    footer->setObjectName(QStringLiteral("loadingFooter"));
    auto* spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, footer);
    setViewCenter(spinner, QPointF(width / 2, 20));
    spinner->startAnimating();
    return footer;
}

} // namespace

LuvoHotShotsViewController::LuvoHotShotsViewController(const QVariantMap& category, QObject* parent)
    : LuvoBaseViewController(parent),
      dicCategory_(category),
      newsList_(kPlaceholderEntries, QVariant()),
      placeholder_(Image::imageNamed(QStringLiteral("news_img_placeholder.png")))
{}

LuvoHotShotsViewController::~LuvoHotShotsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoHotShotsViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    NotificationCenter::defaultCenter().addObserver(this, kUserNewsDeletedNotification, [this](const Notification& n) {
        deleteNewsNotificationReceived(jsonInt(n.userInfo.value(QStringLiteral("newsId"))));
    });
    tableView_ = new TableView(viewBounds(view()));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    categoryCell_ = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("categoryCell"));
    categoryCell_->setSelectionStyle(TableViewCell::SelectionStyle::None);
    if (!dicCategory_.isEmpty()) {
        setTitle(dicCategory_.value(QStringLiteral("tagName")).toString());
        setViewBackgroundColor(view(), Qt::white);
        setViewBackgroundColor(tableView_, Qt::white);
        EdgeInsets inset = tableView_->contentInset();
        inset.top += 2;
        tableView_->setContentInset(inset);
    } else {
        setTitle(localizedString(QStringLiteral("热拍")));
        buildCategoryPannel();
        setViewHidden(tableView_, true); // until the first page is in
    }
    requestHotShots();
}

void LuvoHotShotsViewController::buildCategoryPannel()
{
    auto* pannel = new View(QRectF(0, 0, 320, 10 + 2 * kTagRowHeight + 10));
    pannel->setObjectName(QStringLiteral("categoryPannel"));
    setViewBackgroundColor(pannel, Qt::white);
    categorygrayBG_ = new View(QRectF(0, 10, 320, 2 * kTagRowHeight), pannel);
    const qreal width = 320.0 / 3;
    for (int i = 0; i < kTagButtons; ++i) {
        auto* button =
            new JyButton(QRectF((i % 3) * width, (i / 3) * kTagRowHeight, width, kTagRowHeight), categorygrayBG_);
        button->setObjectName(QStringLiteral("tagButton%1").arg(i));
        button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
        button->setTitleColorForState(LuvoPalette::kStrongText);
        ViewLayer::of(button)->setBorderWidth(0.6);
        ViewLayer::of(button)->setBorderColor(LuvoPalette::kHairline);
        button->setBackgroundImageForState(ImageTools::imageWithColorAndSize(LuvoPalette::kSecondaryText, QSizeF(4, 4)),
                                           ControlStateHighlighted);
        button->addTarget(this, [this](Button* sender) { onCategoryButtons(sender); });
        setViewHidden(button, true);
        tagButtons_.append(button);
    }
    separatorLine_ = new View(QRectF(0, viewFrame(pannel).height() - 0.6, 320, 0.6), pannel);
    setViewBackgroundColor(separatorLine_, LuvoPalette::kHairline);
    categoryPannel_ = pannel;
    setViewFrame(categoryCell_, viewFrame(pannel));
    setViewFrame(categoryCell_->contentView(), viewFrame(pannel));
}

void LuvoHotShotsViewController::requestHotShots()
{
    if (requsting_ || (totalPage_ != 0 && totalPage_ < pageIndex_) || !LuvoTools::checkNetworkConnection())
        return;
    if (newsList_.size() > kPlaceholderEntries)
        tableView_->setTableFooterView(makeLoadingFooter(viewBounds(tableView_).width()));
    else
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    requsting_ = true;
    auto param = std::make_shared<HttpRequestHotShotsParam>();
    param->tagId = jsonInt(dicCategory_.value(QStringLiteral("tagId")));
    param->pageIndex = pageIndex_;
    param->countPerPage = kPageSize;
    const auto ended = [this] {
        requsting_ = false;
        hideLoadingView();
        tableView_->setTableFooterView(nullptr);
    };
    LuvoRequest::send(
        this, param,
        [this, ended](const HttpResponseHotShotsResult& reply) {
            ended();
            totalPage_ = reply.totalPage;
            pathPrefix_ = reply.pathPrefix;
            for (const QVariant& post : reply.newsList)
                newsList_.append(post.toMap());
            tableView_->reloadData();
            if (pageIndex_ == 1 && dicCategory_.isEmpty()) {
                setViewHidden(tableView_, false);
                requestCategories();
            }
            ++pageIndex_;
        },
        [this, ended](const LuvoRequest::Failure& failure) {
            ended();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

void LuvoHotShotsViewController::requestCategories()
{
    if (requsting_ || !categoryPannel_ || !LuvoTools::checkNetworkConnection())
        return;
    requsting_ = true;
    auto param = std::make_shared<HttpRequestHotShotsCategoryParam>();
    param->more = 0;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseHotShotsCategoryResult& reply) {
            requsting_ = false;
            showTags(reply.tagList);
        },
        [this](const LuvoRequest::Failure&) {
            requsting_ = false;
            if (categoryPannel_)
                removeFromSuperview(categoryPannel_);
            categoryPannel_ = nullptr;
            tableView_->reloadData();
        });
}

void LuvoHotShotsViewController::showTags(const QVariantList& tags)
{
    if (!categoryPannel_ || !categoryCell_)
        return;
    const int n = int(tags.size());
    if (n <= 2) { // one row of buttons
        QRectF frame = viewFrame(categoryPannel_);
        frame.setHeight(frame.height() - kTagRowHeight);
        setViewFrame(categoryPannel_, frame);
        setViewFrame(separatorLine_, QRectF(0, frame.height() - 0.6, 320, 0.6));
        setViewFrame(categoryCell_, frame);
        setViewFrame(categoryCell_->contentView(), frame);
    }
    const int shown = std::min(n, kTagButtons - 1);
    for (int i = 0; i < shown; ++i) {
        JyButton* button = tagButtons_.at(i);
        const QString name = tags.at(i).toMap().value(QStringLiteral("tagName")).toString();
        button->setTitleForState(name);
        button->setTitleForState(name, ControlStateHighlighted);
        button->setUserData(tags.at(i));
        setViewTag(button, 1);
        setViewHidden(button, false);
    }
    JyButton* more = tagButtons_.at(shown);
    more->setTitleForState(localizedString(QStringLiteral("更多")));
    more->setTitleForState(localizedString(QStringLiteral("更多")), ControlStateHighlighted);
    more->setUserData(tags);
    setViewTag(more, 0);
    setViewHidden(more, false);
    addSubview(categoryCell_->contentView(), categoryPannel_);
    tableView_->reloadData();
}

void LuvoHotShotsViewController::onCellButtons(Button* button)
{
    const int index = viewTag(button);
    if (index < kPlaceholderEntries || index >= newsList_.size())
        return;
    QVariantMap post = newsList_.at(index).toMap();
    // Counted on this device only: the tile shows the view it has just had.
    post.insert(QStringLiteral("viewTimes"), jsonInt(post.value(QStringLiteral("viewTimes"))) + 1);
    newsList_[index] = post;
    showViewControllerAnimated(new LuvoNewsDetailViewController(jsonInt(post.value(QStringLiteral("newsId"))), false),
                               true);
    tableView_->reloadRowsAtIndexPaths({IndexPath::indexPathForRowInSection(index / 2, 0)});
}

void LuvoHotShotsViewController::onCategoryButtons(Button* button)
{
    auto* tagButton = qobject_cast<JyButton*>(button);
    if (!tagButton)
        return;
    if (viewTag(tagButton) == 1) {
        showViewControllerAnimated(new LuvoHotShotsViewController(tagButton->userData().toMap()), true);
    } else if (LuvoEntryPoints* app = context().app) {
        if (ViewController* more = app->makeMoreCategoriesViewController())
            showViewControllerAnimated(more, true);
    }
}

void LuvoHotShotsViewController::deleteNewsNotificationReceived(int newsId)
{
    for (qsizetype i = kPlaceholderEntries; i < newsList_.size(); ++i) {
        if (jsonInt(newsList_.at(i).toMap().value(QStringLiteral("newsId"))) == newsId) {
            newsList_.removeAt(i); // the following posts move up one tile
            tableView_->reloadData();
            return;
        }
    }
}

int LuvoHotShotsViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int((newsList_.size() + 1) / 2);
}

qreal LuvoHotShotsViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    if (indexPath.row == 0)
        return categoryPannel_ && categoryCell_ && categoryPannel_->parentWidget() == categoryCell_->contentView()
                   ? viewFrame(categoryPannel_).height()
                   : 0;
    return kRowHeight;
}

TableViewCell* LuvoHotShotsViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    if (indexPath.row == 0) {
        if (!categoryCell_) // the table let it go: an empty row stands in
            categoryCell_ = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("categoryCell"));
        return categoryCell_;
    }
    auto* cell = static_cast<JyHotShotsCell*>(tableView->dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell)
        cell = new JyHotShotsCell(kReuseIdentifier, [this](Button* poster) { onCellButtons(poster); });
    const int left = 2 * indexPath.row;
    const QVariantMap l = newsList_.value(left).toMap();
    const QVariantMap r = newsList_.value(left + 1).toMap();
    const QVariantMap lm = l.value(QStringLiteral("mediaSource")).toMap();
    const QVariantMap rm = r.value(QStringLiteral("mediaSource")).toMap();
    const bool hasRight = left + 1 < newsList_.size();
    cell->setPosters(lm.value(QStringLiteral("imageUrl_272")).toString(),
                     l.value(QStringLiteral("mediaTitle")).toString(), jsonInt(lm.value(QStringLiteral("mediaDur"))),
                     jsonInt(l.value(QStringLiteral("viewTimes"))),
                     hasRight ? nonNull(rm.value(QStringLiteral("imageUrl_272")).toString()) : QString(),
                     r.value(QStringLiteral("mediaTitle")).toString(), jsonInt(rm.value(QStringLiteral("mediaDur"))),
                     jsonInt(r.value(QStringLiteral("viewTimes"))), placeholder_, indexPath.row, pathPrefix_);
    return cell;
}

void LuvoHotShotsViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView*, TableViewCell*,
                                                                           const IndexPath& indexPath)
{
    if (totalPage_ >= pageIndex_ && !requsting_ && newsList_.size() / 2 == indexPath.row + 1)
        Clock::after(0, this, [this] { requestHotShots(); });
}
