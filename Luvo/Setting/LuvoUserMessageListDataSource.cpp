#include "Luvo/Setting/LuvoUserMessageListDataSource.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"

#include <algorithm>

namespace {

// The summary rows as records, with `prefix` (null: none) on each.
QList<std::shared_ptr<UserMessageInfo>> infosOf(const QVariantList& rows, const QString& prefix)
{
    QList<std::shared_ptr<UserMessageInfo>> infos;
    infos.reserve(rows.size());
    for (const QVariant& row : rows) {
        auto info = std::make_shared<UserMessageInfo>();
        setJSONObjectValue(row.toMap(), *info);
        if (!prefix.isNull())
            info->pathPrefix = prefix;
        infos.append(std::move(info));
    }
    return infos;
}

} // namespace

int LuvoMessageEntry::key() const
{
    if (summary)
        return summary->msgType == LuvoMessageSummaryCache::kStageType ? summary->context : 0;
    return group && msgType == LuvoUserMessageListDataSource::kGroupType ? group->groupId : 0;
}

int LuvoMessageEntry::unreadCount() const
{
    if (summary)
        return summary->count;
    return group ? group->unreadCount : 0;
}

LuvoUserMessageListDataSource::LuvoUserMessageListDataSource(LuvoContextSource context, QObject* parent)
    : QObject(parent), context_(std::move(context))
{}

LuvoMessageSummaryCache LuvoUserMessageListDataSource::cache() const
{
    return LuvoMessageSummaryCache(currentUserId());
}

void LuvoUserMessageListDataSource::fileWork(std::function<QVariantList(const LuvoMessageSummaryCache&)> work,
                                             std::function<void()> done)
{
    using Infos = QList<std::shared_ptr<UserMessageInfo>>;
    const quint64 asked = ++fileWorkAsked_;
    // The rows become records on the queue too: ten thousand of them are felt on the main thread.
    LuvoMessageSummaryCache::onFileQueue<Infos>(
        this, currentUserId(),
        [work = std::move(work), prefix = prefix_](const LuvoMessageSummaryCache& file) {
            return infosOf(work(file), prefix);
        },
        [this, asked, done = std::move(done)](const Infos& infos) {
            if (asked == fileWorkAsked_) {
                messageListArray_ = infos;
                gettingAllListArray();
            }
            if (done)
                done();
            else if (asked == fileWorkAsked_ && onRowsChanged)
                onRowsChanged();
        });
}

void LuvoUserMessageListDataSource::getMessageListArray(const QString& prefix)
{
    prefix_ = prefix;
    fileWork([](const LuvoMessageSummaryCache& file) { return file.load(); });
}

bool LuvoUserMessageListDataSource::requestMessageListArray()
{
    if (loading_)
        return false;
    loading_ = true;
    auto param = std::make_shared<HttpRequestUserMessageListParam>();
    param->perPageCount = LuvoMessageSummaryCache::kMaxRows;
    param->curPage = 1;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseResult&, const QVariantMap& reply) {
            const LuvoScreenContext context = context_();
            if (context.app)
                context.app->updateMsgCount();
            const bool reviewing = context.isReviewing();
            mergeReply(reviewing ? QVariantList() : reply.value(QStringLiteral("messageList")).toList(),
                       reply.value(QStringLiteral("pathPrefix")).toString());
        },
        [this](const LuvoRequest::Failure& failure) {
            loading_ = false;
            if (onListReply)
                onListReply(LuvoRequest::endingOf(failure));
        });
    return true;
}

void LuvoUserMessageListDataSource::mergeReply(const QVariantList& serverRows, const QString& prefix)
{
    loading_ = true;
    prefix_ = prefix;
    fileWork(
        [serverRows](const LuvoMessageSummaryCache& file) {
            // What is shown is what the file holds: a write that failed shows the old file.
            const std::optional<QVariantList> merged = LuvoMessageSummaryCache::mergedRows(file.read(), serverRows);
            if (merged && file.write(*merged))
                return *merged;
            return file.load();
        },
        [this] {
            loading_ = false;
            if (onListReply)
                onListReply({true});
        });
}

void LuvoUserMessageListDataSource::setGroupChatArray(const QList<LuvoGroupRowPtr>& rows)
{
    groupChatArray_ = rows;
}

