// The room's extras behind the feature box: the host's song list with its requests and the banner of
// an accepted song, the fans ranking with today's list from the room, and the lucky-draw game page.
// It takes the song and today's-fans frames with itself as owner and hands them to the screen over
// the room that shows them; the screens reach the room through it (RoomExtrasHost).
#pragma once

#include "Luvo/RoomFeature/RoomFeature.h"
#include "Luvo/roomMore/RoomExtrasHost.h"

#include <QPointer>
#include <QVariantMap>

class RoomExtras : public RoomFeature, public RoomExtrasHost {
    Q_OBJECT
public:
    using RoomFeature::RoomFeature;

    // Each pushes its screen over the room; the song list and the draw ask a guest to log in instead.
    void openSongs();
    void openFans();
    void openLuckyDraw();
    // The draw's page while it lives.
    QObject* luckyDrawViewController() const { return luckyDraw_; }

    // RoomExtrasHost
    void setChildDelegate(ChildViewControllerDelegate* child) override;
    ChildViewControllerDelegate* childDelegate() const override;
    QString nickName() const override;
    int actorLevel() const override;
    bool sendVOD() override;
    bool VODsendPre(int songId) override;
    bool sendGetRankMsg() override;
    bool sendMsg(const QString& text) override;
    void openGame(QObject* page, int gameId, std::function<void(const QVariantMap& frame)> handler) override;
    void closeGame(QObject* page) override;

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

    QPointer<QObject> luckyDraw_;
};
