/*
 * Answers an application's start-up requests out of one State that copies of the service share.
 * install() fills in a default configuration when none was set and binds paths and function codes
 * to the handlers. The setters may run before or after it, because the handlers read the state
 * when a request comes in. Patch files take another way: setPatch() itself registers them, under
 * the version's path. Callbacks to other services are copied under the mutex and called after it
 * is released.
 */
#include "devserver/areas/shell_handlers.h"

#include "devserver/core/endpoints.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <mutex>

namespace luvo::devserver {

struct ShellService::State {
    mutable std::mutex mutex;
    QJsonObject config;
    // Set once by setConfiguration() and never cleared, so that a later install() does not put its
    // default over a configuration already given.
    bool configSet = false;
    QString reviewVersion = QStringLiteral("0.0.0");
    QJsonObject update{
        {"latestVersionCode", 0}, {"latestVersionName", ""}, {"latestVersionDesc", ""}, {"checkResult", 0}};
    // The next id to hand out; it stays untouched while guestIds supplies the ids.
    int guestId = 900001;
    std::function<int()> guestIds;
    int area = 0;
    int city = 0;
    // Counts the setPatch() calls over all copies of the handle; the patch validators are derived
    // from it.
    int patchVersions = 0;
    ConditionalFile splash;
    ConditionalFile patch;
    ConditionalFile signature;
    Handler logout;
};

ShellService::ShellService() : state_(std::make_shared<State>())
{
    QFile picture(DevServerOptions::defaultSeedDir() + QStringLiteral("/splash.png"));
    // Without a readable picture the splash file stays unset; construction goes on either way.
    if (picture.open(QIODevice::ReadOnly))
        state_->splash.set(picture.readAll(), "\"splash-1\"", "Sat, 12 Dec 2026 10:00:00 GMT", "image/png");
}

void ShellService::install(DevServer& server, qint64 nowMs) const
{
    const DevServer::Service service = server.service(QStringLiteral("ShellService"));
    {
        std::lock_guard lock(state_->mutex);
        // The times are milliseconds. The LL factor makes the 30 days a 64-bit product: 30 * 24 *
        // 3600 * 1000 is 2,592,000,000, more than a 32-bit int holds.
        if (!state_->configSet)
            state_->config = QJsonObject{
                {"jy_splash_start", double(nowMs - 24 * 3600 * 1000LL)},
                {"jy_splash_end", double(nowMs + 30 * 24 * 3600 * 1000LL)},
                {"jy_splash_url_4.0", server.httpUrl(QLatin1String(kSplashPicturePath)).toString()},
                {"jy_splash_url_3.5", server.httpUrl(QLatin1String(kSplashPicture35Path)).toString()},
            };
    }
    // Both splash sizes lead to one handler and one file, so splashPictureDownloads() counts them
    // together.
    static constexpr Endpoint<ShellService> kEndpoints[] = {
        {On::Path, kConfigPath, &ShellService::configuration},
        {On::Path, kSplashPicturePath, &ShellService::splashPicture},
        {On::Path, kSplashPicture35Path, &ShellService::splashPicture},
        {On::Func, kFuncReviewing, &ShellService::reviewing},
        {On::Func, kFuncVersion, &ShellService::version},
        {On::Func, kFuncGuestUID, &ShellService::guestId},
        {On::Func, kFuncGuestLogin, &ShellService::guestLogin},
        {On::Func, kFuncDeviceInfo, &ShellService::deviceInfo},
        {On::Func, kFuncLogout, &ShellService::logout},
    };
    registerEndpoints(service, *this, kEndpoints);
}

// Sends the bare JSON file, without the wrapping that Reply::success gives the function replies.
Reply ShellService::configuration(const Request&) const
{
    std::lock_guard lock(state_->mutex);
    return Reply::raw(QJsonDocument(state_->config).toJson(QJsonDocument::Compact), "application/json");
}

Reply ShellService::splashPicture(const Request& request) const
{
    return state_->splash.handler()(request);
}

Reply ShellService::reviewing(const Request&) const
{
    std::lock_guard lock(state_->mutex);
    return Reply::success({{"version", state_->reviewVersion}});
}

Reply ShellService::version(const Request&) const
{
    std::lock_guard lock(state_->mutex);
    return Reply::success(state_->update);
}

Reply ShellService::guestId(const Request&) const
{
    std::function<int()> guestIds;
    int area = 0;
    int city = 0;
    int guestId = 0;
    {
        std::lock_guard lock(state_->mutex);
        guestIds = state_->guestIds;
        area = state_->area;
        city = state_->city;
        // Read and incremented under one lock, so two requests at once get different ids: 900001,
        // then 900002.
        if (!guestIds)
            guestId = state_->guestId++;
    }
    // Asked outside this lock: the account server takes its own.
    if (guestIds)
        guestId = guestIds();
    return Reply::success({{"userId", guestId}, {"area", area}, {"city", city}});
}

// The guest's visit is only counted; the reply carries nothing the application reads.
Reply ShellService::guestLogin(const Request&) const
{
    return Reply::success();
}

Reply ShellService::deviceInfo(const Request&) const
{
    return Reply::success();
}

// The handler is copied out and called without the lock. The mutex is not recursive, so a handler
// that came back to this service, say through setLogout(), would otherwise block itself.
Reply ShellService::logout(const Request& request) const
{
    Handler logout;
    {
        std::lock_guard lock(state_->mutex);
        logout = state_->logout;
    }
    return logout ? logout(request) : Reply::success();
}

void ShellService::setLogout(Handler logout) const
{
    std::lock_guard lock(state_->mutex);
    state_->logout = std::move(logout);
}

void ShellService::setGuestIds(std::function<int()> next) const
{
    std::lock_guard lock(state_->mutex);
    state_->guestIds = std::move(next);
}

void ShellService::setConfiguration(const QJsonObject& config)
{
    std::lock_guard lock(state_->mutex);
    state_->config = config;
    state_->configSet = true;
}

void ShellService::setReviewVersion(const QString& version)
{
    std::lock_guard lock(state_->mutex);
    state_->reviewVersion = version;
}

// Replaces the whole reply object. The version name is the code in decimal digits, so code 42
// gives the name "42".
void ShellService::setUpdate(int latestVersionCode, const QString& desc, int checkResult)
{
    std::lock_guard lock(state_->mutex);
    state_->update = {{"latestVersionCode", latestVersionCode},
                      {"latestVersionName", QString::number(latestVersionCode)},
                      {"latestVersionDesc", desc},
                      {"checkResult", checkResult}};
}

// With a source set by setGuestIds() the id given here goes unused, while area and city still
// appear in the reply.
void ShellService::setGuest(int guestId, int area, int city)
{
    std::lock_guard lock(state_->mutex);
    state_->guestId = guestId;
    state_->area = area;
    state_->city = city;
}

void ShellService::setPatch(DevServer& server, const QString& version, const QByteArray& archive,
                            const QByteArray& signature) const
{
    const DevServer::Service service = server.service(QStringLiteral("ShellService"));
    int n;
    {
        std::lock_guard lock(state_->mutex);
        // Numbered under the lock, so that concurrent calls cannot end up with the same
        // validators.
        n = ++state_->patchVersions;
    }
    // Validators change with every archive, so the download cache takes the new one.
    const QByteArray etag = "\"patch-" + QByteArray::number(n) + '"';
    // A date made from the counter, not the clock: each archive is dated 60 seconds after the one
    // before (n = 1 gives 1,765,000,060), so two set within the same second still differ.
    const QByteArray date =
        QDateTime::fromSecsSinceEpoch(1'765'000'000 + n * 60, Qt::UTC).toString(Qt::RFC2822Date).toLatin1();
    state_->patch.set(archive, etag, date, "application/zip");
    const QString path = QLatin1String(kPatchPathPrefix) + version + QStringLiteral(".zip");
    service.handlePath(path, state_->patch.handler());
    // An empty signature still registers the .sig path, with a handler that answers 404. A given
    // signature shares the archive's etag and date, so the two change together.
    if (signature.isEmpty()) {
        service.handlePath(path + QStringLiteral(".sig"), [](const Request&) {
            return Reply::error(404, kTagCodeNotFound, QStringLiteral("no signature"));
        });
    } else {
        state_->signature.set(signature, etag, date);
        service.handlePath(path + QStringLiteral(".sig"), state_->signature.handler());
    }
}

int ShellService::splashPictureDownloads() const
{
    return state_->splash.bodiesSent();
}

// The signature is a file of its own, so its downloads are not counted here.
int ShellService::patchDownloads() const
{
    return state_->patch.bodiesSent();
}

} // namespace luvo::devserver
