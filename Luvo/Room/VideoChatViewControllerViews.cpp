// The normal room's views, built in code for the 320 x 568 screen: the stage with the room's own
// bar over it (back, host name, video type and its drop-down, carrier button), the tabs, the chat
// pages, the audience table and the feature box in one area, the bottom panel, and the first
// visit's guide. Behaviour lives with the code that owns it.
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/roomMore/RoomExtras.h"
#include "Luvo/roomMore/RoomVote.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"
#include "platform/user_defaults.h"

#include <QMouseEvent>
#include <QPointer>

namespace {

constexpr qreal kScreenHeight = 568;
constexpr qreal kStageHeight = 240;
constexpr qreal kBarHeight = 44;
constexpr qreal kTabsHeight = 36;
constexpr qreal kBottomHeight = 44;
const QRectF kStageFrame(0, 0, 320, kStageHeight);
const QRectF kTabsFrame(0, kStageHeight, 320, kTabsHeight);
// Chat pages, audience and feature box share the area down to the bottom panel.
const QRectF kContentFrame(0, kStageHeight + kTabsHeight, 320,
                           kScreenHeight - kStageHeight - kTabsHeight - kBottomHeight);

Button* makeButton(const char* name, const QRectF& frame, const QString& title, QWidget* parent)
{
    auto* button = new Button(frame, parent);
    button->setObjectName(QLatin1String(name));
    button->setTitleForState(title);
    return button;
}

// Takes a tap anywhere on it.
class TapView : public View {
public:
    TapView(const QRectF& frame, std::function<void()> tapped) : View(frame), tapped_(std::move(tapped)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && tapped_)
            tapped_();
    }
    void mousePressEvent(QMouseEvent*) override {}

private:
    std::function<void()> tapped_;
};

} // namespace

void VideoChatViewController::buildViews()
{
    setViewBackgroundColor(view(), QColor(242, 242, 242));
    auto* stage = new View(kStageFrame);
    stage->setObjectName(QStringLiteral("stageView"));
    setViewBackgroundColor(stage, Qt::black);
    addSubview(view(), stage);
    d_->stageView_ = stage;

    auto* video = new VideoView;
    video->setObjectName(QStringLiteral("videoStage"));
    setViewFrame(video, QRectF(QPointF(0, 0), kStageFrame.size()));
    insertSubviewAtIndex(stage, video, 0);
    d_->videoView_ = video;
    d_->videoViewHold_ = video;
    auto* news = new RoomNewsView;
    setViewFrame(news, QRectF(QPointF(0, 0), kStageFrame.size()));
    news->setHostUserId(roomID());
    // The room's stage rule: the news stage is announced only when the room is not at it yet.
    news->setSendLiveStartMsg([room = QPointer<VideoChatViewController>(this)](int type) {
        if (room)
            room->sendLiveStartMsg(type);
    });
    news->setHostInfo([this] { return std::pair<QString, int>(roomState().headIconUrl, roomState().gender); });
    news->setPostActions(new LuvoNewsPostActions(this));
    d_->newsView_ = news;
    d_->newsViewHold_ = news;

    // The lines that run across the stage (the marquee, the award banners) go on a layer right over
    // the video: the seats strip and the stage's buttons, added later, stay over them and keep
    // their taps, and the room's dialogs, over the whole stage, cover them. The stage starts at the
    // room's top, so the lines keep the room's coordinates.
    auto* lines = new View(QRectF(QPointF(0, 0), kStageFrame.size()));
    lines->setObjectName(QStringLiteral("stageLinesView"));
    lines->setAttribute(Qt::WA_TransparentForMouseEvents);
    addSubview(stage, lines);
    d_->stageLinesView_ = lines;

    // The marquee's strip: its lines are 30 points high; it shows only while a line runs.
    auto* marquee = new View(QRectF(0, kStageHeight - 34, 320, 30));
    marquee->setObjectName(QStringLiteral("marqueeBgView"));
    marquee->setAttribute(Qt::WA_TransparentForMouseEvents);
    setViewBackgroundColor(marquee, QColor(0, 0, 0, 77));
    setClipsToBounds(marquee, true);
    marquee->setHidden(true);
    addSubview(lines, marquee);
    d_->marqueeBgView_ = marquee;

    buildNavBar();
    buildTabs();
    buildBottomPanel();
}

void VideoChatViewController::buildNavBar()
{
    auto* bar = new View(QRectF(0, 0, 320, kBarHeight));
    bar->setObjectName(QStringLiteral("roomNavBar"));
    setViewBackgroundColor(bar, QColor(0, 0, 0, 120));
    addSubview(view(), bar);
    d_->navBar_ = bar;

    d_->backButton_ = makeButton("roomBackButton", QRectF(0, 0, 44, kBarHeight), QStringLiteral("<"), bar);
    d_->backButton_->setTitleColorForState(Qt::white);
    d_->backButton_->addTarget(this, [this](Button* sender) { onBackButtonTaped(sender); });

    d_->hostNameLabel_ = new Label(QRectF(48, 0, 140, kBarHeight), bar);
    d_->hostNameLabel_->setObjectName(QStringLiteral("hostNameLabel"));
    d_->hostNameLabel_->setTextColor(Qt::white);
    d_->hostNameLabel_->setFont(systemFontOfSize(17));
    auto* level = new ImageView(QRectF(194, 14, 32, 16), bar);
    level->setObjectName(QStringLiteral("actorLevelIcon"));
    d_->actorLevelIcon_ = level;

    d_->videoTypeMenu_ = std::make_unique<RoomVideoTypeMenu>(*this, bar, kBarHeight);
}

