// The user-behaviour collector: what the user does, screen by screen, recorded and sent in
// batches to the analytics host.
//
//   LuvoDataCollector::sharedInstance()->viewDidAppear(this);                    // a page view
//   LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(42, this, {});  // an action
//
// Records are built and buffered on the main thread; every tenth buffered record starts a save
// on the serial queue "save2PlistFile", which merges the buffer into the record file
// (<caches>/LuvoDataCollector.plist) and, once the file holds 100 or more records and no room
// is open, uploads them all as one pipe-separated text. A gate asked at creation lets the
// server switch collection off for the rest of the run. Only screens whose class is listed in
// the page-id table "LuvoViewControllerList.plist" of the package are recorded.
#pragma once

#include "Luvo/CommonTools/PropertyList.h"

#include "platform/dispatch.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <mutex>

class LuvoDataCollector {
public:
    static constexpr int kActionPageView = 2100;
    static constexpr int kActionBackground = 71;
    static constexpr int kActionTerminate = 67;
    static constexpr int kSaveThreshold = 10;    // buffered records that start a save
    static constexpr int kUploadThreshold = 100; // stored records that start an upload
    static constexpr double kSessionGapSeconds = 300;
    // The record file never holds more than this; the oldest records go first.
    static constexpr int kMaxStoredRecords = 5000;
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024; // a larger file is not read

    // What the collector needs from the rest of the application.
    struct Environment {
        // Whether a room is open (the delegate's videoChatViewController); called on the queue.
        // Default: the check installed with setRoomOpenCheck.
        std::function<bool()> isRoomOpen;
        // The page-id table; default: the package's "LuvoViewControllerList.plist".
        QString pageTablePath;
        // Whole-file atomic write; default writeFileAtomically. Called on the queue.
        std::function<bool(const QString& path, const QByteArray& data)> writeFile;
    };

    // Created on first use with the default environment.
    static LuvoDataCollector* sharedInstance();
    // The application delegate tells the collectors whether a room is open; the check must be
    // callable from any thread. No room is open while none is installed.
    static void setRoomOpenCheck(std::function<bool()> check);
    // Sees every action a screen asks to record (page views included) with its remark, on the
    // main thread and before the page-id table decides whether it is kept; tests watch the
    // screens' actions with it. Empty: none.
    using ActionObserver = std::function<void(int actionId, const QObject* page, const QVariant& remark)>;
    static void setActionObserver(ActionObserver observer);

    // Starts the gate request and reads the page-id table.
    explicit LuvoDataCollector(Environment environment = {});
    ~LuvoDataCollector(); // waits for the queue's work
    LuvoDataCollector(const LuvoDataCollector&) = delete;
    LuvoDataCollector& operator=(const LuvoDataCollector&) = delete;

    // Main thread. YES when a record was made.
    bool viewDidAppear(const QObject* screen);
    bool getActionAndPageAndRemark(int actionId, const QObject* page, const QVariant& remark = {});
    void applicationDidEnterBackground();
    void applicationWillTerminate();

    bool isAllowUpload() const { return isAllowUpload_.load(); }
    qsizetype bufferedRecordCount() const;
    // Waits until the work queued so far on the collector's queue has run.
    void waitForQueue()
    {
        queue_.sync([] {});
    }

    static QString recordFilePath(); // <caches>/LuvoDataCollector.plist
    // The upload text: per record the values of userid, deviceId, sessionid, isactive, pageid,
    // actionid, remark and time each followed by "|" (only "|" when absent), then "|||" and
    // "<stamp>;".
    static QString uploadText(const QList<CollectorRecord>& records, qint64 stamp);

private:
    CollectorRecord getUserInfo();
    QString validSessionId(double now);
    void insertData(const CollectorRecord& record);
    void save2PlistFile();
    void saveWithRecord(const CollectorRecord& record);
    void checkAllowUpload();
    void initDicViewController();
    QList<CollectorRecord> readRecordFile() const;
    // The record file's records followed by the buffered ones; `taken`: how many were buffered.
    QList<CollectorRecord> storedAndBuffered(qsizetype& taken) const;
    // Drops the first `taken` buffered records once they are saved or uploaded.
    void dropSaved(qsizetype taken);
    bool writeRecordFile(QList<CollectorRecord> records);
    bool upload2Server(const QList<CollectorRecord>& records);
    bool record(int actionId, const QObject* page, const QVariant& remark);
    void appendOutsideRecord(int actionId);

    Environment environment_;
    std::atomic_bool isAllowUpload_{true};
    mutable std::mutex bufferMutex_;
    QList<CollectorRecord> arrayData_;  // the buffer, shared by the main thread and the queue
    QList<CollectorRecord> arrayPlist_; // the file's records, queue only
    QMap<QString, QString> dicViewController_;
    double intervalLastAction_ = 0; // seconds since 1970, main thread
    double sessionId_ = 0;
    SerialQueue queue_{QStringLiteral("save2PlistFile")};
};
