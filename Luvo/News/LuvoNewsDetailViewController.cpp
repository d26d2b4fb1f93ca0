#include "Luvo/News/LuvoNewsDetailViewController.h"
#include "Luvo/News/LuvoRewardTop20ViewController.h"

#include "Luvo/Common/LuvoOptionalEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/News/NewsDetailCells.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/rich_text_label.h"

#include <algorithm>
#include <utility>

namespace {

constexpr qreal kRichContentLabelFontSize = 14;
constexpr QRectF kEmoticonButtonFrame(4, 4, 36, 36);
constexpr qreal kPublishButtonTitleFontSize = 15;
constexpr QRectF kFooterFrame(0, 0, 320, 40);

} // namespace

LuvoNewsDetailViewController::LuvoNewsDetailViewController(int newsId, bool focus, QObject* parent)
    : LuvoBaseViewController(parent),
      detail_(new LuvoNewsDetailDataSource(newsId, this)),
      originY_(focus ? kOriginFocus : kOriginUnknown)
{
    setHidesBottomBarWhenPushed(true);
}

LuvoNewsDetailViewController::~LuvoNewsDetailViewController()
{
    if (cell0_) {
        cell0_->stopAudio(false);
        cell0_->stopVideo();
    }
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoNewsDetailViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    myUserId_ = me ? me->userId : 0;
    setTitle(localizedString(QStringLiteral("Dynamic Details")));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    setRightBarItemImageImage([this] { onRightBarButton(); }, QStringLiteral("navigationbar_2"),
                              QStringLiteral("navigationbar_2_pressed"));

    buildTable();
    buildComposeBar();
    listenToDetail();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kKeyboardWillShowNotification,
                       [this](const Notification& n) { onKeyboardWillShow(n.userInfo); });
    center.addObserver(this, kKeyboardWillHideNotification,
                       [this](const Notification& n) { onKeyboardWillHide(n.userInfo); });
    center.addObserver(this, kUserNewsUpdatedNotification, [this](const Notification&) { onNewsUpdate(); });

    requestNewsInfo(false, originY_ == kOriginFocus);
    originY_ = kOriginUnknown;
}

// The table of the post, its rewards, its counts and the comments, with the cells of its first rows.
void LuvoNewsDetailViewController::buildTable()
{
    const QRectF bounds = viewBounds(view());
    tabView_ = new TableView(QRectF(0, 0, bounds.width(), bounds.height() - kComposeHeight));
    setAutoresizingMask(tabView_, kAutoresizingFlexibleSize);
    tabView_->setObjectName(QStringLiteral("tabView"));
    tabView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(tabView_, Qt::transparent);
    EdgeInsets inset = tabView_->contentInset();
    inset.top += 10;
    tabView_->setContentInset(inset);
    tabView_->setDataSource(this);
    tabView_->setDelegate(this);
    addSubview(view(), tabView_);
    setViewHidden(tabView_, true); // shown once the post is in

    cell0_ = new NewsDetailCell0;
    cell0_->setButtonTarget(this);
    cell1_ = new NewsDetailCell1;
    cell1_->setButtonTarget([this] { onBtnMoreReward(); });
    cell2_ = new NewsDetailCell2;
    // Measures comment heights; never shown.
    richContentLabel_ = std::make_unique<RichTextLabel>(QRectF(0, 0, NewsDetailCell3::kTextWidth, 100));
    richContentLabel_->setFont(systemFontOfSize(kRichContentLabelFontSize));
    richContentLabel_->setImageProvider(&LuvoNewsView::richContentPicture);
}

