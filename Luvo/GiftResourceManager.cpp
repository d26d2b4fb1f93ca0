#include "Luvo/GiftResourceManager.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"
#include "platform/dispatch.h"

#include <QFileInfo>

namespace {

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

GiftResourceManager::GiftResourceManager() = default;
GiftResourceManager::~GiftResourceManager() = default;

void GiftResourceManager::check()
{
    ++checks_;
}

bool GiftResourceManager::update(QWidget* view)
{
    Q_UNUSED(view);
    return false; // no refresh is ever due yet
}

void GiftResourceManager::pause()
{}

QString GiftResourceManager::getFilePathSync(const QString& url)
{
    const QString path = cachedPath(url);
    return path.isNull() ? HttpSyncRequest::downloadToCacheWithUrl(url) : path;
}

void GiftResourceManager::getFilePathAsyncOnComplete(const QString& url,
                                                     std::function<void(const QString& path)> onComplete)
{
    const QString path = cachedPath(url);
    if (!path.isNull()) {
        onComplete(path);
        return;
    }
    Dispatch::global([url, onComplete = std::move(onComplete)] {
        const QString downloaded = HttpSyncRequest::downloadToCacheWithUrl(url);
        Dispatch::main([onComplete, downloaded] { onComplete(downloaded); });
    });
}

void GiftResourceManager::setDelegate(GiftResourceManagerDelegate* delegate)
{
    delegate_ = delegate;
}

GiftResourceManagerDelegate* GiftResourceManager::delegate() const
{
    return delegate_.get();
}
