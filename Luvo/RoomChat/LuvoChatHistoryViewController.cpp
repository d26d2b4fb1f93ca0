#include "Luvo/RoomChat/LuvoChatHistoryViewController.h"

#include "Luvo/CommonTools/LuvoTools.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "platform/epoch_time.h"
#include "platform/string_table.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

#include <QDateTime>

namespace {

const QRectF kPageFrame(0, 0, 320, 504);
const QRectF kNoRecordFrame(110, 150, 100, 100);
// The menu's rows: the name card, a gift, a chat.
constexpr int kMenuUsage = 2;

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
    auto* page = new ChatHistoryWebView(view());
    page->setObjectName(QStringLiteral("historyWebView"));
    setViewFrame(page, kPageFrame);
    page->setLoadingMoreDelegate(this);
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
    pageAsked_ = before;
    pageTimeOut_.cancel();
    pageTimeOut_ = Clock::after(kPageTimeOutMs, this, [this] { pageLost(); });
    if (bPrivate_)
        parent_->sendGetPrivateChatMsgWithCount(before, kPageSize);
    else
        parent_->sendGetPublicChatMsgWithCount(before, kPageSize);
}

void LuvoChatHistoryViewController::didTriggerLoadingMore()
{
    // One request for a page: another lift while its strip still shows (a tap on the page) waits
    // for the same answer.
    if (!loadingMore() || pageAsked_ == firstMsgTimeInterval_)
        return;
    requestPage(firstMsgTimeInterval_);
}

void LuvoChatHistoryViewController::answersLost()
{
    pageLost();
}

void LuvoChatHistoryViewController::pageLost()
{
    if (!pageAsked_)
        return;
    pageAsked_.reset();
    pageTimeOut_.cancel();
    webView_->hideLoadingMoreView();
    hideLoadingView();
    // The first page lost: a pull asks for it again.
    if (!showingLines_)
        webView_->setLoadingMore(true);
}

void LuvoChatHistoryViewController::refreshWithNewArray(const QVariantList& list)
{
    pageAsked_.reset();
    pageTimeOut_.cancel();
    webView_->hideLoadingMoreView();
    hideLoadingView();
    if (list.isEmpty()) {
        if (!showingLines_) {
            webView_->setLoadingMore(false);
            noRecordView_->setHidden(false);
        }
        return; // an empty older page changes nothing, and pulling stays allowed
    }
    webView_->setLoadingMore(true);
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
    if (bHDMode_) {
        parent_->showNameCard(userId);
        return;
    }
    delete popupMenu_;
    auto* menu = new JyRoomMenu(kMenuUsage, this);
    addSubview(view(), menu);
    setViewTag(menu, userId);
    menu->setCancelable(true);
    menu->setNickname(nickname);
    setViewCenter(menu, viewFrame(webView_).center());
    popupMenu_ = menu;
}

void LuvoChatHistoryViewController::onMenuNameCard(JyRoomMenu* menu)
{
    if (parent_)
        parent_->showNameCard(viewTag(menu));
}

void LuvoChatHistoryViewController::onMenuSendGift(JyRoomMenu* menu)
{
    leaveForRoom(menu, [](ChatHistoryRoom& room, int userId, const QString& nickname) {
        room.sendGiftAndName(userId, nickname);
    });
}

void LuvoChatHistoryViewController::onMenuChatWith(JyRoomMenu* menu)
{
    leaveForRoom(menu, [](ChatHistoryRoom& room, int userId, const QString& nickname) {
        room.chatWithAndNameIsPrivate(userId, nickname, true);
    });
}

void LuvoChatHistoryViewController::leaveForRoom(JyRoomMenu* menu,
                                                 const std::function<void(ChatHistoryRoom&, int, const QString&)>& act)
{
    // The pop may release this screen: what the room needs is taken first.
    ChatHistoryRoom* room = parent_.get();
    const int userId = viewTag(menu);
    const QString nickname = menu->nickname();
    if (NavigationController* nav = navigationController())
        nav->popViewController(true);
    if (room)
        act(*room, userId, nickname);
}

void LuvoChatHistoryViewController::onClearBtnClicked()
{
    if (noticeView_)
        return;
    // Clearing cannot be undone: the confirmation is a warning, and a tap beside it keeps the lines.
    auto* notice = LuvoNoticeView::loadFromNib();
    notice->setIsWarning(true);
    notice->setClickBackgroundToCancel(true);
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
    webView_->setLoadingMore(false);
    showingLines_ = false;
    firstMsgDate_.clear();
    pageAsked_.reset();
    pageTimeOut_.cancel();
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