// The data source's replies: the post, a page of comments, a sent comment, the deletion.
void LuvoNewsDetailViewController::listenToDetail()
{
    // A refused token: the invalid-login alert is the one message, and what shows stays.
    detail_->onNewsInfo = [this](LuvoRequest::Ending ended) {
        hideLoadingView();
        if (!ended.ok) {
            if (!ended.tokenRefused)
                showToastView(localizedString(QStringLiteral("Loading Failed")));
            return;
        }
        const QVariantMap& info = detail_->newsInfo();
        setViewHidden(tabView_, false);
        cell0_->setInfoRefresh(detail_->post(), refreshing_);
        cell1_->setInfoTotalRewardUserPathPrefix(info.value(QStringLiteral("newsRewardList")).toList(),
                                                 jsonInt(info.value(QStringLiteral("totalRewarders"))),
                                                 info.value(QStringLiteral("pathPrefix")).toString());
        cell2_->setInfo(info);
        tabView_->reloadData();
        const bool focus = focusing_;
        if (detail_->commentCount() > 0)
            requestComments(refreshing_, focus);
        else if (focus)
            focusLater(kFocusAfterPostMs);
    };
    detail_->onComments = [this](LuvoRequest::Ending ended, bool refresh, bool added) {
        hideLoadingView();
        tabView_->setTableFooterView(nullptr);
        if (!ended.ok) {
            if (!ended.tokenRefused)
                showToastView(localizedString(QStringLiteral("Loading Failed")));
            return;
        }
        if (added) {
            tabView_->reloadData();
            if (refresh && tabView_->numberOfRowsInSection(0) > 1)
                tabView_->scrollToRowAtIndexPath(IndexPath{0, 1}, true);
        }
        if (std::exchange(commentFocus_, false)) {
            focusLater(kFocusAfterCommentsMs);
        }
    };
    detail_->onCommentAdded = [this](LuvoRequest::Ending ended, int count) {
        hideLoadingView();
        if (!ended.ok) {
            if (!ended.tokenRefused)
                showToastView(localizedString(QStringLiteral("Failed to send comments")));
            return;
        }
        textEdit_->setText(QString());
        onTextEditChanged();
        NotificationCenter::defaultCenter().post(
            kUserNewsUpdatedNotification,
            {{QStringLiteral("newsId"), detail_->newsId()}, {QStringLiteral("commentCount"), count}});
    };
    detail_->onDeleted = [this](LuvoRequest::Ending ended) {
        hideLoadingView();
        if (!ended.ok) {
            if (!ended.tokenRefused)
                showToastView(localizedString(QStringLiteral("News Delete Failed")));
            return;
        }
        NotificationCenter::defaultCenter().post(kUserNewsDeletedNotification,
                                                 {{QStringLiteral("newsId"), detail_->newsId()}});
        cell0_->stopAudio(true);
        cell0_->stopVideo();
        onBackButtonTaped(this);
    };
}

void LuvoNewsDetailViewController::buildComposeBar()
{
    const QRectF bounds = viewBounds(view());
    composeArea_ = new View(QRectF(0, bounds.height() - kComposeHeight, bounds.width(), kComposeHeight), view());
    setAutoresizingMask(composeArea_, kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
    composeArea_->setObjectName(QStringLiteral("composeArea"));
    setViewBackgroundColor(composeArea_, LuvoPalette::kListBackground);
    auto* top = new View(QRectF(0, 0, bounds.width(), 0.6), composeArea_);
    setViewBackgroundColor(top, LuvoPalette::kHairline);
    btnEmoticon_ = new Button(kEmoticonButtonFrame, composeArea_);
    btnEmoticon_->setObjectName(QStringLiteral("btnEmoticon"));
    btnEmoticon_->setImageForState(Image::imageNamed(QStringLiteral("chat_bottom_smile_nor")));
    textEdit_ = new TextField(composeArea_);
    setViewFrame(textEdit_, QRectF(44, 7, bounds.width() - 44 - 64, 30));
    textEdit_->setObjectName(QStringLiteral("textEdit"));
    textEdit_->setBorderStyle(TextField::BorderStyle::RoundedRect);
    textEdit_->setDelegate(this);
    textEdit_->addTarget(
        this, [this](TextField*) { onTextEditChanged(); }, TextFieldEvent::EditingChanged);
    btnPublish_ = new Button(QRectF(bounds.width() - 60, 7, 54, 30), composeArea_);
    btnPublish_->setObjectName(QStringLiteral("btnPublish"));
    btnPublish_->setTitleForState(localizedString(QStringLiteral("评论")));
    btnPublish_->setTitleForState(localizedString(QStringLiteral("评论")), ControlStateDisabled);
    btnPublish_->setTitleFont(systemFontOfSize(kPublishButtonTitleFontSize));
    btnPublish_->setTitleColorForState(LuvoPalette::kAccent);
    btnPublish_->setTitleColorForState(LuvoPalette::kDimText, ControlStateDisabled);
    btnPublish_->addTarget(this, [this](Button*) { onBtnPublish(); });
    onTextEditChanged();
}

void LuvoNewsDetailViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    endEditing();
}

void LuvoNewsDetailViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    endEditing();
}

void LuvoNewsDetailViewController::endEditing()
{
    if (textEdit_ && textEdit_->isFirstResponder())
        textEdit_->resignFirstResponder();
}

void LuvoNewsDetailViewController::focusLater(qint64 ms)
{
    Clock::after(ms, this, [this] { textEdit_->becomeFirstResponder(); });
}

// --- Loading --------------------------------------------------------------------------------------

void LuvoNewsDetailViewController::requestNewsInfo(bool refresh, bool focus)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    refreshing_ = refresh;
    focusing_ = focus;
    detail_->requestNewsInfo();
}

void LuvoNewsDetailViewController::requestComments(bool refresh, bool focus)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    const bool first = detail_->comments().isEmpty() || refresh;
    if (!detail_->requestComments(refresh))
        return; // the next ten are on their way
    if (first)
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    else
        tabView_->setTableFooterView(new Label(kFooterFrame));
    commentFocus_ = focus;
}

