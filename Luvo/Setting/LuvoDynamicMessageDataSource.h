// A typed message list's data without widgets (types 2 to 6): pages of 20 items from the server
// (10006104), counted from 1. The first page marks the list read: its newest item goes into the
// summary cache (kChangeMsgListContentNotification), and the unread count the centre's row showed
// leaves the user's total once (kUserMessageChangedNotification, then
// kChangePlistMsgCountNotification with {msgType}).
//
//   source_ = new LuvoDynamicMessageDataSource([this] { return context(); }, 3, row.count, this);
//   source_->onPageReply = [this](LuvoRequest::Ending ended) { ...; tableView_->reloadData(); };
//   source_->requestFecthMessage(true);
//
// One page is in flight at a time. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include "Luvo/Common/LuvoScreenContext.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class LuvoDynamicMessageDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    // `context`: the screen's (LuvoScreenContext.h), read for the user's record.
    LuvoDynamicMessageDataSource(LuvoContextSource context, int msgType, int msgCount, QObject* parent = nullptr);

    int msgType() const { return msgType_; }
    int msgCount() const { return msgCount_; }
    int curPage() const { return curPage_; }
    bool bHasMore() const { return bHasMore_; }
    bool isLoading() const { return loading_; }
    const QList<std::shared_ptr<FetchMessageInfo>>& messageListArray() const { return messageListArray_; }

    // Asks page 1 again (`fromStart`) or the next page. False, and nothing sent, while a page is
    // in flight or when no further page is to be had.
    bool requestFecthMessage(bool fromStart);

    // A page ended: ok with the items applied, else the list as it was.
    std::function<void(LuvoRequest::Ending ended)> onPageReply;

private:
    std::shared_ptr<MeInfo> currentUser() const;
    LuvoContextSource context_;
    void applyPage(const QVariantList& items, const QString& pathPrefix, bool firstPage);
    void markListRead();

    int msgType_ = 0;
    int msgCount_ = 0;
    int curPage_ = 0;
    bool bHasMore_ = true;
    bool loading_ = false;
    QList<std::shared_ptr<FetchMessageInfo>> messageListArray_;
};
