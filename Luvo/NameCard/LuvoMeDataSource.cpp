#include "Luvo/NameCard/LuvoMeDataSource.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

LuvoMeDataSource::LuvoMeDataSource(QObject* parent) : QObject(parent)
{}

int LuvoMeDataSource::switchedMysType(int mysType)
{
    return mysType == kMysVisible ? kMysInvisible : kMysVisible;
}

void LuvoMeDataSource::switchInvisible(std::function<void(bool ok)> done)
{
    LuvoRequest::send(
        this, std::make_shared<HttpRequestSetYinshenParam>(), [done](const HttpResponseResult&) { done(true); },
        [done](const LuvoRequest::Failure&) { done(false); });
}
