#include "Luvo/Setting/LuvoUserMessageListViewController.h"

#include "Luvo/CommonTools/StringAdditions.h"

#include "Luvo/Common/BadgeView.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Setting/LuvoDynamicMessageViewController.h"
#include "Luvo/Setting/LuvoMessageTexts.h"
#include "Luvo/Setting/UserMessageListCell.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/image.h"

namespace {

// The user actions recorded when a typed list is opened, by type (2 to 6).
constexpr int kOpenActions[] = {0, 0, 109, 111, 110, 108, 131};

// The rich text starts where the plain text does: our rich-text label draws without an inner
// margin, so a frame moved left to make up for one would clip the first characters.
const QRectF kCentreRichFrame(0, 1, 225, 25);

} // namespace

LuvoUserMessageListViewController::LuvoUserMessageListViewController(QObject* parent)
    : LuvoBaseViewController(parent), source_(new LuvoUserMessageListDataSource([this] { return context(); }, this))
{
    setNvBarButtonType(0);
    source_->onListReply = [this](LuvoRequest::Ending ended) {
        hideLoadingView();
        endRefreshing();
        if (!ended.ok && !ended.tokenRefused) // a refused token: the invalid-login alert speaks
            showToastView(localizedString(QStringLiteral("Loading Failed")));
        reloadTable();
    };
    source_->onRowsChanged = [this] { reloadTable(); };
    source_->onDeleteReply = [this](bool ok, int deleteType) {
        if (!ok) { // a refused token too, beside the invalid-login alert
            showToastView(localizedString(QStringLiteral("Delete Message Failed")));
            return;
        }
        showToastView(localizedString(deleteType == 2 ? QStringLiteral("Delete Message Success")
                                                      : QStringLiteral("Clear All Message Success")));
        reloadTable();
    };
}

LuvoUserMessageListViewController::~LuvoUserMessageListViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    LuvoXMPPManager::sharedInstance()->unsubscribe(this);
}

QString LuvoUserMessageListViewController::getMessageTitleString(int type)
{
    static const char* const titles[] = {"",
                                         "",
                                         "Jy Secretary",
                                         "Dynamic Message",
                                         "System Informs",
                                         "Active Informs",
                                         "Fresh Informs",
                                         "Group Dynamic"};
    return type >= 2 && type <= 7 ? localizedString(QLatin1String(titles[type])) : QString();
}

QString LuvoUserMessageListViewController::getNOMessageContentString(int type)
{
    static const char* const texts[] = {
        "", "", "NO Jy Secretary", "NO Dynamic Message", "NO System Informs", "NO Active Informs", "NO Fresh Informs"};
    return type >= 2 && type <= 6 ? localizedString(QLatin1String(texts[type])) : QString();
}

void LuvoUserMessageListViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("消息")));
    tableView_ = new TableView(viewBounds(view()));
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("messageTableView"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    headerView_ = new PullRefreshTableHeaderView(QRectF(0, -60, viewBounds(view()).width(), 60));
    headerView_->setDelegate(this);
    headerView_->setBottomContentInset(49);
    addSubview(tableView_, headerView_);
    headerView_->refreshLastUpdatedDate();
    LuvoXMPPManager* service = LuvoXMPPManager::sharedInstance();
    service->messages().events().didFetchMostRecentMsg.subscribe(
        this, &LuvoUserMessageListViewController::xmppManagerDidFetchMostRecentMsg);
    service->information().events().didFetchMemberDetailInfo.subscribe(
        this, &LuvoUserMessageListViewController::xmppManagerDidFetchMemberDetailInfo);
    service->messages().events().didReceiveIncomingChatMsg.subscribe(
        this, &LuvoUserMessageListViewController::xmppManagerDidReceiveIncomingChatMsg);
    service->events().didReceiveApplyJoinGroupMsg.subscribe(
        this, &LuvoUserMessageListViewController::xmppManagerDidReceiveApplyJoinGroupMsg);
    source_->getMessageListArray();
    tableView_->reloadData();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, QString::fromLatin1(kChangePlistMsgCountNotification),
                       [this](const Notification& n) { changePlistMessageCount(n.userInfo); });
    center.addObserver(this, QString::fromLatin1(kChangeMsgListContentNotification),
                       [this](const Notification&) { source_->reloadFromFile(); });
}

void LuvoUserMessageListViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    requestMessageListArray();
    LuvoXMPPManager::sharedInstance()->fetchMostRecentMessages();
}

void LuvoUserMessageListViewController::requestMessageListArray()
{
    if (!LuvoTools::checkNetworkConnection()) {
        endRefreshing();
        return;
    }
    if (source_->isLoading())
        return;
    if (!reloading_)
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    source_->requestMessageListArray();
}

