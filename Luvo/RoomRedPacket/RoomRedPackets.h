// The room's red packets, sunshine, lucky stars and lucky bags as one room feature. Red packets
// ("modType" 212): the list (newest first, shared with the pop-up and the list screens), the pop-up
// one at a time, grabbing, the detail and the sending frames, the feature box badge. Sunshine
// (10010305-10010307): the sun on the bottom bar and the HUD over the stage. Lucky stars and the
// lucky bag ("modType" 211): the star rows under the bar, the nearly-there row without it, the bag
// pop-up. Main thread only.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/RoomFeature/RoomFeature.h"
#include "Luvo/RoomRedPacket/RedPaperList.h"
#include "Luvo/RoomRedPacket/UILuckyStarCell.h"

#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>

class Timer;

class RoomRedPackets : public RoomFeature {
    Q_OBJECT
public:
    explicit RoomRedPackets(QObject* parent = nullptr);
    ~RoomRedPackets() override;

    // Before a reconnection: the lucky stars go with their refresh timer (the new login's progress
    // brings them back); the packets and a bag that shows stay, as their grab goes on any connection.
    void reset() override;
    // The pop-ups go as the user leaves.
    void leave() override;

    // The feature box's red packet entry: its badge counts the fresh packets.
    void setRedPaperBtn(JyBadgeBtn* button);
    JyBadgeBtn* redPaperBtn() const { return redPaperBtn_; }
    void onRedPaperBtnClicked();

    // Red packets. The frames out answer whether they went out.
    void onReceiveRedPaperMsgMsgTag(const QVariantMap& frame, int msgTag);
    void onFreshRedPaperArrival(const QVariantMap& frame);
    void onRedPaperListArrivalMsgDic(const QVariantList& records, const QVariantMap& frame);
    void onRedPaperHaveGotMsgDic(const RedPaperEntry& entry, const QVariantMap& frame);
    void onRedPaperMissedMsgDicToastOnMissed(const RedPaperEntry& entry, const QVariantMap& frame, bool toast);
    RedPaperEntry searchRedPaper(const QString& redPaperId) const;
    bool anyRedPaperAppears() const;
    int howManyFreshRedPaper() const;
    bool sendWinTheRedPaperMsg(const QString& redPaperId);
    bool sendGetRedPaperDetailMsg(const QString& redPaperId);
    bool sendGetRedPaperGiftListMsg();
    // `delayMinutes` 0 sends at once (no "delayTime" in the frame).
    bool sendDeliverRedPaperMsgGiftCountRedPaperCountDelay(int giftId, int giftCount, int redPaperCount,
                                                           int delayMinutes);
    // Opens the pop-up of the next fresh packet given after `giveTimeMs` (and before twice it).
    void appearNextFreshRedPaperAllRedPapers(double giveTimeMs, const std::shared_ptr<RedPaperList>& list);
    // Back to the room from a screen pushed over it, with a toast there.
    void returnToRoomWithToast(const QString& text);
    // nullptr until the first red-packet frame.
    std::shared_ptr<RedPaperList> redPaperList() const { return redPaperList_; }
    // The pop-up that shows (red packet, lucky bag), or none; the pop-ups set themselves.
    QWidget* rpav() const { return rpav_; }
    void setRpav(QWidget* view) { rpav_ = view; }
    QWidget* lbab() const { return lbab_; }
    void setLbab(QWidget* button) { lbab_ = button; }
    bool isUserLogined();
    void showToastView(const QString& text);
    bool navBarVisiable() const;

    // Sunshine.
    void onReceiveSunShineNumber(const QVariantMap& frame);
    void onReceiveSendSunAndMysId(const QVariantMap& frame, int mysId);
    bool sendIncreaseSunShine();
    void onSunShineBtn();
    QWidget* sunShineBtn() const { return sunShineBtn_; }
    QWidget* sunShineHUD() const { return sunShineHUD_; }

    // Lucky stars and the lucky bag.
    void getLuckyStarProgress();
    void onReceiveLuckyStarProgress(const QVariantMap& frame);
    void addLuckyStarRecord(const QVariantMap& record);
    static float calcLuckyStarProgress(const QVariantMap& record);
    // The star closest to its goal when it has reached 80 %, else an empty map.
    QVariantMap topLuckyStarProgress() const;
    UILuckyStarTopView* createLuckyStarTopViewInfoSuperView(qreal y, const QVariantList& records, QWidget* parent);
    void destroyLuckyStarTopView();
    void createLuckyStarBottomViewInfoSuperView(qreal y, const QVariantMap& record, QWidget* parent);
    void destroyLuckyStarBottomView();
    // The room's bar came or went.
    void showHideLuckyStar();
    void onTimerLuckyStar();
    void onShowHideLuckyStarIntroduce(int senderTag);
    void onReceiveLuckyStarPrompt(const QVariantMap& frame);
    bool sendWinLuckyBag(int luckyStarId);
    void luckyBagDisappear(int luckyStarId);
    const QVariantList& luckyStarRecord() const { return luckyStarRecord_; }
    UILuckyStarTopView* luckyStarTopView() const { return luckyStarTopView_; }
    UILuckyStarCell* luckyStarBottomView() const { return luckyStarBottomView_; }
    bool isLuckyStarTimerRunning() const { return timerRefreshLuckyStarProgress_ != nullptr; }
    // Told where the lucky stars end at the stage's top (the bottom edge of their rows; 0 for none)
    // whenever that changes, so that the stage below keeps its first lines out from under them.
    void setLuckyStarsPlaced(std::function<void(qreal bottom)> placed) { luckyStarsPlaced_ = std::move(placed); }

protected:
    void didAttach() override;

private:
    void buildSunShineViews();
    void updateRedPaperBadge();
    // The feature-box tab's dot while a packet waits there unseen.
    void callToFeatureBox();
    void stopFeatureBoxCallWhenSeen();
    void startLuckyStarTimer();
    void tellLuckyStarsPlaced();
    bool sendMsg(const QString& text);
    void showPopup(const RedPaperEntry& entry, const std::shared_ptr<RedPaperList>& list);

    std::shared_ptr<RedPaperList> redPaperList_;
    QPointer<JyBadgeBtn> redPaperBtn_;
    QPointer<QWidget> rpav_;
    QPointer<QWidget> lbab_;
    QPointer<QWidget> sunShineBtn_;
    QPointer<QWidget> sunShineHUD_;
    QVariantList luckyStarRecord_;
    std::unique_ptr<Timer> timerRefreshLuckyStarProgress_;
    QPointer<UILuckyStarTopView> luckyStarTopView_;
    QPointer<UILuckyStarCell> luckyStarBottomView_;
    bool bIsBottomViewIntroduceShown_ = false;
    std::function<void(qreal)> luckyStarsPlaced_;
    qreal luckyStarsBottom_ = 0; // as last told
};