void LuvoUserMessageListDataSource::gettingAllListArray()
{
    QList<LuvoMessageEntry> entries;
    entries.reserve(messageListArray_.size() + groupChatArray_.size());
    for (const auto& row : messageListArray_) {
        // Only the kinds the centre knows are shown, whatever an older file holds.
        if (row->msgType < LuvoMessageSummaryCache::kStageType ||
            row->msgType > LuvoMessageSummaryCache::kLastTypedList)
            continue;
        entries.append({row->msgType, row->msgtime, row, nullptr});
    }
    const int me = currentUserId();
    for (const auto& row : groupChatArray_) {
        if (row)
            entries.append({row->groupId == me ? kApplicationType : kGroupType, row->msgTimestamp, nullptr, row});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LuvoMessageEntry& a, const LuvoMessageEntry& b) { return a.msgtime > b.msgtime; });
    allMessageArray_ = std::move(entries);
}

int LuvoUserMessageListDataSource::indexOfEntry(int type, int key) const
{
    for (int i = 0; i < allMessageArray_.size(); ++i) {
        if (allMessageArray_.at(i).msgType == type && allMessageArray_.at(i).key() == key)
            return i;
    }
    return -1;
}

void LuvoUserMessageListDataSource::roomRead(int roomId)
{
    const auto found = std::find_if(messageListArray_.begin(), messageListArray_.end(), [roomId](const auto& row) {
        return row->msgType == LuvoMessageSummaryCache::kStageType && row->context == roomId;
    });
    if (found != messageListArray_.end())
        messageListArray_.erase(found);
    gettingAllListArray();
    fileWork([roomId](const LuvoMessageSummaryCache& file) {
        file.removeStageRow(roomId);
        return file.read().value_or(QVariantList());
    });
    if (onRowsChanged)
        onRowsChanged();
}

void LuvoUserMessageListDataSource::markSummaryRead(int type)
{
    for (const auto& row : messageListArray_) {
        if (row->msgType == type) {
            row->count = 0;
            break;
        }
    }
    fileWork([type](const LuvoMessageSummaryCache& file) {
        file.markRead(type);
        return file.read().value_or(QVariantList());
    });
    if (onRowsChanged)
        onRowsChanged();
}

void LuvoUserMessageListDataSource::reloadFromFile()
{
    getMessageListArray();
}

bool LuvoUserMessageListDataSource::requestDeleteMessage(int deleteType, int roomId)
{
    if (deleting_)
        return false;
    deleting_ = true;
    auto param = std::make_shared<HttpRequestDeleteMessageParam>();
    param->deleteType = deleteType;
    param->msgType = LuvoMessageSummaryCache::kStageType;
    param->context = deleteType == 2 ? roomId : 0;
    LuvoRequest::send(
        this, param,
        [this, deleteType, roomId](const HttpResponseResult&) {
            deleting_ = false;
            int unread = 0;
            if (deleteType == 2) {
                // The row is looked up now: group events may have moved it since the press.
                const auto found =
                    std::find_if(messageListArray_.begin(), messageListArray_.end(), [roomId](const auto& row) {
                        return row->msgType == LuvoMessageSummaryCache::kStageType && row->context == roomId;
                    });
                if (found != messageListArray_.end()) {
                    unread = (*found)->count;
                    messageListArray_.erase(found);
                }
                fileWork([roomId](const LuvoMessageSummaryCache& file) {
                    file.removeStageRow(roomId);
                    return file.read().value_or(QVariantList());
                });
            } else {
                messageListArray_.removeIf([&unread](const std::shared_ptr<UserMessageInfo>& row) {
                    if (row->msgType != LuvoMessageSummaryCache::kStageType)
                        return false;
                    unread += row->count;
                    return true;
                });
                fileWork([](const LuvoMessageSummaryCache& file) {
                    file.removeAllStageRows();
                    return file.read().value_or(QVariantList());
                });
            }
            if (unread > 0) {
                if (const std::shared_ptr<MeInfo> me = currentUser())
                    me->msgTotalCount = std::max(0, me->msgTotalCount - unread);
                NotificationCenter::defaultCenter().post(QString::fromLatin1(kUserMessageChangedNotification));
            }
            gettingAllListArray();
            if (onDeleteReply)
                onDeleteReply(true, deleteType);
        },
        [this, deleteType](const LuvoRequest::Failure&) {
            deleting_ = false;
            if (onDeleteReply)
                onDeleteReply(false, deleteType);
        });
    return true;
}

std::shared_ptr<MeInfo> LuvoUserMessageListDataSource::currentUser() const
{
    return context_ ? context_().user() : nullptr;
}

int LuvoUserMessageListDataSource::currentUserId() const
{
    const std::shared_ptr<MeInfo> me = currentUser();
    return me ? me->userId : 0;
}
