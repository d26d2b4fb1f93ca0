// What the co-host views ask of the room they lie in: its co-host frames and checks, its tabs, its
// loading view and notices. The co-host feature (RoomLianMai) answers it and hands its views a weak
// reference; a view whose feature has gone does nothing. Main thread only.
#pragma once

#include <QString>

class LuvoLianMaiRoom {
public:
    virtual ~LuvoLianMaiRoom() = default;

    virtual void sendLianMaiListInfoMsg() = 0;
    virtual void sendLianMaiConnectMsg() = 0;
    virtual void sendLianMaiEndMsg() = 0;
    // Camera and microphone may be used; otherwise the room has told the user why not.
    virtual bool deviceAuthorizationStatus() = 0;
    // A user is logged in; otherwise the room has asked the user to log in.
    virtual bool isUserLogined() = 0;
    virtual void setIsLianMaiRequest(bool request) = 0;
    // The feature-box tab is selected; the public or the private chat tab is.
    virtual bool isMagicBoxSelected() const = 0;
    virtual bool isChatTabSelected() const = 0;
    virtual void showHideBottomPanel(bool show) = 0;
    virtual void showLoadingView(const QString& text) = 0;
    virtual void showPlainTextNoticeView(const QString& content, const QString& cancelButtonTitle,
                                         const QString& confirmButtonTitle, int noticeMode) = 0;
    // The signed-in user's id (0 for a guest).
    virtual int currentUserId() const = 0;
};
