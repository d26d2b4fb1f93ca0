#include "Luvo/NameCard/LuvoNameCardDataSource.h"

#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/epoch_time.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDayMs = 86'400'000.0;

QString textOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

LuvoNameCardDataSource::LuvoNameCardDataSource(LuvoContextSource context, int userId, QObject* parent)
    : QObject(parent), context_(std::move(context)), userId_(userId)
{}

int LuvoNameCardDataSource::myUserId() const
{
    const std::shared_ptr<MeInfo> info = me();
    return info ? info->userId : 0;
}

LuvoNameCardDataSource::Outcome LuvoNameCardDataSource::outcomeOf(const LuvoRequest::Failure& failure)
{
    if (LuvoRequest::isTokenRefused(failure))
        return Outcome::TokenInvalid;
    return failure.isNoReply() ? Outcome::NoReply : Outcome::Refused;
}

// ---- The record ----------------------------------------------------------------------------------

void LuvoNameCardDataSource::loadUserInfo(std::function<void(Outcome)> done)
{
    auto param = std::make_shared<HttpRequestUserInfoParam>();
    param->userId = shownUserId();
    // The request layer adds the token only for the logged-in user's own id.
    LuvoRequest::send(
        this, param,
        [this, done](const HttpResponseResult&, const QVariantMap& reply) {
            const std::shared_ptr<MeInfo> mine = me();
            const bool own = shownUserId() == myUserId() && mine;
            applyUserInfo(reply, own ? mine->token : QString());
            if (own) {
                // The server's counts are the user's: the own card copies the logged-in record on
                // every appearance, and the lists compare with it.
                mine->followCount = userInfo_->followCount;
                mine->fansCount = userInfo_->fansCount;
            }
            done(Outcome::Success);
        },
        [done](const LuvoRequest::Failure& failure) { done(outcomeOf(failure)); });
}

void LuvoNameCardDataSource::applyUserInfo(const QVariantMap& reply, const QString& token)
{
    setJSONObjectValue(reply, *userInfo_);
    userInfo_->token = token;

    photos_ =
        recordsOf<PhotoInfo>(reply.value(QStringLiteral("getPhotoListResult")).toMap().value("photoList").toList());

    const QVariant latest = reply.value(QStringLiteral("latestNews"));
    if (latest.typeId() == QMetaType::QVariantMap) {
        auto news = std::make_shared<UserNewsInfo>();
        const QVariantMap entry = latest.toMap();
        setJSONObjectValue(entry, *news);
        const QVariant media = entry.value(QStringLiteral("mediaSource"));
        if (media.typeId() == QMetaType::QVariantMap) {
            const QVariantMap source = media.toMap();
            const QString pathPrefix = textOf(reply.value(QStringLiteral("pathPrefix")));
            news->mediaType = jsonInt(source.value(QStringLiteral("mediaType")));
            news->mediaDur = jsonInt(source.value(QStringLiteral("mediaDur")));
            const QVariant mediaUrl = source.value(QStringLiteral("mediaUrl"));
            if (mediaUrl.typeId() == QMetaType::QString)
                news->mediaUrl = joinPath(textOf(reply.value(QStringLiteral("mediaPathPrefix"))), mediaUrl.toString());
            news->thumbUrl = joinPath(pathPrefix, textOf(source.value(QStringLiteral("imageUrl_128"))));
            const QVariant imageUrl = source.value(QStringLiteral("imageUrl"));
            news->picUrl = joinPath(pathPrefix, imageUrl.typeId() == QMetaType::QString
                                                    ? imageUrl.toString()
                                                    : textOf(source.value(QStringLiteral("imageUrl_1280"))));
        }
        userInfo_->lastNews = news;
    }

    medals_ = recordsOf<MedalInfo>(reply.value(QStringLiteral("userMedal")).toList());
}

void LuvoNameCardDataSource::dropFamilyMedal()
{
    for (qsizetype i = 0; i < medals_.size(); ++i) {
        if (medals_.at(i)->medalType == 1) {
            medals_.removeAt(i);
            return;
        }
    }
}

// ---- Follow --------------------------------------------------------------------------------------

void LuvoNameCardDataSource::checkFollow(std::function<void(std::optional<bool>)> done)
{
    auto param = std::make_shared<HttpRequestCheckFollowParam>();
    param->followedId = userId_;
    LuvoRequest::send(
        this, param, [done](const HttpResponseCheckFollowResult& reply) { done(reply.count != 0); },
        [done](const LuvoRequest::Failure&) { done(std::nullopt); });
}

