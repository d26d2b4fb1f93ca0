// The normal room's views, built in code for the 320 x 568 screen: the stage (RoomStage) with the
// room's own bar over it (RoomHeaderBar), the tabs (RoomTabsBar), the chat pages, the audience table
// and the feature box in one area, the bottom panel; the first visit's guide is the entry's
// (RoomEntry). Behaviour lives with the code that owns it.
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChat/ChatWebViewManager.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomFeature/RoomStageCorners.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/roomMore/RoomExtras.h"
#include "Luvo/roomMore/RoomVote.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"

namespace {

constexpr QRectF kInfoFrame(0, 0, 320, 64);

constexpr qreal kScreenHeight = 568;
constexpr qreal kStageHeight = 240;
constexpr qreal kTabsHeight = 36;
constexpr qreal kBottomHeight = 44;
const QRectF kStageFrame(0, 0, 320, kStageHeight);
const QRectF kTabsFrame(0, kStageHeight, 320, kTabsHeight);
// Chat pages, audience and feature box share the area down to the bottom panel.
const QRectF kContentFrame(0, kStageHeight + kTabsHeight, 320,
                           kScreenHeight - kStageHeight - kTabsHeight - kBottomHeight);

} // namespace

void VideoChatViewController::buildViews()
{
    setViewBackgroundColor(view(), LuvoPalette::kSheetBackground);
    d_->stage_ = std::make_unique<RoomStage>(d_->ports_, view(), kStageFrame);
    d_->header_ = std::make_unique<RoomHeaderBar>(d_->ports_, d_->ports_, view(), kRoomBarHeight);
    buildTabs();
    buildBottomPanel();
}

void VideoChatViewController::buildTabs()
{
    d_->tabs_ = std::make_unique<RoomTabsBar>(d_->ports_, view(), kTabsFrame);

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
            [this](Button*) { d_->features_.lianMai->onMaiXuBtnClicked(); });
        d_->maiXuBtn_->setStupidMode(false);
    }
    // The entries of the room's features call the feature itself.
    const auto addFor = [&](const char* title, const char* icon, QObject* feature, std::function<void()> action) {
        return panel->addButtonWithTitleAndIconAndTargetAndAction(localizedString(title), QString::fromLatin1(icon),
                                                                  feature, [action](Button*) { action(); });
    };
    RoomExtras* extras = d_->features_.extras;
    addFor("粉丝榜", "fs-icon.png", extras, [extras] { extras->openFans(); });
    if (normal) {
        add("周星排名", "qx-icon.png", &VideoChatViewController::showGiftRankView);
        addFor("点歌", "dg-icon.png", extras, [extras] { extras->openSongs(); });
        RoomVote* vote = d_->features_.vote;
        addFor("比赛投票", "vote_icon.png", vote, [vote] { vote->open(); });
        RoomRedPackets* redPackets = d_->features_.redPackets;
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
    setViewBackgroundColor(panel, LuvoPalette::kBarBackground);
    addSubview(view(), panel);
    d_->bottomPanel_ = panel; // the bottom bar feature fills it
}

void VideoChatViewController::buildChatPages()
{
    auto* info = new View(kInfoFrame);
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
    if (d_->entry_.showGuideOnFirstVisit())
        d_->bShowGuideView_ = true;
    // The pages are drawn in the browser, which the room links and the chat feature does not.
    d_->features_.chat->setPages(
        d_->chatWebView_, d_->privateChatWebView_,
        [this](bool isPrivate) -> std::unique_ptr<RoomChatPage> {
            return std::make_unique<ChatWebViewManager>(isPrivate ? d_->privateChatWebView_ : d_->chatWebView_);
        },
        d_->bShowGuideView_);
    d_->features_.chat->setInfoView(info);
    // The login panel, the bar and the guide stay above the pages.
    bringSubviewToFront(view(), d_->header_->view());
    bringSubviewToFront(view(), d_->header_->videoTypeMenu()->downView());
    if (QWidget* guide = d_->entry_.guideView())
        bringSubviewToFront(view(), guide);
}
