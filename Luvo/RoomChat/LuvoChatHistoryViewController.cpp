#include "Luvo/RoomChat/LuvoChatHistoryViewController.h"

#include "Luvo/CommonTools/LuvoTools.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "platform/epoch_time.h"
#include "platform/string_table.h"
#include "platform/uikit/image_view.h"

#include <QDateTime>

namespace {

const QRectF kPageFrame(0, 0, 320, 504);
const QRectF kNoRecordFrame(110, 150, 100, 100);

QString dateOf(double ms)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs(ms)).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

LuvoChatHistoryViewController::~LuvoChatHistoryViewController()
{
    if (webViewMgr_)
        webViewMgr_->unInit();
    if (parent_ && parent_->childDelegate() == this)
        parent_->setChildDelegate(nullptr);
}

void LuvoChatHistoryViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(bPrivate_ ? QStringLiteral("Private history message")
                                       : QStringLiteral("Public history message")));
    auto* page = new WebView(view());
    page->setObjectName(QStringLiteral("historyWebView"));
    setViewFrame(page, kPageFrame);
    webView_ = page;
    auto* noRecord = new ImageView(Image::imageNamed(QStringLiteral("nothing_at_all")));
    noRecord->setObjectName(QStringLiteral("noRecordView"));
    setViewFrame(noRecord, kNoRecordFrame);
    noRecord->setHidden(true);
    addSubview(view(), noRecord);
    noRecordView_ = noRecord;

    webViewMgr_ = new ChatWebViewManager(page, this);
    webViewMgr_->setDelegate(this);
    if (LuvoTools::checkNetworkConnection())
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
}

void LuvoChatHistoryViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    if (parent_ && parent_->childDelegate() == this)
        parent_->setChildDelegate(nullptr);
}

void LuvoChatHistoryViewController::onPageLoaded()
{
    if (!parent_)
        return;
    parent_->setChildDelegate(this);
    requestPage(0);
}

void LuvoChatHistoryViewController::requestPage(double before)
{
    if (!parent_)
        return;
    if (bPrivate_)
        parent_->sendGetPrivateChatMsgWithCount(before, kPageSize);
    else
        parent_->sendGetPublicChatMsgWithCount(before, kPageSize);
}

void LuvoChatHistoryViewController::didTriggerLoadingMore()
{
    if (loadingMore_)
        requestPage(firstMsgTimeInterval_);
}

void LuvoChatHistoryViewController::refreshWithNewArray(const QVariantList& list)
{
    hideLoadingView();
    if (list.isEmpty()) {
        if (!showingLines_) {
            loadingMore_ = false;
            noRecordView_->setHidden(false);
        }
        return; // an empty older page changes nothing, and pulling stays allowed
    }
    loadingMore_ = true;
    if (!showingLines_ && bPrivate_)
        setRightBarItemAction(localizedString(QStringLiteral("Clear")), [this] { onClearBtnClicked(); });
    showingLines_ = true;
    noRecordView_->setHidden(true);

    // Newest first: each line goes to the top, so the page ends in time order.
    QList<QVariantMap> frames;
    for (const QVariant& entry : list) {
        const QVariantMap frame = JSONValue(entry.toString()).toMap();
        if (!frame.isEmpty())
            frames << frame; // an entry that is not JSON gives no date and no line
    }
    for (int k = 0; k < frames.size(); ++k) {
        const QVariantMap& frame = frames[k];
        const double ms = frame.value(QStringLiteral("i")).toDouble();
        const QString date = dateOf(ms);
        // The heading the previous page left on top names this same day.
        if (k == 0 && !firstMsgDate_.isNull() && firstMsgDate_ == date)
            webViewMgr_->removeTopItem();
        webViewMgr_->insertMessage(frame);
        if (k + 1 < frames.size()) {
            if (dateOf(frames[k + 1].value(QStringLiteral("i")).toDouble()) != date)
                webViewMgr_->insertDateTag(date);
        } else {
            webViewMgr_->insertDateTag(date);
            firstMsgDate_ = date;
            firstMsgTimeInterval_ = ms;
        }
    }
}

void LuvoChatHistoryViewController::onUserClickedAndNameIsMys(int userId, const QString& nickname, bool isMys)
{
    if (isMys || !parent_)
        return;
    // The room's user menu is the room features' own; until it is here a name opens the card.
    parent_->showNameCard(userId);
}

void LuvoChatHistoryViewController::onClearBtnClicked()
{
    if (noticeView_)
        return;
    auto* notice = new LuvoNoticeView;
    notice->showPlainTextNoticeView(
        view(), QString(),
        localizedString(QStringLiteral("Are you sure you want to clear the private chat log"))
            .replace(QLatin1String("%@"), parent_ ? parent_->nickName() : QString()),
        localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Clear")), 0, this);
    noticeView_ = notice;
}

void LuvoChatHistoryViewController::clickedConfirmButton()
{
    if (!LuvoTools::checkNetworkConnection())
        return; // the toast says why; the dialog stays
    webViewMgr_->clear();
    loadingMore_ = false;
    showingLines_ = false;
    firstMsgDate_.clear();
    noRecordView_->setHidden(false);
    dismissRightBarItem();
    if (parent_)
        parent_->sendDelPrivateChatMsg();
    if (noticeView_)
        noticeView_->dismissNoticeView();
}

void LuvoChatHistoryViewController::clickedCancelButton()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
}
