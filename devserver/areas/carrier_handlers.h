// The carrier's stand-ins: its number lookup (a GET signed with the MD5 of "luqz", the time stamp
// and the shared lookup key, answered with the subscriber's number) and the server's plan check
// (FuncTag 20000005), plus the application's web pages the in-app browser shows ("/web/<name>",
// from the seed folder's web/).
//
//   CarrierService carrier;
//   carrier.install(devServer());
//   carrier.setNumber("18600000000");
//   carrier.setPlan({{"is3g", true}, {"spState", 0}, {"spType", 2}, {"spDeadline", deadlineMs}});
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/devserver.h"

#include <QJsonObject>
#include <QJsonValue>

#include <memory>

namespace luvo::devserver {

inline constexpr char kFuncUnicomCheck[] = "20000005";
inline constexpr char kUnicomLookupPath[] = "/video/netNumber.do";
inline constexpr char kUnicomDefaultLookupKey[] = "3b1fa0d4";
inline constexpr char kWebPagesPrefix[] = "/web/";
inline constexpr char kHelpNovicePath[] = "/m/help/novice_iphoneA.html";
inline constexpr char kHelpServicePath[] = "//m/help/service.php";

class CarrierService {
public:
    explicit CarrierService(const QString& lookupKey = QLatin1String(kUnicomDefaultLookupKey));
    void install(DevServer& server) const;

    // What the lookup answers as "mob" (a text, or JSON null); by default JSON null.
    void setNumber(const QJsonValue& mob);
    // The plan check's reply fields besides TagCode 0 (default {"is3g": false}).
    void setPlan(const QJsonObject& fields);

    int lookups() const;        // signed lookups answered
    int refusedLookups() const; // lookups with a wrong or missing signature

private:
    // The endpoints, in the order install() registers them.
    Reply numberLookup(const Request& request) const;
    Reply unicomPlan(const Request& request) const;

    struct State;
    std::shared_ptr<State> state_;
};

// Serves the files of `dir` (the seed folder's web/ by default) under /web/: only names of
// letters, digits, '-', '_' and '.', read once at install. The help centre's two pages are
// served at the addresses the application asks for as well (help_novice.html and
// help_service.html; the service page's path starts with two slashes).
void installWebPages(DevServer& server, const QString& dir = {});

} // namespace luvo::devserver
