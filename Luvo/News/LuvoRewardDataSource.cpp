#include "Luvo/News/LuvoRewardDataSource.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include <QVariantMap>

namespace {

constexpr int kTagCodeNotEnoughMoney = 6130007;

} // namespace

LuvoRewardDataSource::LuvoRewardDataSource(QObject* parent) : QObject(parent)
{}

QList<LuvoRewardDataSource::Size> LuvoRewardDataSource::builtInSizes()
{
    return {{1, QStringLiteral("捧个芝麻")},
            {10, QStringLiteral("捧个西瓜")},
            {99, QStringLiteral("捧个切糕")},
            {888, QStringLiteral("捧个茶叶蛋")}};
}

void LuvoRewardDataSource::loadSizes(std::function<void(const Sizes&)> done)
{
    LuvoRequest::send(
        this, std::make_shared<HttpRequestRewardPromptsParam>(),
        [done](const HttpResponseRewardPromptsResult& reply) {
            Sizes sizes;
            for (const QVariant& item : reply.rewardList) {
                const QVariantMap size = item.toMap();
                sizes.sizes.append({jsonInt(size.value(QStringLiteral("rewardCount"))),
                                    size.value(QStringLiteral("rewardDes")).toString()});
            }
            // An empty list would leave the wheel without a size: the built-in ones serve.
            if (sizes.sizes.isEmpty())
                sizes.sizes = builtInSizes();
            else
                sizes.cost = reply.rewardCost;
            done(sizes);
        },
        [done](const LuvoRequest::Failure&) {
            done(Sizes{builtInSizes(), kBuiltInCost});
        });
}

void LuvoRewardDataSource::pay(int newsId, int count, std::function<void(const Payment&)> done)
{
    auto param = std::make_shared<HttpRewardsParam>();
    param->newsId = newsId;
    param->rewardCount = count;
    LuvoRequest::send(
        this, param,
        [done](const HttpResponseRewardsResult& reply) {
            done(Payment{Outcome::Paid, reply.showMoney, reply.rewardCount, reply.commentCount});
        },
        [done](const LuvoRequest::Failure& failure) {
            done(Payment{failure.tagCode == kTagCodeNotEnoughMoney ? Outcome::NotEnoughMoney : Outcome::Refused});
        });
}
