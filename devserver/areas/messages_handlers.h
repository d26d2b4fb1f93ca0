// The message centre's server over seed/messages.json: per user, the summary rows (stage rows of
// rooms where messages wait, one row per typed list, and whatever else the seed holds) and the
// typed lists' items, newest first. The seed's times move together on loading, so that its newest
// message came two minutes before: nothing is stamped after the present.
//   10006101  0 with pathPrefix and messageList: the user's summary rows, each typed row (2 to 6)
//             carrying its list's unread count; 30001005
//   10006104  0 with pathPrefix and messageList: a page (curPage from 1, perPageCount) of list
//             msgType; page 1 marks that list read; 30001005
//   10006103  0: deleteType 1 removes every stage row, 2 the stage row of room `context`;
//             1060301 nothing of that kind to delete; 30001005
//   10006102  0 with msgTotalCount: the unread counts of the user's summary rows together; 30001005
// In the room of a stage row with unread messages, the login is followed by 10010265; the room's
// private backlog request (10010263) answers the row's message as a private chat line once (the
// row then has nothing unread), its history's first page always.
//
//   MessageService messages(accounts);
//   messages.load(seedDir, &error);
//   messages.setSummary(200001, rows);   // tests: a user's summary rows as the server keeps them
//   messages.install(devServer());
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace luvo::devserver {

inline constexpr char kFuncUserMessageList[] = "10006101";
inline constexpr char kFuncFetchMessage[] = "10006104";
inline constexpr char kFuncDeleteMessage[] = "10006103";
inline constexpr char kFuncMsgCount[] = "10006102";
inline constexpr int kTagCodeNothingToDelete = 1060301;

class MessageService {
public:
    explicit MessageService(AccountService accounts);

    // `nowMs`: the moment the seed's newest message is placed two minutes before (0: the present).
    bool load(const QString& seedDir, QString* error, qint64 nowMs = 0);
    void install(DevServer& server) const;

    // A user's summary rows, and the items of one of their typed lists (newest first). The rows
    // and items are answered as given; "{base}" in a text becomes the server's address.
    void setSummary(int userId, const QJsonArray& rows) const;
    void setList(int userId, int msgType, const QJsonArray& items) const;
    QJsonArray summary(int userId) const;
    // The unread count the server keeps for a list (the row's count in the summary).
    int unread(int userId, int msgType) const;

    // The message centre's rows and lists as read and deleted, kept across runs.
    KeptArea kept() const;

private:
    // The endpoints, in the order install() registers them.
    Reply messageList(const Request& request) const;
    Reply fetchMessages(const Request& request) const;
    Reply deleteMessages(const Request& request) const;
    Reply unreadCount(const Request& request) const;

    struct State;
    AccountService accounts_;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
