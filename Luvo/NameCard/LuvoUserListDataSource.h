// The users of one list, without widgets: a user's fans or follows, counted in pages of the
// server's size, or the rooms the logged-in user manages, in one piece. One source serves a
// screen's tabs: restart() names the list shown from then on, and a reply for a list no longer
// shown is dropped rather than filling the other one.
//
//   LuvoUserListDataSource source;
//   source.restart(LuvoUserListDataSource::Kind::Fans, userId);
//   source.loadNextPage([&](auto outcome) { ... source.users() ... });
//
// Replies come back on the main thread while the source lives. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class LuvoUserListDataSource : public QObject {
    Q_OBJECT
public:
    enum class Kind { Fans, Follows, Managed };
    // Dropped: the reply was for a list restart() has since replaced; nothing changed.
    // TokenRefused: the server no longer takes the token (the invalid-login alert tells it).
    enum class Outcome { Success, Refused, NoReply, Dropped, TokenRefused };

    explicit LuvoUserListDataSource(QObject* parent = nullptr);

    // Empties the list and makes `kind` of `userId` the one shown, from its first page. A request
    // still in flight keeps isLoading() true until its reply is dropped.
    void restart(Kind kind, int userId);
    Kind kind() const { return kind_; }
    int userId() const { return userId_; }
    const QList<std::shared_ptr<UserInfo>>& users() const { return users_; }

    // The page the next request asks for (from 1) and the number of pages the server reported
    // (1 until its first reply).
    int nextPage() const { return nextPage_; }
    int pageTotal() const { return pageTotal_; }
    bool isLoading() const { return loading_; }
    // Whether a page is still to come: the managed rooms come in one piece.
    bool hasMorePages() const;
    bool isFirstPage() const { return nextPage_ == 1; }

    // Asks for the next page (the managed rooms: the whole list) and appends it. Does nothing
    // and returns false while a request is in flight. A failed page is asked for again by the
    // next call. `done` runs once.
    bool loadNextPage(std::function<void(Outcome)> done);

private:
    Kind kind_ = Kind::Follows;
    int userId_ = 0;
    int generation_ = 0;
    int nextPage_ = 1;
    int pageTotal_ = 1;
    bool loading_ = false;
    QList<std::shared_ptr<UserInfo>> users_;
};
