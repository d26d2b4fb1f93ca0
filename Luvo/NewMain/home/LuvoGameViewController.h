// The web games the server offers, as a grid of icon buttons; a tap opens the game's page in the
// in-app web page (a guest is asked to log in first). Games not opened on this device yet carry a
// new mark; the opened ids stay in the user default "gameIDList". Games of roomSource 999 get a
// personal address: the user's number, nickname and head picture appended to the server's.
#pragma once

#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"

#include <QPointer>

#include <memory>

class LuvoGameViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    static constexpr int kPersonalSource = 999;

    explicit LuvoGameViewController(QObject* parent = nullptr);

    // `downloadUrl` followed by the user number (userId + 9 x roomSource - 90009), "&name=" and
    // the nickname, "&img=" and the head picture's address. Each value is percent-encoded as a
    // query component, so a nickname cannot add parameters; the picture's ":", "/" and "@" stay,
    // so an ordinary picture address arrives as it is.
    static QString personalAddress(const QString& downloadUrl, int userId, int roomSource, const QString& nickname,
                                   const QString& portrait);

    const QList<std::shared_ptr<GameInfo>>& gameList() const { return gameList_; }
    JyMagicPannel* panel() const { return panel_; }

    void requestGameList();
    void layoutGameList();
    void onGameBtnClicked(Button* button);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // The 999 games' addresses for the current user, from the addresses the server sent.
    void personalize();
    bool isOpened(int gameId) const;

    QList<std::shared_ptr<GameInfo>> gameList_;
    QStringList serverUrls_; // downloadUrl as the server sent it, per game
    QVariantList gameIDlist_;
    int myUserId_ = 0;
    QPointer<JyMagicPannel> panel_;
};
