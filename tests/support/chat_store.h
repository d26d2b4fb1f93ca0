// The group chat server's state in the SQLite database of Prosody's SQL storage, read and
// written whole, in the shape the tests describe it:
//
//   {"tokens": {"42": "token-42"}, "profiles": {...}, ...,
//    "groups": {"100": {"name": ..., "owner": 43, "members": [42, 43], "unread": {"42": 2},
//                       "history": [{"user": 43, "body": "...", "stamp": 1700000000000}]}}}
//
// as the rows the devserver's group modules keep (devserver/prosody/luvo_state.lib.lua): the
// top-level records in the map store luvo_service, each group's record in luvo_groups, its
// "members", "entered" and "unread" in luvo_members (one per group), its "history" in the archive
// store luvo_history; all of them under the group service's host.
#pragma once

#include <QJsonObject>

#include <string>

namespace luvotest {

class ChatStore {
public:
    ChatStore(std::string path, std::string host) : path_(std::move(path)), host_(std::move(host)) {}

    // Creates the storage's tables when missing, with the database in write-ahead mode (the mode
    // the group modules set: the server and a test may then read while the other writes). The
    // log and its index (the -wal and -shm files) stay when the store is closed, to be given to
    // the server before it opens them: no access of this process makes them again.
    bool create(std::string* error = nullptr) const;
    // Replaces the group service's state with `state`, in one transaction.
    bool write(const QJsonObject& state, std::string* error = nullptr) const;
    // The state as the stores hold it now ({} when the database cannot be read).
    QJsonObject read() const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string host_;
};

} // namespace luvotest