void VideoChatViewController::buildTabs()
{
    d_->tabs_ = std::make_unique<RoomTabsBar>(*this, view(), kTabsFrame);

    auto* audience = new View(kContentFrame);
    audience->setObjectName(QStringLiteral("audienceTable"));
    setViewBackgroundColor(audience, Qt::white);
    setViewHidden(audience, true);
    addSubview(view(), audience);
    d_->audienceView_ = audience;
}

void VideoChatViewController::buildFeatureBox()
{
    auto* panel = new JyMagicPannel(kContentFrame);
    panel->setObjectName(QStringLiteral("magicPannel"));
    setViewHidden(panel, true);
    addSubview(view(), panel);
    d_->magicPannel_ = panel;
    const bool normal = roomMode() == 0;
    const auto add = [&](const char* title, const char* icon, void (VideoChatViewController::*action)()) {
        return panel->addButtonWithTitleAndIconAndTargetAndAction(localizedString(title), QString::fromLatin1(icon),
                                                                  this, [this, action](Button*) { (this->*action)(); });
    };
    if (!isOwnRoom() && normal) {
        d_->maiXuBtn_ = panel->addButtonWithTitleAndIconAndTargetAndAction(
            localizedString("麦序"), QStringLiteral("room_lianmai.png"), this,
            [this](Button*) { d_->lianMai_->onMaiXuBtnClicked(); });
        d_->maiXuBtn_->setStupidMode(false);
    }
    // The entries of the room's features call the feature itself.
    const auto addFor = [&](const char* title, const char* icon, QObject* feature, std::function<void()> action) {
        return panel->addButtonWithTitleAndIconAndTargetAndAction(localizedString(title), QString::fromLatin1(icon),
                                                                  feature, [action](Button*) { action(); });
    };
    RoomExtras* extras = d_->extras_;
    addFor("粉丝榜", "fs-icon.png", extras, [extras] { extras->openFans(); });
    if (normal) {
        add("周星排名", "qx-icon.png", &VideoChatViewController::onQiangXingBtnClicked);
        addFor("点歌", "dg-icon.png", extras, [extras] { extras->openSongs(); });
        RoomVote* vote = d_->vote_;
        addFor("比赛投票", "vote_icon.png", vote, [vote] { vote->open(); });
        RoomRedPackets* redPackets = d_->redPackets_;
        redPackets->setRedPaperBtn(panel->addButtonWithTitleAndIconAndTargetAndAction(
            localizedString("红包"), QStringLiteral("hb-icon.png"), redPackets,
            [redPackets](Button*) { redPackets->onRedPaperBtnClicked(); }));
        LuvoEntryPoints* app = context().app;
        if (!app || !app->isReviewing())
            addFor("幸运抽奖", "icon_lucky_draw.png", extras, [extras] { extras->openLuckyDraw(); });
    }
}

void VideoChatViewController::buildBottomPanel()
{
    auto* panel = new View(QRectF(0, kScreenHeight - kBottomHeight, 320, kBottomHeight));
    panel->setObjectName(QStringLiteral("bottomPanel"));
    setViewBackgroundColor(panel, QColor(250, 250, 250));
    addSubview(view(), panel);
    d_->bottomPanel_ = panel; // the bottom bar feature fills it
}

void VideoChatViewController::buildGuideView()
{
    auto* guide = new TapView(QRectF(0, 0, 320, kScreenHeight), [this] { roomGuide(); });
    guide->setObjectName(QStringLiteral("roomGuideView"));
    setViewBackgroundColor(guide, QColor(0, 0, 0, 170));
    // The picture says what to do: swipe between the tabs, tap the stage for the bar.
    auto* picture = new ImageView(Image::imageNamed(QStringLiteral("v40_room_guide")), guide);
    picture->setObjectName(QStringLiteral("roomGuideImage"));
    picture->sizeToFit();
    setViewFrame(picture, QRectF(QPointF(20, 220), viewFrame(picture).size()));
    setUserInteractionEnabled(picture, false); // a tap on it is the guide's tap
    addSubview(view(), guide);
    d_->roomGuideView_ = guide;
}

void VideoChatViewController::buildChatPages()
{
    auto* info = new View(QRectF(0, 0, 320, 64));
    info->setObjectName(QStringLiteral("userInfoView"));
    info->setAttribute(Qt::WA_TransparentForMouseEvents);
    addSubview(view(), info);
    d_->userInfoView_ = info;

    const auto makePage = [this](const char* name) {
        auto* page = new ChatWebView(view());
        page->setObjectName(QLatin1String(name));
        setViewFrame(page, kContentFrame);
        return page;
    };
    d_->chatWebView_ = makePage("chatWebView");
    d_->privateChatWebView_ = makePage("privateChatWebView");
    d_->privateChatWebView_->setHidden(true);

    // First visit of a viewer: the guide shows and the public page waits for its tap.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const bool guideSeen = defaults.integerForKey(QStringLiteral("showRoomGuide")) != 0 &&
                           defaults.integerForKey(QStringLiteral("showRoomGuide2_41")) != 0;
    if (!guideSeen && roomMode() == 0 && !isOwnRoom()) {
        d_->bShowGuideView_ = true;
        buildGuideView();
    }
    d_->chat_->setPages(d_->chatWebView_, d_->privateChatWebView_, d_->bShowGuideView_);
    d_->chat_->setInfoView(info);
    // The login panel, the bar and the guide stay above the pages.
    bringSubviewToFront(view(), d_->navBar_);
    bringSubviewToFront(view(), d_->videoTypeMenu_->downView());
    if (d_->roomGuideView_)
        bringSubviewToFront(view(), d_->roomGuideView_);
}
