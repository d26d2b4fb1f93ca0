#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/SignedText.h"

#include "platform/user_defaults.h"

#include <QUrl>

namespace {

// True once the server has answered that the running version is the one under review: the
// review state is settled ("HaveCheckReviewState") and set ("ReviewState"). Only the server's
// answer ever sets "ReviewState".
bool reviewModeSettledByServer()
{
    auto& defaults = UserDefaults::standardUserDefaults();
    return defaults.boolForKey(QStringLiteral("HaveCheckReviewState")) &&
           defaults.boolForKey(QStringLiteral("ReviewState"));
}

} // namespace

HttpRequestIAPOKParam::HttpRequestIAPOKParam() : skipVerify_(reviewModeSettledByServer() ? 1 : 0)
{
    FuncTag = QStringLiteral("10005032");
}

EncodedRequestText HttpGetUnicomFreeFlowAccessUrl::getParam()
{
    QString flowurl = QStringLiteral("[");
    for (qsizetype i = 0; i < flowUrl.size(); ++i)
        flowurl += (i ? QStringLiteral(",\"") : QStringLiteral("\"")) + flowUrl[i] + u'"';
    flowurl += u']';
    const QString signedUsermob = usermob.isNull() ? QString() : QUrl::fromPercentEncoding(usermob.toUtf8());
    return SignedText()
        .text("flowurl", flowurl)
        .number("FuncTag", FuncTag.toLongLong())
        .number("openLimit", openLimit)
        .number("platform", platform)
        .number("roomId", roomId)
        .text("usermob", usermob, signedUsermob)
        .build(QStringLiteral("parameter="));
}
