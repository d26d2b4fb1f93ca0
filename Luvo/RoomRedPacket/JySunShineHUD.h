// The host's sunshine total over the stage, and the giver's animation: a sun flies from the bottom
// bar's sun to the HUD's (1.0 s), then the count given rises as "+%d" over the total (1.0 s). A
// total that arrives meanwhile is kept and shown when the animation ends. Main thread only.
#pragma once

#include "platform/clock.h"
#include "platform/uikit/view.h"

#include <QPointer>

class ImageView;
class JySunShineBtn;
class Label;
class RoomRedPackets;

class JySunShineHUD : public View {
    Q_OBJECT
public:
    static constexpr qint64 kHideAfterMs = 5000;

    JySunShineHUD(const QRectF& frame, QWidget* rootView, RoomRedPackets* target);

    int number() const { return number_; }
    void setNumber(int number);
    void showHideMe(bool show);
    void hideMe();
    void setHidden(bool hidden);
    void didSendSunShineAndCount(JySunShineBtn* button, int count);
    void numberAccendingAnimation(int count);
    QPointF sunPosition() const;
    bool isAnimating() const;

    Label* lblNumber() const { return lblNumber_; }
    Label* lblNumberAnimation() const { return lblNumberAnimation_; }

private:
    View* viewBG_ = nullptr;
    Label* lblNumber_ = nullptr;
    Label* lblNumberAnimation_ = nullptr;
    ImageView* imgSun_ = nullptr;
    QPointer<ImageView> imgSunAnimation_;
    QPointer<QWidget> rootView_;
    QPointer<RoomRedPackets> redPackets_;
    TaskHandle pendingHide_;
    int numberBackup_ = -1;
    int number_ = -1;
};
