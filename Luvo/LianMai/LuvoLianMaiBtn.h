// The floating co-host button at the stage's lower left: one tap asks to join the co-host queue
// (a logged-in user with camera and microphone allowed). Main thread only.
#pragma once

#include "platform/uikit/button.h"

#include <memory>

class LuvoLianMaiRoom;

class LuvoLianMaiBtn : public Button {
    Q_OBJECT
public:
    LuvoLianMaiBtn(const QRectF& frame, std::weak_ptr<LuvoLianMaiRoom> room, QWidget* parent = nullptr);

    void onLianMaiBtn2Clicked();

private:
    std::weak_ptr<LuvoLianMaiRoom> videoChatViewCtrller_;
};