void LuvoNewsDetailViewController::onNewsUpdate()
{
    requestNewsInfo(true, false);
}

bool LuvoNewsDetailViewController::showsComments() const
{
    return detail_->commentCount() > 0 && !detail_->comments().isEmpty();
}

qreal LuvoNewsDetailViewController::estimateCellHeight(const QString& text)
{
    richContentLabel_->setComponents(RichTextLabel::extractTextStyle(LuvoNewsView::createRichContent(text)));
    return std::max(30.0, richContentLabel_->optimumSize().height() + 5);
}

// --- Rows -----------------------------------------------------------------------------------------

int LuvoNewsDetailViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return showsComments() ? 3 + int(detail_->comments().size()) : 3;
}

qreal LuvoNewsDetailViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    switch (indexPath.row) {
    case 0: return cell0_->cellHeight();
    case 1: return cell1_->cellHeight();
    case 2: return NewsDetailCell2::kHeight;
    default:
        return estimateCellHeight(
                   detail_->comments().value(indexPath.row - 3).toMap().value(QStringLiteral("content")).toString()) +
               35;
    }
}

TableViewCell* LuvoNewsDetailViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                            const IndexPath& indexPath)
{
    switch (indexPath.row) {
    case 0: return cell0_;
    case 1: return cell1_;
    case 2: return cell2_;
    default: break;
    }
    auto* cell = static_cast<NewsDetailCell3*>(tableView->dequeueReusableCellWithIdentifier(kIdentifier));
    if (!cell)
        cell = new NewsDetailCell3(kIdentifier);
    cell->setButtonTarget([this](int index) { onBtnReply(index); });
    const int index = indexPath.row - 3;
    cell->setInfoPrefixBottomIndex(detail_->comments().value(index).toMap(), detail_->commentPathPrefix(),
                                   index == detail_->comments().size() - 1, index);
    return cell;
}

void LuvoNewsDetailViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                                             const IndexPath& indexPath)
{
    if (indexPath.row > 2 && cell)
        static_cast<NewsDetailCell3*>(cell)->willDisplay();
    if (detail_->hasMoreComments() && indexPath.row == tableViewNumberOfRowsInSection(tableView, 0) - 1 &&
        indexPath.row > 2)
        requestComments(false, false);
}

void LuvoNewsDetailViewController::tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath&)
{
    if (viewFrame(composeArea_).y() != originY_) {
        endEditing();
        return;
    }
    // The keyboard is down: a reply being written goes back to the kept comment.
    btnPublish_->setTitleForState(localizedString(QStringLiteral("评论")));
    btnPublish_->setTitleForState(localizedString(QStringLiteral("评论")), ControlStateDisabled);
    textEdit_->setText(strBackUpComment_);
    onTextEditChanged();
}

// --- Writing --------------------------------------------------------------------------------------

void LuvoNewsDetailViewController::onTextEditChanged()
{
    btnPublish_->setEnabled(!textEdit_->text().isEmpty());
}

void LuvoNewsDetailViewController::onBtnReply(int index)
{
    btnPublish_->setTitleForState(localizedString(QStringLiteral("回复")));
    btnPublish_->setTitleForState(localizedString(QStringLiteral("回复")), ControlStateDisabled);
    strBackUpComment_ = textEdit_->text();
    const QString nickname = detail_->comments().value(index).toMap().value(QStringLiteral("nickname")).toString();
    textEdit_->setText(luvo_tools_detail::localizedFormat("Reply%@：", {nickname}));
    onTextEditChanged();
    textEdit_->becomeFirstResponder();
}

void LuvoNewsDetailViewController::onBtnPublish()
{
    endEditing();
    requestAddComment();
}

bool LuvoNewsDetailViewController::textFieldShouldReturn(TextField*)
{
    onBtnPublish();
    return true;
}

void LuvoNewsDetailViewController::requestAddComment()
{
    if (!isUserLogined())
        return;
    if (textEdit_->text().isEmpty() || detail_->userIdBelong() == 0)
        return;
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("Submitting...")));
    detail_->requestAddComment(textEdit_->text());
}

// --- Menu, delete, report -------------------------------------------------------------------------

void LuvoNewsDetailViewController::onRightBarButton()
{
    if (detail_->userIdBelong() == 0)
        return;
    endEditing();
    const bool mine = detail_->userIdBelong() == myUserId_;
    auto* sheet = new ActionSheet(
        localizedString(QStringLiteral("Select Options")), this, localizedString(QStringLiteral("Cancel")),
        mine ? localizedString(QStringLiteral("Delete")) : localizedString(QStringLiteral("举报")),
        {localizedString(QStringLiteral("分享"))});
    sheet->setTag(kActionSheetTag);
    sheet->showInView(view());
}

