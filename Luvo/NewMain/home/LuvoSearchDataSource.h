// What the search screen keeps and asks, without widgets: the recent search texts (newest first,
// at most 10, no two equal, in user defaults), the server's hot words (cached in user defaults and
// replaced by each good reply), and the search itself. Only the latest search's reply counts: an
// older query's late reply is dropped, and a search that ends without a reply ends with no results.
//
// Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class LuvoSearchDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHistory = 10;
    static inline const QString kHistoryKey = QStringLiteral("LuvoSearchHistoryRecord");
    static inline const QString kHotWordKey = QStringLiteral("LuvoSearchHotWordRecord");

    // Reads the history and the cached hot words.
    explicit LuvoSearchDataSource(QObject* parent = nullptr);

    const QStringList& history() const { return history_; }
    const QStringList& hotWords() const { return hotWords_; }
    // The last search's users; empty until it answered.
    const QList<std::shared_ptr<UserInfo>>& results() const { return results_; }

    // Puts `text` first; a copy further down goes, and so does an eleventh text. Answers the rows
    // removed (after the insertion at 0), for the table's animation.
    QList<int> addSearchHistoryRecord(const QString& text);
    void removeSearchHistoryRecord(int index);
    void removeAllSearchHistoryRecord();

    // Asks for the hot words; `changed` runs after a good reply replaced them.
    void fetchHotWordFromServer(std::function<void()> changed);
    // Sends a search; `done` runs once with the results of this search, unless a later search was
    // sent meanwhile.
    void searchOnServer(const QString& text, std::function<void()> done);
    // Drops the running search's reply.
    void cancelSearch() { ++serial_; }

private:
    void saveSearchHistoryRecord() const;

    QStringList history_;
    QStringList hotWords_;
    QList<std::shared_ptr<UserInfo>> results_;
    int serial_ = 0;
};
