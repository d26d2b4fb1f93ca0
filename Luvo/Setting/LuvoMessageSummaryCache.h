// The message centre's summary cache: one property-list file per user,
// <Caches>/MSG/<userId>/UserMessageList.plist, an array of row dictionaries (msgType, msgtime,
// message, count, context, id, roomgender, roomportrait_path_128, roomname, and whatever else the
// server sent). The centre merges each server reply into it and always shows what it reads back;
// the typed lists write their newest item into it; reading a room's stage messages, marking a row
// read and deleting stage rows change it in place.
//
//   LuvoMessageSummaryCache cache(me->userId);
//   cache.merge(reply.messageList);                 // written whole, atomically, 0600
//   for (const QVariantMap& row : cache.load())     // placeholders on a first start
//       ...
//
// A row is always found by its type (and for stage rows its room), never by a position: group
// events rebuild the centre's list at any moment. Only the types 1 to 6 are ever stored. A file
// that is missing, over kMaxFileBytes, malformed or empty counts as no cache.
//
// A full file takes a second or two to read, merge and write, so the application's screens do all
// of it on `fileQueue()`, in the order they asked, and take the results back on the main thread:
//
//   LuvoMessageSummaryCache::onFileQueue<QVariantList>(
//       this, userId, [](const LuvoMessageSummaryCache& cache) { return cache.load(); },
//       [this](const QVariantList& rows) { show(rows); });   // main thread, while `this` lives
//
// The rows last read or written are kept (one file's), so a file nobody else changed meanwhile is
// not parsed again for the next change. Any thread; the objects share nothing but the file and
// those rows.
#pragma once

#include "platform/dispatch.h"

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class FetchMessageInfo;

class LuvoMessageSummaryCache {
public:
    static constexpr int kStageType = 1;
    static constexpr int kFirstTypedList = 2;
    static constexpr int kLastTypedList = 6;
    // The centre asks for this many rows once; a longer reply is cut there.
    static constexpr int kMaxRows = 9999;
    // A full reply of kMaxRows long rows stays well below this.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

    explicit LuvoMessageSummaryCache(int userId);

    int userId() const { return userId_; }
    // The file of `userId`; creates its folders (owner only) when missing.
    static QString pathForUser(int userId);
    QString path() const { return pathForUser(userId_); }

    // The rows of the file; nullopt when there is no usable cache.
    std::optional<QVariantList> read() const;
    // Writes the rows whole; false (and the old file kept) when they cannot be stored.
    bool write(const QVariantList& rows) const;

    // The rows in file order; a missing cache is first written as the five placeholders.
    QVariantList load() const;
    // Merges a server reply into the file. Returns whether the file was written.
    bool merge(const QVariantList& serverRows) const;
    // The newest item of typed list `type` written into its row (its unread count gone). Returns
    // whether the row was found and the file written.
    bool writeBack(int type, const FetchMessageInfo& item) const;
    // The room's stage row removed (its messages were read in the room, or deleted). The file is
    // written even when no row matched.
    void removeStageRow(int roomId) const;
    // Every stage row removed; the sum of their unread counts.
    int removeAllStageRows() const;
    // The unread count of the row of `type` (for stage rows, of room `context`) set to 0.
    void markRead(int type, int context = 0) const;

    // --- Off the main thread ---------------------------------------------------------------------
    // The one queue the screens read and write every summary file on.
    static SerialQueue& fileQueue();
    // Runs `work` with the cache of `userId` on the file queue, then `done` with its result on the
    // main thread, unless `context` (null: none) is gone by then. From the main thread.
    template <typename Result>
    static void onFileQueue(QObject* context, int userId, std::function<Result(const LuvoMessageSummaryCache&)> work,
                            std::function<void(const Result&)> done)
    {
        QPointer<QObject> guard(context);
        const bool guarded = context != nullptr;
        fileQueue().async([guard, guarded, userId, work = std::move(work), done = std::move(done)] {
            Result result = work(LuvoMessageSummaryCache(userId));
            Dispatch::main([guard, guarded, done, result = std::move(result)] {
                if (!guarded || guard)
                    done(result);
            });
        });
    }

    // --- The rules, without the file (the bench and the tests use them) -----------------------
    // A placeholder row of typed list `type`.
    static QVariantMap placeholder(int type);
    static int typeOf(const QVariantMap& row);
    static int contextOf(const QVariantMap& row);
    static double timeOf(const QVariantMap& row);
    // By the numeric value of `msgtime`, newest first; rows of equal time keep their order.
    static void sortArrayByMsgTime(QVariantList& rows);
    // What a merge writes, or nullopt when it writes nothing.
    static std::optional<QVariantList> mergedRows(const std::optional<QVariantList>& cached,
                                                  const QVariantList& serverRows);

private:
    int userId_ = 0;
};
