#include "Luvo/Setting/LuvoDynamicMessageDataSource.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/Setting/LuvoMessageSummaryCache.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"

#include <algorithm>

namespace {

QString joinPath(const QString& prefix, const QString& path)
{
    QString head = prefix;
    while (head.endsWith(QLatin1Char('/')))
        head.chop(1);
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return head + QLatin1Char('/') + tail;
}

} // namespace

LuvoDynamicMessageDataSource::LuvoDynamicMessageDataSource(LuvoContextSource context, int msgType, int msgCount,
                                                           QObject* parent)
    : QObject(parent), context_(std::move(context)), msgType_(msgType), msgCount_(msgCount)
{}

bool LuvoDynamicMessageDataSource::requestFecthMessage(bool fromStart)
{
    if (loading_ || (!fromStart && !bHasMore_))
        return false;
    loading_ = true;
    const int page = fromStart ? 1 : curPage_ + 1;
    auto param = std::make_shared<HttpRequestFetchMessageParam>();
    param->perPageCount = kPageSize;
    param->curPage = page;
    param->msgType = msgType_;
    LuvoRequest::send(
        this, param,
        [this, page](const HttpResponseResult&, const QVariantMap& reply) {
            loading_ = false;
            curPage_ = page;
            const QVariant list = reply.value(QStringLiteral("messageList"));
            applyPage(list.toList(), reply.value(QStringLiteral("pathPrefix")).toString(), page == 1);
            if (page == 1)
                markListRead();
            if (onPageReply)
                onPageReply({true});
        },
        [this](const LuvoRequest::Failure& failure) {
            loading_ = false;
            if (onPageReply)
                onPageReply(LuvoRequest::endingOf(failure));
        });
    return true;
}

void LuvoDynamicMessageDataSource::applyPage(const QVariantList& items, const QString& pathPrefix, bool firstPage)
{
    if (firstPage)
        messageListArray_.clear();
    if (context_().isReviewing())
        return;
    if (items.size() < kPageSize)
        bHasMore_ = false;
    for (const QVariant& entry : items) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap dic = entry.toMap();
        auto item = std::make_shared<FetchMessageInfo>();
        setJSONObjectValue(dic, *item);
        const QVariant portrait = dic.value(QStringLiteral("portrait_path_128"));
        if (!pathPrefix.isEmpty() && portrait.typeId() == QMetaType::QString)
            item->portraitUrl = joinPath(pathPrefix, portrait.toString());
        messageListArray_.append(std::move(item));
    }
}

void LuvoDynamicMessageDataSource::markListRead()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const std::shared_ptr<MeInfo> me = currentUser();
    if (me && !messageListArray_.isEmpty()) {
        // Written on the summary's file queue; the centre reads the file back once it is.
        LuvoMessageSummaryCache::onFileQueue<bool>(
            nullptr, me->userId,
            [type = msgType_, item = messageListArray_.first()](const LuvoMessageSummaryCache& file) {
                return file.writeBack(type, *item);
            },
            [](const bool& written) {
                if (written)
                    NotificationCenter::defaultCenter().post(QString::fromLatin1(kChangeMsgListContentNotification));
            });
    }
    if (msgCount_ <= 0)
        return;
    if (me)
        me->msgTotalCount = std::max(0, me->msgTotalCount - msgCount_);
    center.post(QString::fromLatin1(kUserMessageChangedNotification));
    // The centre finds the opened row by its type; a position would be stale after a group event.
    center.post(QString::fromLatin1(kChangePlistMsgCountNotification), {{QStringLiteral("msgType"), msgType_}});
    msgCount_ = 0;
}

std::shared_ptr<MeInfo> LuvoDynamicMessageDataSource::currentUser() const
{
    return context_ ? context_().user() : nullptr;
}
