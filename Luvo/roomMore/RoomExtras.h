// The room's extras behind the feature box: the host's song list with its requests and the banner of
// an accepted song, the fans ranking with today's list from the room, and the lucky-draw game page
// (made by the maker the room hands over).
// It takes the song and today's-fans frames with itself as owner and hands them to the screen over
// the room that shows them; the screens reach the room through it.
#pragma once

#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"
#include "Luvo/RoomFeature/RoomFeature.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class ViewController;

class RoomExtras : public RoomFeature {
    Q_OBJECT
public:
    using RoomFeature::RoomFeature;

    // Each pushes its screen over the room; the song list and the draw ask a guest to log in instead.
    void openSongs();
    void openFans();
    void openLuckyDraw();
    // The draw's game page has a browser under it and a library of its own: the room hands the
    // feature the page's maker, which takes the feature as the page's way to the room. Without
    // one, the draw opens nothing.
    using GamePageMaker = std::function<ViewController*(RoomExtras& extras)>;
    void setLuckyDrawPage(GamePageMaker make) { makeLuckyDraw_ = std::move(make); }
    // The draw's page while it lives.
    QObject* luckyDrawViewController() const { return luckyDraw_; }

    // What its screens ask of the room: the child screen slot that the room's forwarded lists and
    // texts go to, the host's name and level, the frames that ask for songs, request one, or ask for
    // today's fans (each answers whether it went out), and the open game's own frames both ways
    // (the room's frames whose modType is `gameId` go to `handler` while `page` lives).
    void setChildDelegate(ChildViewControllerDelegate* child);
    ChildViewControllerDelegate* childDelegate() const;
    QString nickName() const;
    int actorLevel() const;
    bool sendVOD();
    bool VODsendPre(int songId);
    bool sendGetRankMsg();
    bool sendMsg(const QString& text);
    void openGame(QObject* page, int gameId, std::function<void(const QVariantMap& frame)> handler);
    void closeGame(QObject* page);

protected:
    void didAttach() override;

private:
    void onReceiveVODMsg(const QVariantMap& frame);
    void onReceiveVODMsgSend();
    void onReceiveAcceptVODMsg(const QVariantMap& frame);
    void onReceiveVODFailedMsg(const QVariantMap& frame);
    void onReceiveReflashTodayRankListMsg(const QVariantMap& frame);
    // The accepted-song banner: glides over the room from the stage's right edge to the left at 60
    // points a second, at a height between 40 and 149; banners are not queued.
    void showMovingVODViewWithSong(const QString& requester, const QString& song);

    GamePageMaker makeLuckyDraw_;
    QPointer<QObject> luckyDraw_;
};
