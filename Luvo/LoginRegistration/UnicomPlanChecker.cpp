#include "Luvo/LoginRegistration/UnicomPlanChecker.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "platform/carrier_info.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "platform/secret_store.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

constexpr char kCpid[] = "luqz";

QString unicomBase()
{
    QString base = Settings::string(QStringLiteral("unicom_url"));
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

} // namespace

UnicomPlanChecker::UnicomPlanChecker(QObject* parent) : QObject(parent)
{}

int UnicomPlanChecker::checkServiceProvider()
{
    const QString code = CarrierInfo::mobileNetworkCode();
    if (code == QLatin1String("00") || code == QLatin1String("02"))
        return 1;
    if (code == QLatin1String("01"))
        return 2;
    if (code == QLatin1String("03"))
        return 3;
    return 0;
}

QString UnicomPlanChecker::numberLookupUrl(qint64 timestampSeconds)
{
    const QString timestamp = QString::number(timestampSeconds);
    const QString signature = LuvoTools::md5HexDigest(QLatin1String(kCpid) + timestamp +
                                                      Settings::string(QStringLiteral("unicom_lookup_key")));
    return QStringLiteral("%1/netNumber.do?cpid=%2&timestamp=%3&response=%4&apptype=app")
        .arg(unicomBase(), QLatin1String(kCpid), timestamp, signature);
}

void UnicomPlanChecker::prepareForUnicom3G()
{
    unicomInfo_ = std::make_shared<UnicomOrderInfo>();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    unicomInfo_->setState(int(defaults.integerForKey(QStringLiteral("UnicomState"))));
    unicomInfo_->setUsermob(SecretStore::shared().stringForKey(QStringLiteral("UnicomMob")));
    if (checkServiceProvider() != kProviderUnicom) {
        unicomInfo_->isUnicom = false;
        return;
    }
    unicomInfo_->isUnicom = true;
    bShowUnicomView_ = unicomInfo_->is3G;
    QPointer<UnicomPlanChecker> self(this);
    updateUnicomInfo(unicomInfo_->usermob(), [self] {
        if (self)
            self->bShowUnicomView_ = self->unicomInfo_->is3G;
    });
    updateUnicomMob();
}

void UnicomPlanChecker::recheckOnActivation()
{
    if (!unicomInfo_)
        return;
    if (checkServiceProvider() != kProviderUnicom) {
        unicomInfo_->isUnicom = false;
        return;
    }
    unicomInfo_->isUnicom = true;
    const QString number = unicomInfo_->usermob();
    if (number.isEmpty())
        updateUnicomMob();
    else
        updateUnicomInfo(number, {});
}

bool UnicomPlanChecker::mayAsk() const
{
    return unicomInfo_ && unicomInfo_->isUnicom && LuvoTools::checkNetworkState() == 2;
}

void UnicomPlanChecker::updateUnicomMob()
{
    if (!mayAsk())
        return;
    const QString url = numberLookupUrl(Clock::now() / 1000);
    QPointer<UnicomPlanChecker> self(this);
    Dispatch::global([self, url] {
        const QString reply = HttpSyncRequest::requestURLWithParameter(url, std::nullopt);
        const QJsonValue mob = QJsonDocument::fromJson(reply.toUtf8()).object().value(QStringLiteral("mob"));
        const QString number = mob.isString()   ? mob.toString()
                               : mob.isDouble() ? QString::number(qint64(mob.toDouble()))
                                                : QString();
        Dispatch::main([self, number] {
            if (!self || !self->unicomInfo_)
                return;
            if (number.isEmpty() || number == QLatin1String("null")) {
                self->unicomInfo_->setState(UnicomOrderInfo::kStateNoNumber);
                return;
            }
            self->unicomInfo_->setUsermob(number);
            self->updateUnicomInfo(number, {});
        });
    });
}

void UnicomPlanChecker::updateUnicomInfo(const QString& usermob, std::function<void()> complete)
{
    if (!mayAsk())
        return;
    auto param = std::make_shared<HttpCheckUnicom3GOrdered>();
    param->usermob = usermob;
    param->openLimit = 1;
    auto finished = [this, usermob, complete = std::move(complete)](const QVariantMap* reply) {
        applyCheck(usermob, reply);
        if (complete)
            complete();
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kUnicomStateChangedNotification));
    };
    LuvoRequest::sendForUnicom(
        this, param, [finished](const HttpResponseResult&, const QVariantMap& reply) { finished(&reply); },
        [finished](const LuvoRequest::Failure&) { finished(nullptr); });
}

void UnicomPlanChecker::applyCheck(const QString& usermob, const QVariantMap* reply)
{
    UnicomOrderInfo& info = *unicomInfo_;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const int stored = int(defaults.integerForKey(QStringLiteral("UnicomState")));
    if (!reply) {
        info.setState(stored);
        return;
    }
    const QVariantMap& json = *reply;
    info.is3G = json.value(QStringLiteral("is3g")).toBool();
    defaults.setBoolForKey(info.is3G, QStringLiteral("is3G"));
    defaults.synchronize();
    if (usermob.isEmpty()) {
        info.setState(stored);
        return;
    }
    if (!json.contains(QStringLiteral("spState"))) {
        info.setState(0);
        return;
    }
    int state = jsonInt(json.value(QStringLiteral("spState"))) + 1;
    if (json.contains(QStringLiteral("spType")) && jsonInt(json.value(QStringLiteral("spType"))) == 0)
        state = 3;
    if (state == 2 || state == 3) {
        info.Deadline = json.value(QStringLiteral("spDeadline")).toDouble();
        if (info.Deadline <= double(Clock::now()))
            state = 0;
    }
    info.setState(state);
}
