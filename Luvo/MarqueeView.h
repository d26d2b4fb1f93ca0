// The room's broadcast marquee. It draws on a view the room gives it; stopAll detaches it and
// nothing more is shown. The broadcast texts come with the room's overlay banners.
#pragma once

#include <QPointer>
#include <QWidget>

class MarqueeView {
public:
    void setBgView(QWidget* view) { bgView_ = view; }
    QWidget* bgView() const { return bgView_; }
    void setRoomId(int roomId) { roomId_ = roomId; }
    int roomId() const { return roomId_; }
    void stopAll() { bgView_ = nullptr; }

private:
    QPointer<QWidget> bgView_;
    int roomId_ = 0;
};
