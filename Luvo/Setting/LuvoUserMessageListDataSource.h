// The message centre's data without widgets: the summary rows (read back from the summary cache
// after every server reply), the group rows the group chat service delivers, and the combined list
// the table shows, newest first. It owns the centre's requests: the summary (10006101) and the
// deletion of stage rows (10006103).
//
//   source_ = new LuvoUserMessageListDataSource([this] { return context(); }, this);
//   source_->onListReply = [this](LuvoRequest::Ending ended) { ...; tableView_->reloadData(); };
//   source_->requestMessageListArray();
//
// Rows are found by their type and room or group (`indexOfEntry`), never by a remembered
// position: group events rebuild the combined list at any moment. Main thread only; the summary
// file is read, merged and written on the cache's file queue, in the order asked, and the rows it
// then holds come back here (a change made here shows at once and goes to the file after).

#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/Setting/LuvoMessageSummaryCache.h"

#include "Luvo/Common/LuvoScreenContext.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

using LuvoGroupRowPtr = std::shared_ptr<LuvoXMPPGroupMostRecentMessageObject>;

// One row of the combined list.
struct LuvoMessageEntry {
    int msgType = 0; // 1 to 6 summary rows, 7 applications, 8 a group
    double msgtime = 0;
    std::shared_ptr<UserMessageInfo> summary; // types 1 to 6
    LuvoGroupRowPtr group;                    // types 7 and 8
    // What tells the row from the others of its type: the room of a stage row, the group of a
    // group row, 0 for the typed lists and the applications.
    int key() const;
    int unreadCount() const;
};

class LuvoUserMessageListDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kApplicationType = 7;
    static constexpr int kGroupType = 8;

    // `context`: the screen's (LuvoScreenContext.h), read for the user's record.
    LuvoUserMessageListDataSource(LuvoContextSource context, QObject* parent = nullptr);

    const QList<std::shared_ptr<UserMessageInfo>>& messageListArray() const { return messageListArray_; }
    const QList<LuvoGroupRowPtr>& groupChatArray() const { return groupChatArray_; }
    const QList<LuvoMessageEntry>& allMessageArray() const { return allMessageArray_; }
    // The current user's summary cache.
    LuvoMessageSummaryCache cache() const;

    // Reads the summary rows from the file (placeholders on a first start); `prefix` (null: none)
    // is set on each row. They show once read (onRowsChanged).
    void getMessageListArray(const QString& prefix = QString());
    // Asks the server for the summary rows, merges them into the file and reads it back. While a
    // request is in flight (until its rows are merged) a second call does nothing and answers false.
    bool requestMessageListArray();
    // Merges a server reply's rows into the file; they show once written (onListReply(true)).
    void mergeReply(const QVariantList& serverRows, const QString& prefix);
    bool isLoading() const { return loading_; }
    // The group rows as the group chat service delivered them.
    void setGroupChatArray(const QList<LuvoGroupRowPtr>& rows);
    // Rebuilds the combined list from both sources.
    void gettingAllListArray();
    // Position of the row of `type` and `key` in the combined list; -1 when there is none.
    int indexOfEntry(int type, int key) const;

    // A room showed its stored stage messages: its stage row goes, here and in the file.
    void roomRead(int roomId);
    // A typed list showed its first page: the row's unread count goes, here and in the file.
    void markSummaryRead(int type);
    // A typed list wrote its newest item into the file: the rows read back.
    void reloadFromFile();
    // Deletes the stage row of `roomId` (deleteType 2) or every stage row (deleteType 1) on the
    // server, then here and in the file; the unread messages they held leave the user's total.
    // False while a deletion is in flight.
    bool requestDeleteMessage(int deleteType, int roomId = 0);

    // --- What the screen hears -----------------------------------------------------------------
    // The summary request ended: ok with the rows merged and reloaded, else nothing changed.
    std::function<void(LuvoRequest::Ending ended)> onListReply;
    // A deletion ended (a refused token is a failed deletion like any other).
    std::function<void(bool ok, int deleteType)> onDeleteReply;
    // The rows changed without a request (a room read, a file reload).
    std::function<void()> onRowsChanged;

private:
    std::shared_ptr<MeInfo> currentUser() const;
    int currentUserId() const;
    LuvoContextSource context_;
    // Runs `work` on the file queue; the rows the file holds after it (`work`'s result) show, with
    // prefix_ on each, unless later work was asked for meanwhile (its rows come after); then `done`.
    void fileWork(std::function<QVariantList(const LuvoMessageSummaryCache&)> work,
                  std::function<void()> done = nullptr);

    QString prefix_;
    quint64 fileWorkAsked_ = 0;
    QList<std::shared_ptr<UserMessageInfo>> messageListArray_;
    QList<LuvoGroupRowPtr> groupChatArray_;
    QList<LuvoMessageEntry> allMessageArray_;
    bool loading_ = false;
    bool deleting_ = false;
};
