// What the profile card knows and asks, without widgets: the shown user's record with photos,
// latest post and medals; the follow state check, follow and unfollow; the user's props, cars,
// lucky numbers and show tickets; and the owner's changes (photo deletion, default car, lucky
// number worn). Plus the texts and figures the card's header is drawn from.
//
//   LuvoNameCardDataSource source(userId);      // 0: the logged-in user's own card
//   source.loadUserInfo([&](auto outcome) { ... source.userInfo() ... });
//
// Replies come back on the main thread while the source lives. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "Luvo/Common/LuvoScreenContext.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace LuvoRequest {
struct Failure;
}

class LuvoNameCardDataSource : public QObject {
    Q_OBJECT
public:
    // How a request ended. TokenInvalid: the server no longer takes the token (the base screen
    // has been told and asks the user); NoReply: nothing readable came back.
    enum class Outcome { Success, Refused, NoReply, TokenInvalid };

    // `context`: the screen's (LuvoScreenContext.h), read for the user's record.
    LuvoNameCardDataSource(LuvoContextSource context, int userId, QObject* parent = nullptr);

    // --- Whose card ------------------------------------------------------------------------------
    int userId() const { return userId_; }
    // The logged-in user's id (0 for a guest).
    int myUserId() const;
    // Opened without an id, or with the logged-in user's own.
    bool isOwnCard() const { return userId_ == 0 || userId_ == myUserId(); }
    bool isOpenedWithoutId() const { return userId_ == 0; }
    // Who the requests name: the card's user, or the logged-in user on a card opened without id.
    int shownUserId() const { return userId_ != 0 ? userId_ : myUserId(); }

    // --- The record ------------------------------------------------------------------------------
    const std::shared_ptr<MeInfo>& userInfo() const { return userInfo_; }
    // nullopt until a user-info reply brought the list.
    const std::optional<QList<std::shared_ptr<PhotoInfo>>>& photos() const { return photos_; }
    // The photo at `index`, or null past the list (or before it has come).
    std::shared_ptr<PhotoInfo> photoAt(int index) const
    {
        return photos_ && index >= 0 && index < photos_->size() ? photos_->at(index) : nullptr;
    }
    QList<std::shared_ptr<MedalInfo>>& medals() { return medals_; }
    const QList<std::shared_ptr<MedalInfo>>& medals() const { return medals_; }

    // Asks for the record; `done` runs once (TokenInvalid once the base screen was told).
    void loadUserInfo(std::function<void(Outcome)> done);
    // Fills the record from a user-info reply object (photos, latest post and medals included).
    void applyUserInfo(const QVariantMap& reply, const QString& token);
    // The shown user's first family medal leaves (the user left the family).
    void dropFamilyMedal();

    // --- Follow ----------------------------------------------------------------------------------
    // Whether the logged-in user follows the card's user; nullopt: no answer.
    void checkFollow(std::function<void(std::optional<bool>)> done);
    void follow(std::function<void(Outcome)> done);
    void unFollow(std::function<void(Outcome)> done);

    // --- Property --------------------------------------------------------------------------------
    const QList<std::shared_ptr<PropInfo>>& props() const { return props_; }
    const QList<std::shared_ptr<CarInfo>>& cars() const { return cars_; }
    const QList<std::shared_ptr<LuckyIdInfo>>& luckyIds() const { return luckyIds_; }
    const QList<std::shared_ptr<TicketInfo>>& tickets() const { return tickets_; }
    int defaultCarId() const { return defaultCarId_; }
    // Props, cars and tickets, then lucky numbers, one after the other in one background task;
    // failures of either leave its lists empty. `done` runs once, on the main thread.
    void loadProperty(std::function<void()> done);

    // --- The owner's changes ---------------------------------------------------------------------
    // Deletes the photo at `index`; on success it leaves photos() at that index.
    void deletePhoto(int index, std::function<void(Outcome)> done);
    // A photo stored by an upload joins the list at its end.
    void appendPhoto(int photoId, const QString& photoURL, const QString& thumbURL);
    void setDefaultCar(int ucId, std::function<void(Outcome)> done);
    // `luckyId` must be one of luckyIds(); on success it becomes the record's validId.
    void setLuckyId(int luckyId, std::function<void(Outcome)> done);
    std::shared_ptr<LuckyIdInfo> luckyIdInfo(int luckyId) const;

    // --- Texts and figures of the header ---------------------------------------------------------
    struct StageLine {
        QString label;  // lblStage
        QString button; // btnStage
    };
    // `own`: the shown record is the logged-in user's.
    static StageLine stageLineFor(const UserRoomInfo& user, bool own);
    // How far a level has come, 0 to 1; a level whose bounds are equal (or reversed) is full.
    static float levelFraction(qint64 total, qint64 min, qint64 max);
    // "Need%dVevAv" with the whole 64-bit amount.
    static QString needAmountText(qint64 amount);
    // Whole days left, rounded up, of `leftTimeMs`.
    static int daysLeft(double leftTimeMs);
    // The post's time: the day text this year, "%@年%@" with the year otherwise.
    static QString newsTimeText(double publishedTimeMs);
    // `prefix` and `path` with exactly one "/" between them.
    static QString joinPath(const QString& prefix, const QString& path);

private:
    std::shared_ptr<MeInfo> me() const;
    LuvoContextSource context_;
    static Outcome outcomeOf(const LuvoRequest::Failure& failure);

    const int userId_;
    std::shared_ptr<MeInfo> userInfo_ = std::make_shared<MeInfo>();
    std::optional<QList<std::shared_ptr<PhotoInfo>>> photos_;
    QList<std::shared_ptr<MedalInfo>> medals_;
    QList<std::shared_ptr<PropInfo>> props_;
    QList<std::shared_ptr<CarInfo>> cars_;
    QList<std::shared_ptr<LuckyIdInfo>> luckyIds_;
    QList<std::shared_ptr<TicketInfo>> tickets_;
    int defaultCarId_ = 0;
};