void LuvoNameCardDataSource::follow(std::function<void(Outcome)> done)
{
    auto param = std::make_shared<HttpRequestFollowUserParam>();
    param->followedIds = QString::number(userId_);
    const int followed = userId_;
    LuvoRequest::send(
        this, param,
        [this, done, followed](const HttpResponseResult&) {
            if (const std::shared_ptr<MeInfo> mine = me())
                mine->followCount += 1;
            NotificationCenter::defaultCenter().post(
                kFollowStatusChangedNotification,
                {{QStringLiteral("userId"), followed}, {QStringLiteral("followed"), true}});
            done(Outcome::Success);
        },
        [done](const LuvoRequest::Failure& failure) { done(outcomeOf(failure)); });
}

void LuvoNameCardDataSource::unFollow(std::function<void(Outcome)> done)
{
    auto param = std::make_shared<HttpRequestUnFollowUserParam>();
    param->canceledId = QString::number(userId_);
    const int followed = userId_;
    LuvoRequest::send(
        this, param,
        [this, done, followed](const HttpResponseResult&) {
            if (const std::shared_ptr<MeInfo> mine = me())
                mine->followCount -= 1;
            NotificationCenter::defaultCenter().post(
                kFollowStatusChangedNotification,
                {{QStringLiteral("userId"), followed}, {QStringLiteral("followed"), false}});
            done(Outcome::Success);
        },
        [done](const LuvoRequest::Failure& failure) { done(outcomeOf(failure)); });
}

// ---- Property ------------------------------------------------------------------------------------

void LuvoNameCardDataSource::loadProperty(std::function<void()> done)
{
    struct Found {
        QList<std::shared_ptr<PropInfo>> props;
        QList<std::shared_ptr<CarInfo>> cars;
        QList<std::shared_ptr<TicketInfo>> tickets;
        QList<std::shared_ptr<LuckyIdInfo>> luckyIds;
        std::optional<int> defaultCarId;
    };
    const int userId = shownUserId();
    QPointer<LuvoNameCardDataSource> self(this);
    // Both replies are read in one task so the grid is laid out once, with what both brought.
    Dispatch::global([self, userId, done] {
        auto found = std::make_shared<Found>();
        HttpRequestMyProps props;
        props.userId = userId;
        if (const auto answer = LuvoRequest::sendAndWait(props)) {
            const QVariantMap& reply = answer.map;
            found->props = recordsOf<PropInfo>(
                reply.value(QStringLiteral("props")).toMap().value(QStringLiteral("userPropList")).toList());
            const QVariantMap cars = reply.value(QStringLiteral("cars")).toMap();
            const QVariant defaultCar = cars.value(QStringLiteral("ucId"));
            if (defaultCar.isValid() && !isJSONNull(defaultCar))
                found->defaultCarId = jsonInt(defaultCar);
            for (const QVariant& entry : cars.value(QStringLiteral("CarList")).toList()) {
                if (entry.typeId() != QMetaType::QVariantMap)
                    continue;
                auto car = std::make_shared<CarInfo>();
                setJSONObjectValue(entry.toMap(), *car);
                car->nowprice = jsonInt(entry.toMap().value(QStringLiteral("nowPrice")));
                found->cars << car;
            }
            found->tickets = recordsOf<TicketInfo>(
                reply.value(QStringLiteral("tickets")).toMap().value(QStringLiteral("ticketList")).toList());
        }
        HttpRequestLuckyIdListParam lucky;
        lucky.userId = userId;
        if (const auto answer = LuvoRequest::sendAndWait(lucky))
            found->luckyIds = recordsOf<LuckyIdInfo>(answer.map.value(QStringLiteral("idList")).toList());
        Dispatch::main([self, found, done] {
            if (!self)
                return;
            self->props_ << found->props;
            self->cars_ << found->cars;
            self->tickets_ << found->tickets;
            self->luckyIds_ << found->luckyIds;
            if (found->defaultCarId)
                self->defaultCarId_ = *found->defaultCarId;
            done();
        });
    });
}

// ---- The owner's changes -------------------------------------------------------------------------

void LuvoNameCardDataSource::deletePhoto(int index, std::function<void(Outcome)> done)
{
    if (!photos_ || index < 0 || index >= photos_->size())
        return;
    auto param = std::make_shared<HttpRequestDeletePhotoParam>();
    param->photoId = photos_->at(index)->photoId;
    const std::shared_ptr<PhotoInfo> photo = photos_->at(index);
    LuvoRequest::send(
        this, param,
        [this, index, photo, done](const HttpResponseResult&) {
            // The index noted when asking; the list changes only here and by uploads at its end.
            if (photos_ && index < photos_->size() && photos_->at(index) == photo)
                photos_->removeAt(index);
            done(Outcome::Success);
        },
        [done](const LuvoRequest::Failure& failure) { done(outcomeOf(failure)); });
}

