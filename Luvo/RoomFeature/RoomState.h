// What the room knows from its frames, shared by its features: the host's record, the gift catalogue
// and stock, the recipients, the audience, seats and parking, songs, the news for the chat. The frame
// handlers write it and mark the area they changed; a feature watches the areas it shows (with itself
// as owner, so a feature that has gone is not called). Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomFeature/ChatLineHtml.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class RoomState {
public:
    enum class Area {
        Host,
        Stream,
        Stage,
        Audience,
        Gifts,
        Seats,
        Songs,
        Balance,
        Chat,
        Follow,
        Subscription,
        Recipients,
        Ticket
    };

    // --- Host ------------------------------------------------------------------------------------
    QString nickName;
    int actorLevel = 0;
    int gender = 0;
    QString headIconUrl;
    double nextstarttime = 0; // ms since 1970; 0 when none is announced

    // --- Stream ----------------------------------------------------------------------------------
    // The address the room plays; empty while the host is not live.
    QString videoUrl;
    // A room in HD mode offers the HD viewer (the video types' third row) while it has a stream or
    // a paid show; the stream's end takes the offer back.
    bool hdOffered = false;
    // The stage the frames last asked for (`kind`: one of the kinds below: the video, the
    // host's camera, the host's news; 0 before any), and with the host's camera in the own room the
    // address it publishes to (empty with any other ask). Each ask is marked as the stage area, also
    // one that repeats the stage that shows; a screen without a stage lets it go.
    struct StageAsk {
        // The kinds: the video, the host's camera, the host's news while there is no stream.
        static constexpr int kVideo = 1;
        static constexpr int kLiveShow = 2;
        static constexpr int kNews = 3;
        int kind = 0;
        QString pushUrl;
    };
    StageAsk stage;

    // --- Gifts -----------------------------------------------------------------------------------
    QList<std::shared_ptr<GiftInfo>> giftStarArray;
    QList<std::shared_ptr<GiftInfo>> giftArray;
    std::shared_ptr<GiftResInfo> giftResInfo = std::make_shared<GiftResInfo>();
    QList<std::shared_ptr<GiftInfo>> storeGiftArray;
    // The chat recipients (first "Everyone", user id -1) and the gift recipients.
    QList<std::shared_ptr<UserInfo>> msgToArray;
    QList<std::shared_ptr<UserInfo>> giftToArray;
    int selMsgToIndex = 0;
    // Makes `userId` the chat's recipient, added to the list (with `nickname`) when not in it yet.
    void chooseChatRecipient(int userId, const QString& nickname);
    // The chat's recipient as the bar names it (marked as a Recipients change): the chosen entry,
    // the host before the host's record has come.
    QString chatRecipientName() const;
    bool redPaperListLoaded = false;

    // --- Audience --------------------------------------------------------------------------------
    QList<std::shared_ptr<AudienceInfo>> userArray;
    int guestCount = 0;
    // The list's pages: whether more of the audience is to come, and whether a page is on its way.
    struct AudiencePages {
        bool hasMore = false;
        bool loadingMore = false;
    };
    AudiencePages audiencePages;
    int myMysId = 0;

    // --- Seats, parking and songs ----------------------------------------------------------------
    // The seats strip's sofas and parking places, as the last lists sent them.
    struct Seating {
        QList<std::shared_ptr<SeatInfo>> seats;
        QList<std::shared_ptr<ParkInfo>> parking;
    };
    Seating seating;
    QList<std::shared_ptr<VODList>> VODArray;

    // --- Chat ------------------------------------------------------------------------------------
    // The user broadcasts in the own room (the live-chat mode): the room speaks as the host.
    bool liveChatMode = false;
    // What the room's frames have for the chat, marked as the chat area: the welcome once the host's
    // record is in, a kick (who, by whom, for how many minutes) or a silence. A room screen without
    // a chat lets it go.
    struct ChatNote {
        enum class Kind { Welcome, Kick, Silence };
        Kind kind = Kind::Welcome;
        ChatPerson who;
        ChatPerson by;
        int minutes = 0;
    };
    ChatNote chatNote;

    // --- Follow and the live-start notice (Area::Follow, Area::Subscription) -----------------------
    // Whether the user follows the host, as the room's check and the user's changes (here or on
    // another screen) found it; `followChecked` once the room's one check has answered.
    bool followed = false;
    bool followChecked = false;
    // Whether the user has the host's live-start notice (the check, then each change's outcome).
    bool subscribed = false;

    // --- Ticket ----------------------------------------------------------------------------------
    // The paid show's buy button stands at the bottom bar's end (a room in HD mode during the
    // try-see); the HD viewer's gift button makes room for it.
    bool buyButtonInBar = false;

    // The frame handlers mark the area they changed; its watchers hear at once, in the order
    // they came, while their owner lives.
    void markChanged(Area area);
    void watch(QObject* owner, Area area, std::function<void()> watcher);

private:
    struct Watcher {
        QPointer<QObject> owner;
        Area area;
        std::function<void()> call;
    };
    std::vector<Watcher> watchers_;
};