void LuvoUserMessageListViewController::reloadTable()
{
    if (tableView_)
        tableView_->reloadData();
}

void LuvoUserMessageListViewController::endRefreshing()
{
    if (!reloading_)
        return;
    reloading_ = false;
    if (headerView_ && tableView_)
        headerView_->refreshScrollViewDataSourceDidFinishedLoadingAsync(tableView_);
}

void LuvoUserMessageListViewController::refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView*)
{
    reloading_ = true;
    requestMessageListArray();
    LuvoXMPPManager::sharedInstance()->fetchMostRecentMessages();
}

bool LuvoUserMessageListViewController::refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView*)
{
    return reloading_;
}

// --- Table ---------------------------------------------------------------------------------------

int LuvoUserMessageListViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int(source_->allMessageArray().size());
}

qreal LuvoUserMessageListViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return UserMessageListCell::kRowHeight;
}

TableViewCell* LuvoUserMessageListViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                                 const IndexPath& indexPath)
{
    auto* cell = static_cast<UserMessageListCell*>(
        tableView->dequeueReusableCellWithIdentifier(UserMessageListCell::kReuseIdentifier));
    if (!cell) {
        cell = new UserMessageListCell;
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
    } else {
        cell->prepareForReuse();
    }
    cell->setObjectName(QStringLiteral("messageRow%1").arg(indexPath.row));
    fillCell(cell, source_->allMessageArray().at(indexPath.row), indexPath.row);
    return cell;
}

void LuvoUserMessageListViewController::fillCell(UserMessageListCell* cell, const LuvoMessageEntry& entry, int row)
{
    const std::shared_ptr<MeInfo> me = context().user();
    const int myId = me ? me->userId : 0;
    QString title;
    QString text;
    std::optional<QString> markup;
    QString time;
    if (entry.group) {
        const auto& group = *entry.group;
        time = LuvoMessageTexts::timeText(group.msgTimestamp);
        if (entry.msgType == LuvoUserMessageListDataSource::kApplicationType) {
            title = getMessageTitleString(7);
            text = group.msgContent;
            cell->headIcon()->setImage(Image::imageNamed(QStringLiteral("message-icon-7")));
        } else {
            title = group.groupName;
            text = LuvoMessageTexts::groupRowText(group, myId);
            markup = LuvoMessageTexts::groupEmoticonMarkup(text);
            WebImage::setImageWithURL(cell->headIcon(), group.groupPortrait,
                                      Image::imageNamed(QStringLiteral("qunzu_head")));
        }
        setBadgeWithNumber(cell->btnForBadget(), group.unreadCount);
    } else {
        const UserMessageInfo& info = *entry.summary;
        setBadgeWithNumber(cell->btnForBadget(), info.count);
        if (info.msgType == LuvoMessageSummaryCache::kStageType) {
            text = info.message;
            markup = LuvoMessageTexts::groupEmoticonMarkup(text);
            time = LuvoMessageTexts::timeText(info.msgtime);
            const ImagePtr placeholder =
                Image::imageNamed(info.roomgender == 1 ? QStringLiteral("man") : QStringLiteral("wommen"));
            if (info.context == myId) {
                title = localizedString(QStringLiteral("我的舞台"));
                WebImage::setImageWithURL(cell->headIcon(), me ? me->portrait_path_128 : QString(), placeholder);
            } else {
                title = info.roomname + localizedString(QStringLiteral("Stage"));
                WebImage::setImageWithURL(cell->headIcon(),
                                          StringAdditions::joinPath(info.pathPrefix, info.roomportrait_path_128),
                                          placeholder);
            }
            setViewTag(cell->btnForBadget(), info.context);
            cell->onHeadButton = [this](int userId) {
                if (context().app)
                    context().app->showNameCard(userId);
            };
        } else {
            title = getMessageTitleString(info.msgType);
            cell->headIcon()->setImage(Image::imageNamed(QStringLiteral("message-icon-%1").arg(info.msgType)));
            if (info.message.isEmpty()) {
                text = getNOMessageContentString(info.msgType);
            } else {
                time = LuvoMessageTexts::timeText(info.msgtime);
                text = info.msgType == 3
                           ? LuvoMessageTexts::rewriteOwnNickname(info.message, me ? me->nickname : QString())
                           : info.message;
                markup = LuvoMessageTexts::roomEmoticonMarkup(text);
            }
        }
    }
    cell->titleLabel()->setText(title);
    cell->timeLabel()->setText(time);
    cell->setContent(text, markup,
                     QRectF(kCentreRichFrame.topLeft(), QSizeF(viewFrame(cell->contentLabel()).width(), 25)));
    const bool pressable = entry.msgType == LuvoMessageSummaryCache::kStageType ||
                           entry.msgType == LuvoUserMessageListDataSource::kApplicationType ||
                           entry.msgType == LuvoUserMessageListDataSource::kGroupType;
    if (pressable) {
        const int type = entry.msgType;
        const int key = entry.key();
        cell->onLongPress = [this, type, key] { showLongActionSheet(source_->indexOfEntry(type, key)); };
    }
    (void)row;
}

void LuvoUserMessageListViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView,
                                                                         const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= source_->allMessageArray().size())
        return;
    const LuvoMessageEntry entry = source_->allMessageArray().at(indexPath.row);
    actedType_ = entry.msgType;
    actedKey_ = entry.key();
    LuvoEntryPoints* app = context().app;
    switch (entry.msgType) {
    case LuvoUserMessageListDataSource::kGroupType:
        for (const LuvoXMPPGroupObjectPtr& group : LuvoXMPPManager::sharedInstance()->membership().groupRecordList()) {
            if (group && group->groupID == entry.group->groupId && app) {
                app->enterGroupChatView(group);
                break;
            }
        }
        break;
    case LuvoUserMessageListDataSource::kApplicationType: {
        auto* list = new LuvoDynamicMessageViewController(7, 0);
        list->setTitle(getMessageTitleString(7));
        showViewControllerAnimated(list, true);
        break;
    }
    case LuvoMessageSummaryCache::kStageType:
        if (app)
            app->enterVideoChatRoomWithExtraInfo(entry.summary->context, {{QStringLiteral("PrivateChat"), true}});
        break;
    default: {
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kOpenActions[entry.msgType], this);
        auto* list = new LuvoDynamicMessageViewController(entry.msgType, entry.summary->count);
        list->setTitle(getMessageTitleString(entry.msgType));
        showViewControllerAnimated(list, true);
        break;
    }
    }
}

// --- Long press, sheet and confirmation ------------------------------------------------------------

const LuvoMessageEntry* LuvoUserMessageListViewController::actedEntry() const
{
    const int row = source_->indexOfEntry(actedType_, actedKey_);
    return row < 0 ? nullptr : &source_->allMessageArray().at(row);
}

void LuvoUserMessageListViewController::showLongActionSheet(int row)
{
    if (row < 0 || row >= source_->allMessageArray().size())
        return;
    const LuvoMessageEntry& entry = source_->allMessageArray().at(row);
    ActionSheet* sheet = nullptr;
    const QString cancel = localizedString(QStringLiteral("Cancel"));
    if (entry.msgType == LuvoMessageSummaryCache::kStageType) {
        sheet = new ActionSheet(QString(), this, cancel, localizedString(QStringLiteral("Delete")),
                                {localizedString(QStringLiteral("Delete all stage messages"))});
    } else if (entry.group && entry.group->unreadCount != 0) {
        sheet = new ActionSheet(QString(), this, cancel, localizedString(QStringLiteral("Marked read")),
                                {localizedString(QStringLiteral("Removed from the message list"))});
    } else if (entry.group) {
        sheet =
            new ActionSheet(QString(), this, cancel, localizedString(QStringLiteral("Removed from the message list")));
    }
    if (!sheet)
        return;
    actedType_ = entry.msgType;
    actedKey_ = entry.key();
    sheet->setObjectName(QStringLiteral("messageSheet"));
    sheet->showInView(view());
}

void LuvoUserMessageListViewController::actionSheetClickedButtonAtIndex(ActionSheet*, int buttonIndex)
{
    const LuvoMessageEntry* entry = actedEntry();
    if (!entry)
        return;
    if (entry->msgType == LuvoMessageSummaryCache::kStageType) {
        if (buttonIndex == 0) {
            deleteType_ = 2;
            showNoticeViewWithConfirmTitle(
                localizedString(QStringLiteral("Are you sure you want to delete this stage message")),
                localizedString(QStringLiteral("Delete")));
        } else if (buttonIndex == 1) {
            deleteType_ = 1;
            showNoticeViewWithConfirmTitle(
                localizedString(QStringLiteral("Are you sure you want to delete all stage message")),
                localizedString(QStringLiteral("Delete")));
        }
        return;
    }
    const bool unread = entry->group->unreadCount != 0;
    if (unread && buttonIndex == 0) {
        entry->group->unreadCount = 0;
        LuvoXMPPManager* manager = LuvoXMPPManager::sharedInstance();
        if (entry->msgType == LuvoUserMessageListDataSource::kApplicationType)
            manager->resetUnreadApplictionCount();
        else
            manager->resetUnreadMessageCount(entry->group->groupId);
        manager->fetchMostRecentMessages();
        reloadTable();
    } else if ((unread && buttonIndex == 1) || (!unread && buttonIndex == 0)) {
        showNoticeViewWithConfirmTitle(localizedString(QStringLiteral("Are you sure you want to delete this message")),
                                       localizedString(QStringLiteral("Removed")));
    }
}

