#include "Luvo/RoomGifts/GiftResourceManager.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/ProgressView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/operation_queue.h"
#include "platform/reachability.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view_controller.h"
#include "platform/user_defaults.h"
#include "platform/window.h"

#include <QFileInfo>

#include <atomic>

// The refresh's downloads. The check's worker and the queue's observer reach it through a weak
// pointer, so a manager dropped at application end leaves them nothing to touch; `owner` is set and
// cleared on the main thread and only read there.
struct GiftResourceManager::Refresh {
    static constexpr int kMaxConcurrentDownloads = 4;
    OperationQueue updateQueue{QStringLiteral("giftUpdateQueue"), kMaxConcurrentDownloads};
    std::atomic<int> totalCount{0};
    GiftResourceManager* owner = nullptr;
};

namespace {

// The gift list names each resource under these keys, as complete addresses. Animation packages
// are not refreshed.
const char* const kRefreshedKeys[] = {"giftIconIphoneResURL", "giftSmallIconIphoneResURL", "giftGifIphoneResURL"};

double nowSeconds()
{
    return double(Clock::now()) / 1000.0;
}

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

std::unique_ptr<GiftResourceManager>& sharedSlot()
{
    static std::unique_ptr<GiftResourceManager> instance;
    return instance;
}

// The cached copy of `url` when one is stored, else null.
QString cachedPath(const QString& url)
{
    const QString path = DownloadCache::shared().pathForUrl(url);
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace

GiftResourceManager* GiftResourceManager::getInstance()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<GiftResourceManager>();
    return slot.get();
}

void GiftResourceManager::releaseInstance()
{
    sharedSlot().reset();
}

bool GiftResourceManager::hasInstance()
{
    return sharedSlot() != nullptr;
}

GiftResourceManager::GiftResourceManager()
{
    const QString key = QString::fromLatin1(kGiftLastUpdateTime);
    const double last = defaults().doubleForKey(key);
    if (last == 0) {
        // The first start: the first refresh can come a week later.
        defaults().setDoubleForKey(nowSeconds(), key);
        defaults().synchronize();
        return;
    }
    if (last < nowSeconds() - kRefreshIntervalSeconds) {
        bNeedUpdate_ = true;
        refresh_ = std::make_shared<Refresh>();
        refresh_->owner = this;
        refresh_->updateQueue.setSuspended(true);
    }
}

GiftResourceManager::~GiftResourceManager()
{
    hideUpdatedView();
    if (refresh_) {
        refresh_->owner = nullptr;
        refresh_->updateQueue.setOperationCountObserver({});
        refresh_->updateQueue.cancelAllOperations();
    }
}

int GiftResourceManager::totalCount() const
{
    return refresh_ ? refresh_->totalCount.load() : 0;
}

int GiftResourceManager::queuedCount() const
{
    return refresh_ ? refresh_->updateQueue.operationCount() : 0;
}

void GiftResourceManager::check()
{
    ++checks_;
    if (!bNeedUpdate_ || !refresh_ || refresh_->updateQueue.operationCount() > 0)
        return;
    std::weak_ptr<Refresh> weak = refresh_;
    LuvoRequest::send(&requests_, std::make_shared<HttpRequestGiftList>(),
                      [weak](const HttpResponseResult&, const QVariantMap& reply) {
                          const std::shared_ptr<Refresh> refresh = weak.lock();
                          if (!refresh)
                              return;
                          for (const QVariant& entry : reply.value(QStringLiteral("giftList")).toList()) {
                              const QVariantMap gift = entry.toMap();
                              for (const char* key : kRefreshedKeys) {
                                  const QString url = gift.value(QString::fromLatin1(key)).toString();
                                  // Files not cached yet are fetched on first use, not here.
                                  if (url.isEmpty() || cachedPath(url).isNull())
                                      continue;
                                  refresh->updateQueue.addOperationWithBlock(
                                      [url] { DownloadCache::shared().download(url); });
                              }
                          }
                          refresh->totalCount = refresh->updateQueue.operationCount();
                      }); // a failure is tried again at the next start
}

bool GiftResourceManager::update(QWidget* view)
{
    if (!bNeedUpdate_ || !refresh_ || refresh_->updateQueue.operationCount() == 0 ||
        !refresh_->updateQueue.isSuspended() || !LuvoTools::isNetworkConnection())
        return false;
    if (Reachability::isLocalWiFiReachable()) {
        showUpdateView(view);
        refresh_->updateQueue.setSuspended(false);
        return true;
    }
    auto* alert = new AlertView(localizedString(QStringLiteral("need update gift resource")), {}, nullptr,
                                localizedString(QStringLiteral("A Later Date")),
                                {localizedString(QStringLiteral("Immediately Update"))});
    std::weak_ptr<Refresh> weak = refresh_;
    alert->setClickedHandler([weak](int buttonIndex) {
        if (const auto refresh = weak.lock(); refresh && refresh->owner)
            refresh->owner->alertAnswered(buttonIndex);
    });
    alert->show();
    return true;
}

void GiftResourceManager::alertAnswered(int buttonIndex)
{
    if (buttonIndex != 1) {
        // Put off: the queue stays suspended for the rest of this run, a week passes before the next.
        queueDidFinished();
        return;
    }
    QWidget* view = nullptr;
    if (LuvoEntryPoints* app = LuvoEntryPoints::shared()) {
        NavigationController* nav = app->navController();
        if (nav && nav->topViewController())
            view = nav->topViewController()->view();
        else
            view = app->windowView();
    }
    showUpdateView(view ? view : keyWindow());
    refresh_->updateQueue.setSuspended(false);
}

void GiftResourceManager::pause()
{
    if (!refresh_ || refresh_->updateQueue.operationCount() == 0 || refresh_->updateQueue.isSuspended())
        return;
    refresh_->updateQueue.setSuspended(true);
    hideUpdatedView();
    delegate_ = nullptr;
}

void GiftResourceManager::showUpdateView(QWidget* view)
{
    hideUpdatedView(); // a view left from before, and its observation
    std::weak_ptr<Refresh> weak = refresh_;
    refresh_->updateQueue.setOperationCountObserver([weak](int count) {
        // A worker's thread: the progress moves on the main queue.
        Dispatch::main([weak, count] {
            if (const auto refresh = weak.lock(); refresh && refresh->owner)
                refresh->owner->operationCountChanged(count);
        });
    });
    if (view) {
        updateView_ = std::make_unique<ProgressView>(view);
        updateView_->show(localizedString(QStringLiteral("updating gift resource...")));
    }
}

void GiftResourceManager::operationCountChanged(int count)
{
    if (!bNeedUpdate_)
        return;
    if (updateView_) {
        if (ProgressBar* bar = updateView_->getProgressView())
            bar->setProgress(progressForCount(count, totalCount()));
    }
    if (count == 0)
        queueDidFinished();
}

float GiftResourceManager::progressForCount(int count, int total)
{
    if (total <= 0)
        return 0; // a check still queueing has no whole yet: the bar stays empty
    return qBound(0.0f, float(1.0 - double(count) / double(total)), 1.0f);
}

void GiftResourceManager::hideUpdatedView()
{
    if (refresh_)
        refresh_->updateQueue.setOperationCountObserver({});
    if (!updateView_)
        return;
    updateView_->hide();
    updateView_.reset();
}

void GiftResourceManager::queueDidFinished()
{
    bNeedUpdate_ = false;
    defaults().setDoubleForKey(nowSeconds(), QString::fromLatin1(kGiftLastUpdateTime));
    defaults().synchronize();
    hideUpdatedView();
    GiftResourceManagerDelegate* delegate = delegate_.get();
    delegate_ = nullptr;
    if (delegate)
        delegate->updateDidFinished();
}

QString GiftResourceManager::getFilePathSync(const QString& url)
{
    const QString path = cachedPath(url);
    return path.isNull() ? DownloadCache::shared().download(url) : path;
}

void GiftResourceManager::getFilePathAsyncOnComplete(const QString& url, QObject* owner,
                                                     std::function<void(const QString& path)> onComplete)
{
    const QString path = cachedPath(url);
    if (!path.isNull()) {
        onComplete(path);
        return;
    }
    LuvoRequest::downloadToCache(owner, url, std::move(onComplete));
}

void GiftResourceManager::setDelegate(GiftResourceManagerDelegate* delegate)
{
    delegate_ = delegate;
}

GiftResourceManagerDelegate* GiftResourceManager::delegate() const
{
    return delegate_.get();
}
