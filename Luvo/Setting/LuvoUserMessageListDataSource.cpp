#include "Luvo/Setting/LuvoUserMessageListDataSource.h"

#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"

#include <algorithm>

namespace {

std::shared_ptr<MeInfo> currentUser()
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    return app ? app->userDetailInfo() : nullptr;
}

int currentUserId()
{
    const std::shared_ptr<MeInfo> me = currentUser();
    return me ? me->userId : 0;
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

LuvoUserMessageListDataSource::LuvoUserMessageListDataSource(QObject* parent) : QObject(parent)
{}

LuvoMessageSummaryCache LuvoUserMessageListDataSource::cache() const
{
    return LuvoMessageSummaryCache(currentUserId());
}

void LuvoUserMessageListDataSource::getMessageListArray(const QString& prefix)
{
    fileRows_ = cache().load();
    fillMessageListArray(prefix);
}

void LuvoUserMessageListDataSource::fillMessageListArray(const QString& prefix)
{
    messageListArray_.clear();
    for (const QVariant& row : fileRows_.value_or(QVariantList())) {
        auto info = std::make_shared<UserMessageInfo>();
        setJSONObjectValue(row.toMap(), *info);
        if (!prefix.isNull())
            info->pathPrefix = prefix;
        messageListArray_.append(std::move(info));
    }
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
            loading_ = false;
            if (LuvoEntryPoints* app = LuvoEntryPoints::shared())
                app->updateMsgCount();
            const bool reviewing = LuvoEntryPoints::shared() && LuvoEntryPoints::shared()->isReviewing();
            const QVariantList rows = reviewing ? QVariantList() : reply.value(QStringLiteral("messageList")).toList();
            // The file's rows as this source last read or wrote them: a full cache is parsed once
            // when the centre opens, not again for the merge and again to show it.
            const LuvoMessageSummaryCache file = cache();
            const std::optional<QVariantList> cached = fileRows_ ? fileRows_ : file.read();
            std::optional<QVariantList> merged = LuvoMessageSummaryCache::mergedRows(cached, rows);
            // What is shown is what the file holds: a write that failed shows the old file.
            if (merged && file.write(*merged)) {
                fileRows_ = std::move(merged);
                fillMessageListArray(reply.value(QStringLiteral("pathPrefix")).toString());
            } else {
                getMessageListArray(reply.value(QStringLiteral("pathPrefix")).toString());
            }
            gettingAllListArray();
            if (onListReply)
                onListReply(true);
        },
        [this](const LuvoRequest::Failure&) {
            loading_ = false;
            if (onListReply)
                onListReply(false);
        });
    return true;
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
    cache().removeStageRow(roomId);
    fileRows_.reset(); // changed in the file: read again when next needed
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
    cache().markRead(type);
    fileRows_.reset(); // changed in the file: read again when next needed
    if (onRowsChanged)
        onRowsChanged();
}

void LuvoUserMessageListDataSource::reloadFromFile()
{
    getMessageListArray();
    gettingAllListArray();
    if (onRowsChanged)
        onRowsChanged();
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
            const LuvoMessageSummaryCache file = cache();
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
                file.removeStageRow(roomId);
                fileRows_.reset();
            } else {
                messageListArray_.removeIf([&unread](const std::shared_ptr<UserMessageInfo>& row) {
                    if (row->msgType != LuvoMessageSummaryCache::kStageType)
                        return false;
                    unread += row->count;
                    return true;
                });
                file.removeAllStageRows();
                fileRows_.reset();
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
