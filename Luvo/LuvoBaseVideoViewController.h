// The base of the two room screens: which room, in which mode, with which entry options. The
// application delegate creates a room screen, sets these and presents it as the root of a modal
// navigation stack. For now a room shows its id and leaves when asked; joining it (address lookup,
// socket, heartbeat, frames) comes with the room connection.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

#include <QVariantMap>

class LuvoBaseVideoViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoBaseVideoViewController(QObject* parent = nullptr);

    int roomID() const { return roomID_; }
    void setRoomID(int roomId) { roomID_ = roomId; }
    int roomMode() const { return roomMode_; }
    void setRoomMode(int mode) { roomMode_ = mode; }
    QVariantMap extraInfoDic() const { return extraInfoDic_; }
    void setExtraInfoDic(const QVariantMap& extra) { extraInfoDic_ = extra; }
    // The room owner's nickname.
    QString nickName() const { return nickName_; }
    void setNickName(const QString& name) { nickName_ = name; }

    // Leaves the room: closes the modal stack and, when the link that opened the room gave one,
    // opens its return link. nullptr: at once, without any confirmation.
    void onBackButtonTaped(QObject* sender) override;
    // New entry options for the open room.
    virtual void updateUIWithExtraInfo(const QVariantMap& extra) { extraInfoDic_ = extra; }

protected:
    void viewDidLoad() override;

private:
    void leaveRoom();

    int roomID_ = 0;
    int roomMode_ = 0;
    QVariantMap extraInfoDic_;
    QString nickName_;
};
