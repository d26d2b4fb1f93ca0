// The gift resource cache: the one place that turns a gift resource URL (icon, small icon, animated
// picture, animation package) into a local file, from the shared download cache or by downloading
// into it. Players on the gift animation queue look up blocking; panels, chat lines and banners look
// up in the background.
//
// Once a week it also refreshes the resources already cached: at start-up `check` asks for the full
// gift list and queues a new download of every cached icon, small icon and animated picture; the
// queue runs when the user next enters a room (`update`), on Wi-Fi with a progress view, on a mobile
// network only after asking. The room waits for `updateDidFinished` before it connects.
#pragma once

#include "platform/uikit/protocol.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ProgressView;
class QWidget;

class GiftResourceManagerDelegate {
public:
    virtual ~GiftResourceManagerDelegate() = default;
    // The refresh completed or was put off. Main thread.
    virtual void updateDidFinished() = 0;
};

class GiftResourceManager {
public:
    static GiftResourceManager* getInstance();
    // Drops the single manager (application end); waiting refresh downloads are cancelled.
    static void releaseInstance();
    static bool hasInstance();

    GiftResourceManager();
    ~GiftResourceManager();

    // Starts the weekly refresh check; returns at once.
    void check();
    int checkCount() const { return checks_; }
    // Asks to run a pending refresh over `view`. True: `updateDidFinished` will follow; false:
    // nothing to do and no delegate call comes. Main thread.
    bool update(QWidget* view);
    // Halts a running refresh (the room's back button). Main thread.
    void pause();

    // The local file of `url`, downloading it on the calling thread when it is not cached. Null on
    // failure. Never on the main thread.
    QString getFilePathSync(const QString& url);
    // A cached file is handed to `onComplete` at once, on the calling thread, before this returns;
    // otherwise it is downloaded in the background and handed over on the main queue (null on
    // failure) while `owner` lives; nobody is told when it is gone. Main thread.
    void getFilePathAsyncOnComplete(const QString& url, QObject* owner,
                                    std::function<void(const QString& path)> onComplete);

    void setDelegate(GiftResourceManagerDelegate* delegate);
    GiftResourceManagerDelegate* delegate() const;

    // What the refresh stands at, for the room's tests and diagnostics. Main thread.
    bool bNeedUpdate() const { return bNeedUpdate_; }
    // Downloads queued by the last check (the progress bar's whole).
    int totalCount() const;
    // Queued and running refresh downloads.
    int queuedCount() const;
    // The bar's fraction with `count` downloads left of `total`: 0 while no whole is known yet
    // (a check still queueing), never a division by zero.
    static float progressForCount(int count, int total);
    // The progress view while the refresh shows one, else nullptr.
    ProgressView* updateView() const { return updateView_.get(); }

    // Seconds since 1970 of the last completed or declined refresh.
    static constexpr char kGiftLastUpdateTime[] = "giftLastUpdateTime";
    // A refresh is due this long after the last one.
    static constexpr double kRefreshIntervalSeconds = 7 * 24 * 3600;

private:
    struct Refresh; // the download queue and its count, shared with the workers
    void showUpdateView(QWidget* view);
    void hideUpdatedView();
    void queueDidFinished();
    void operationCountChanged(int count);
    void alertAnswered(int buttonIndex);

    WeakDelegate<GiftResourceManagerDelegate> delegate_;
    int checks_ = 0;
    bool bNeedUpdate_ = false;
    std::shared_ptr<Refresh> refresh_; // only while a refresh is due
    std::unique_ptr<ProgressView> updateView_;
    QObject requests_; // owns the manager's requests: they end with it
};