void LuvoNameCardDataSource::appendPhoto(int photoId, const QString& photoURL, const QString& thumbURL)
{
    auto photo = std::make_shared<PhotoInfo>();
    photo->photoId = photoId;
    photo->photoURL = photoURL;
    photo->mobilethumburl = thumbURL;
    if (!photos_)
        photos_.emplace();
    photos_->append(photo);
}

void LuvoNameCardDataSource::setDefaultCar(int ucId, std::function<void(Outcome)> done)
{
    auto param = std::make_shared<HttpRequestSetDefaultCarParam>();
    param->ucId = ucId;
    LuvoRequest::send(
        this, param,
        [this, ucId, done](const HttpResponseResult&) {
            defaultCarId_ = ucId;
            done(Outcome::Success);
        },
        [done](const LuvoRequest::Failure& failure) { done(outcomeOf(failure)); });
}

std::shared_ptr<LuckyIdInfo> LuvoNameCardDataSource::luckyIdInfo(int luckyId) const
{
    for (const std::shared_ptr<LuckyIdInfo>& info : luckyIds_) {
        if (info->id == luckyId)
            return info;
    }
    return nullptr;
}

void LuvoNameCardDataSource::setLuckyId(int luckyId, std::function<void(Outcome)> done)
{
    const std::shared_ptr<LuckyIdInfo> info = luckyIdInfo(luckyId);
    if (!info)
        return;
    auto param = std::make_shared<HttpRequestSetLuckyIdParam>();
    param->luckyId = luckyId;
    param->idType = info->idType;
    LuvoRequest::send(
        this, param,
        [this, info, done](const HttpResponseResult&) {
            userInfo_->setValidId(info);
            done(Outcome::Success);
        },
        [done](const LuvoRequest::Failure& failure) { done(outcomeOf(failure)); });
}

// ---- Texts and figures ---------------------------------------------------------------------------

LuvoNameCardDataSource::StageLine LuvoNameCardDataSource::stageLineFor(const UserRoomInfo& user, bool own)
{
    const QString stage = own ? localizedString(QStringLiteral("我的舞台")) + QStringLiteral("：")
                              : QStringLiteral("TA%1：").arg(localizedString(QStringLiteral("Stage")));
    if (user.liveType == 1 || user.liveType == 2)
        return {stage, localizedString(QStringLiteral("Onlive")) + QStringLiteral("...")};
    if (user.nextstarttime > 0)
        return {localizedString(QStringLiteral("NextLive")),
                LuvoTools::stringFromDate(QDateTime::fromMSecsSinceEpoch(epochMs(user.nextstarttime)))};
    if (user.liveendtime > 0)
        return {localizedString(QStringLiteral("LastLive")),
                LuvoTools::stringFromDate(QDateTime::fromMSecsSinceEpoch(epochMs(user.liveendtime)))};
    return {stage, localizedString(QStringLiteral("未开播"))};
}

float LuvoNameCardDataSource::levelFraction(qint64 total, qint64 min, qint64 max)
{
    if (max <= min)
        return 1.0f;
    const double fraction = double(total - min) / double(max - min);
    return float(std::clamp(fraction, 0.0, 1.0));
}

QString LuvoNameCardDataSource::needAmountText(qint64 amount)
{
    // The table's format takes an int; the amount is written whole.
    QString text = localizedString(QStringLiteral("Need%dVevAv"));
    text.replace(QStringLiteral("%d"), QString::number(amount));
    return text;
}

int LuvoNameCardDataSource::daysLeft(double leftTimeMs)
{
    return int(std::ceil(leftTimeMs / kDayMs));
}

QString LuvoNameCardDataSource::newsTimeText(double publishedTimeMs)
{
    const double seconds = publishedTimeMs / 1000;
    const int year = QDateTime::fromMSecsSinceEpoch(epochMs(publishedTimeMs)).date().year();
    const int thisYear = QDateTime::fromMSecsSinceEpoch(Clock::now()).date().year();
    if (year == thisYear)
        return LuvoTools::formatDateString(seconds);
    return luvo_tools_detail::localizedFormat(
        "%@年%@", {LuvoTools::formatYearString(seconds), LuvoTools::formatDateString(seconds)});
}

QString LuvoNameCardDataSource::joinPath(const QString& prefix, const QString& path)
{
    QString head = prefix;
    while (head.endsWith(u'/'))
        head.chop(1);
    QString tail = path;
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    return head + u'/' + tail;
}

std::shared_ptr<MeInfo> LuvoNameCardDataSource::me() const
{
    return context_ ? context_().user() : nullptr;
}