void LuvoNewsDetailViewController::actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex)
{
    if (actionSheet->tag() != kActionSheetTag || buttonIndex == actionSheet->cancelButtonIndex())
        return;
    const int author = detail_->userIdBelong();
    if (buttonIndex == actionSheet->destructiveButtonIndex()) {
        if (author != myUserId_) {
            reportUserInRoomNews(author, author, detail_->newsId());
            return;
        }
        if (AlertView* alert = showAlertViewWithTitle(
                localizedString(QStringLiteral("Are you sure you want to delete")), QString(), this,
                localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("Delete"))}))
            alert->setTag(kDeleteAlertTag);
        return;
    }
    if (isUserLogined())
        openShareSheet();
}

void LuvoNewsDetailViewController::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    LuvoBaseViewController::alertViewDidDismissWithButtonIndex(alertView, buttonIndex);
    if (alertView->tag() == kDeleteAlertTag && buttonIndex == 1)
        requestDeleteNews();
}

void LuvoNewsDetailViewController::requestDeleteNews()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    detail_->requestDeleteNews();
}

// --- Cell actions ---------------------------------------------------------------------------------

void LuvoNewsDetailViewController::onBtnImage()
{
    if (cell0_->getImageUrl().isEmpty())
        return;
    auto* browser = new PhotoBrowser(this, [](ImageView* view, const QString& url) {
        WebImage::setImageWithURL(view, LuvoTools::isMediaHostUrl(url) ? url : QString());
    });
    browser->setDisplayActionButton(true);
    browser->setInitialPageIndex(0);
    if (NavigationController* nav = context().app ? context().app->navController() : navigationController())
        nav->pushViewController(browser, true);
}

int LuvoNewsDetailViewController::numberOfPhotosInPhotoBrowser(PhotoBrowser*)
{
    return cell0_->getImageUrl().isEmpty() ? 0 : 1;
}

QString LuvoNewsDetailViewController::photoBrowserPhotoAtIndex(PhotoBrowser*, int index)
{
    return index == 0 ? cell0_->getImageUrl() : QString();
}

void LuvoNewsDetailViewController::onBtnReward()
{
    if (!isUserLogined())
        return;
    endEditing();
    LuvoNewsPostActions::openRewardPanel(this, detail_->newsId());
}

void LuvoNewsDetailViewController::onBtnMoreReward()
{
    endEditing();
    showViewControllerAnimated(new LuvoRewardTop20ViewController(detail_->newsId()), true);
}

void LuvoNewsDetailViewController::onBtnMaskNameCard(int userId)
{
    LuvoEntryPoints* app = context().app;
    if (!app)
        return;
    // Opened from the author's card, the picture goes back to it rather than stacking another.
    if (auto* cards = dynamic_cast<LuvoNameCardReturn*>(app); cards && cards->returnToNameCard(userId))
        return;
    app->showNameCard(userId);
}

// --- Keyboard -------------------------------------------------------------------------------------

// The compose bar rides on the keyboard and the table ends at the bar; the table scrolls up with
// the keyboard as far as its content goes, so the rows that were above the bar stay above it and
// a short post stays under the navigation bar rather than sliding out of sight.
void LuvoNewsDetailViewController::onKeyboardWillShow(const QVariantMap& userInfo)
{
    if (originY_ == kOriginUnknown)
        originY_ = viewFrame(composeArea_).y();
    const QRectF end = userInfo.value(QLatin1String(kKeyboardFrameEndUserInfoKey)).toRectF();
    const qint64 ms = qint64(userInfo.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble() * 1000);
    raiseComposeBar(end.height(), ms);
}

void LuvoNewsDetailViewController::onKeyboardWillHide(const QVariantMap& userInfo)
{
    if (originY_ == kOriginUnknown)
        return;
    const qint64 ms = qint64(userInfo.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble() * 1000);
    raiseComposeBar(0, ms);
}

void LuvoNewsDetailViewController::raiseComposeBar(qreal height, qint64 ms)
{
    const qreal rise = height - keyboardHeight_;
    keyboardHeight_ = height;
    QRectF bar = viewFrame(composeArea_);
    bar.moveTop(bar.top() - rise);
    QRectF table = viewFrame(tabView_);
    table.setHeight(table.height() - rise);
    ViewAnimation::animateWithDuration(ms, [this, bar, table] {
        setViewFrame(composeArea_, bar);
        setViewFrame(tabView_, table);
    });
    const QPointF offset = tabView_->contentOffset();
    const qreal top = tabView_->minimumContentOffset().y();
    const qreal y = std::max(top, std::min(offset.y() + rise, tabView_->maximumContentOffset().y()));
    tabView_->setContentOffset(QPointF(offset.x(), y), ms > 0);
}
