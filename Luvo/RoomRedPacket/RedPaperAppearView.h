// The red packet pop-up in the middle of the room: page 0 is the closed packet with its grab
// button ("%@ 的红包"), page 1 the opened one with the win ("恭喜您," and "抢中%d%@%@!") and a confirm
// button. The room shows one at a time, for 15 s after its bounce unless the user wins; closing it
// with animation asks the room for the next fresh packet. Main thread only.
#pragma once

#include "Luvo/RoomRedPacket/RedPaperList.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/uikit/view.h"

#include <QPointer>

#include <memory>

class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class Timer;

class RedPaperAppearView : public View {
    Q_OBJECT
public:
    static constexpr qint64 kCloseAfterMs = 15'000;

    RedPaperAppearView();
    ~RedPaperAppearView() override;

    // The room's way: page 0 for `entry` (the list's own entry), with the close timer.
    void appearInParentVideoChatViewControllerRedPaperInfoAddRedPapers(QWidget* parent, RoomRedPackets* room,
                                                                       RedPaperEntry entry,
                                                                       std::weak_ptr<RedPaperList> list);
    // A packet already won (the list screen's way): page 1, no close timer.
    void appearInParentVideoChatViewControllerRedPaperInfo(QWidget* parent, RoomRedPackets* room,
                                                           const QVariantMap& info);

    void showPage0(const QString& text);
    void showPage1(const QString& text);
    void doAppearAnimationCompletion(QWidget* parent, std::function<void()> completion);
    void onTimer();
    void disappear(bool animated);
    void didWin();
    void didNotWin();
    void onBtnWin();

    // What tests look at.
    bool isWinPage() const;
    bool isCloseTimerRunning() const { return disappearIn15Seconds_ != nullptr; }
    Button* btnWin() const { return btnWin_; }
    Label* lblWinInfo() const { return lblWinInfo_; }
    Label* lblFrom() const { return lblFrom_; }
    ActivityIndicatorView* activityIndicator() const { return activityIndicator_; }
    RedPaperEntry redPaperInfo() const { return redPaperInfo_; }

private:
    ImageView* imgRedPaper_ = nullptr;
    Button* btnWin_ = nullptr;
    Label* lblCongratulations_ = nullptr;
    Label* lblWinInfo_ = nullptr;
    Label* lblFrom_ = nullptr;
    ActivityIndicatorView* activityIndicator_ = nullptr;
    QPointer<RoomRedPackets> redPackets_;
    RedPaperEntry redPaperInfo_;
    std::weak_ptr<RedPaperList> redPaperList_;
    std::unique_ptr<Timer> disappearIn15Seconds_;
};