void LuvoUserMessageListViewController::showNoticeViewWithConfirmTitle(const QString& message,
                                                                       const QString& confirmTitle)
{
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("messageNotice"));
    noticeView_->setIsWarning(true);
    noticeView_->showPlainTextNoticeView(view(), QString(), message, localizedString(QStringLiteral("Cancel")),
                                         confirmTitle, 0, this);
}

void LuvoUserMessageListViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

void LuvoUserMessageListViewController::clickedCancelButton()
{
    hideNoticeView();
}

void LuvoUserMessageListViewController::clickedConfirmButton()
{
    const LuvoMessageEntry* entry = actedEntry();
    if (entry && entry->msgType == LuvoMessageSummaryCache::kStageType) {
        if (LuvoTools::checkNetworkConnection())
            source_->requestDeleteMessage(deleteType_, entry->summary->context);
    } else if (entry && entry->group) {
        LuvoXMPPManager* manager = LuvoXMPPManager::sharedInstance();
        if (entry->msgType == LuvoUserMessageListDataSource::kApplicationType)
            manager->deleteAllApplications();
        else
            manager->deleteAllMessages(entry->group->groupId);
        QList<LuvoGroupRowPtr> rows = source_->groupChatArray();
        rows.removeAll(entry->group);
        source_->setGroupChatArray(rows);
        source_->gettingAllListArray();
        reloadTable();
        manager->fetchMostRecentMessages();
    }
    hideNoticeView();
}

// --- Notifications and group events -----------------------------------------------------------------

void LuvoUserMessageListViewController::changePlistMessageCount(const QVariantMap& userInfo)
{
    const int roomId = userInfo.value(QStringLiteral("roomId")).toInt();
    if (roomId > 0) {
        source_->roomRead(roomId);
        return;
    }
    // A typed list showed its first page: it names its type; the row opened last otherwise.
    const int type =
        userInfo.contains(QStringLiteral("msgType")) ? userInfo.value(QStringLiteral("msgType")).toInt() : actedType_;
    if (type == LuvoUserMessageListDataSource::kApplicationType || type == LuvoUserMessageListDataSource::kGroupType) {
        const int row = source_->indexOfEntry(type, type == actedType_ ? actedKey_ : 0);
        if (row >= 0)
            source_->allMessageArray().at(row).group->unreadCount = 0;
        reloadTable();
    } else if (type >= LuvoMessageSummaryCache::kFirstTypedList && type <= LuvoMessageSummaryCache::kLastTypedList) {
        source_->markSummaryRead(type);
    }
}

void LuvoUserMessageListViewController::xmppManagerDidFetchMostRecentMsg(
    const QList<std::shared_ptr<LuvoXMPPGroupMostRecentMessageObject>>& rows)
{
    source_->setGroupChatArray(rows);
    for (const auto& row : rows) {
        if (row && row->userName.isEmpty())
            LuvoXMPPManager::sharedInstance()->fetchMemberDetailInfo(row->userId);
    }
    source_->gettingAllListArray();
    reloadTable();
}

void LuvoUserMessageListViewController::xmppManagerDidFetchMemberDetailInfo(
    const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& msg)
{
    if (!msg || !msg->member)
        return;
    for (const auto& row : source_->groupChatArray()) {
        if (!row || row->userId != msg->member->userid)
            continue;
        const QString inGroup = msg->member->nicknames.value(QString::number(row->groupId)).toString();
        row->userName = inGroup.isEmpty() ? msg->member->nickname : inGroup;
    }
    reloadTable();
}

void LuvoUserMessageListViewController::xmppManagerDidReceiveIncomingChatMsg(
    const std::shared_ptr<LuvoXMPPMessageObject>&)
{
    LuvoXMPPManager::sharedInstance()->fetchMostRecentMessages();
}

void LuvoUserMessageListViewController::xmppManagerDidReceiveApplyJoinGroupMsg(const LuvoXMPPApplyJoinGroupMsgPtr&)
{
    LuvoXMPPManager::sharedInstance()->fetchMostRecentMessages();
}
