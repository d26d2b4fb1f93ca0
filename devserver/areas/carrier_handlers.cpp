/*
 * Plays a phone carrier for the development server and, apart from that, serves a folder of web
 * pages. install() ties two requests to handlers: a signed number lookup, which counts what it
 * answers and refuses, and a plan check, which returns the stored fields. The setters change what
 * the next reply holds. Handlers, setters and counters work on one State under its mutex, while
 * the web pages carry their bytes in the handlers registered for them.
 */
#include "devserver/areas/carrier_handlers.h"

#include "devserver/core/endpoints.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <mutex>

namespace luvo::devserver {

struct CarrierService::State {
    std::mutex mutex;
    QString lookupKey;
    QJsonValue mob = QJsonValue::Null;
    QJsonObject plan{{"is3g", false}};
    int lookups = 0;
    int refused = 0;
};

CarrierService::CarrierService(const QString& lookupKey) : state_(std::make_shared<State>())
{
    state_->lookupKey = lookupKey;
}

void CarrierService::install(DevServer& server) const
{
    static constexpr Endpoint<CarrierService> kEndpoints[] = {
        {On::Path, kUnicomLookupPath, &CarrierService::numberLookup},
        {On::Func, kFuncUnicomCheck, &CarrierService::unicomPlan},
    };
    registerEndpoints(server.service(QStringLiteral("CarrierService")), *this, kEndpoints);
}

Reply CarrierService::numberLookup(const Request& request) const
{
    std::lock_guard lock(state_->mutex);
    const QString timestamp = request.queryValue(u"timestamp");
    const QByteArray expected =
        QCryptographicHash::hash(("luqz" + timestamp + state_->lookupKey).toUtf8(), QCryptographicHash::Md5).toHex();
    // The hex digest is lower case and the comparison exact, so the right digest in capitals is
    // refused. An empty time stamp is refused even when the digest over it matches.
    if (request.queryValue(u"cpid") != QLatin1String("luqz") || timestamp.isEmpty() ||
        request.queryValue(u"response").toLatin1() != expected) {
        ++state_->refused;
        return Reply::raw("{\"error\":\"bad signature\"}", "application/json", 403);
    }
    ++state_->lookups;
    return Reply::json(QJsonObject{{"mob", state_->mob}});
}

Reply CarrierService::unicomPlan(const Request&) const
{
    std::lock_guard lock(state_->mutex);
    return Reply::success(state_->plan);
}

void CarrierService::setNumber(const QJsonValue& mob)
{
    std::lock_guard lock(state_->mutex);
    state_->mob = mob;
}

void CarrierService::setPlan(const QJsonObject& fields)
{
    std::lock_guard lock(state_->mutex);
    // The fields replace the whole plan, so setting just "spState" also drops the default "is3g".
    state_->plan = fields;
}

int CarrierService::lookups() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lookups;
}

int CarrierService::refusedLookups() const
{
    std::lock_guard lock(state_->mutex);
    return state_->refused;
}

void installWebPages(DevServer& server, const QString& dir)
{
    const DevServer::Service service = server.service(QStringLiteral("installWebPages"));
    const QDir pages(dir.isEmpty() ? DevServerOptions::defaultSeedDir() + QStringLiteral("/web") : dir);
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    for (const QString& name : pages.entryList(QDir::Files)) {
        // Dot files are passed over here because the pattern itself allows a leading dot.
        if (!safeName.match(name).hasMatch() || name.startsWith(u'.'))
            continue;
        QFile file(pages.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Of a larger file, the first 1,048,576 bytes are served.
        const QByteArray body = file.read(1024 * 1024);
        const QByteArray type =
            name.endsWith(QLatin1String(".html")) ? "text/html; charset=utf-8" : "application/octet-stream";
        const Handler page = [body, type](const Request&) { return Reply::raw(body, type); };
        service.handlePath(QLatin1String(kWebPagesPrefix) + name, page);
        // The same handler answers the second address, so both give the same bytes and type.
        if (name == QLatin1String("help_novice.html"))
            service.handlePath(QLatin1String(kHelpNovicePath), page);
        else if (name == QLatin1String("help_service.html"))
            service.handlePath(QLatin1String(kHelpServicePath), page);
    }
}

} // namespace luvo::devserver
