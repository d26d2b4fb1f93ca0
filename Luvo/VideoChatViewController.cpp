#include "Luvo/VideoChatViewController.h"

#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "native/src/engine/mengine.h"
#include "platform/diagnostics.h"
#include "platform/media/video_view.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include <cstring>

namespace {

// The stage: the upper part of the room (the view already starts under the bar).
const QRectF kStageFrame(0, 0, 320, 240);

} // namespace

VideoChatViewController::~VideoChatViewController()
{
    for (ChatWebViewManager* manager : {webViewMgr_, privateWebViewMgr_}) {
        if (manager)
            manager->unInit();
    }
    stopVideo();
}

void VideoChatViewController::viewDidLoad()
{
    LuvoBaseVideoViewController::viewDidLoad();
    auto* stage = new VideoView(view()); // made inside the room: never a window of its own
    stage->setObjectName(QStringLiteral("videoStage"));
    setViewFrame(stage, kStageFrame);
    setViewBackgroundColor(stage, Qt::black);
    addSubview(view(), stage);
    videoView_ = stage;

    buildChatPages();
    registerChatHandlers();
}

void VideoChatViewController::viewDidAppear(bool animated)
{
    LuvoBaseVideoViewController::viewDidAppear(animated);
    shown_ = true;
    joinWhenReady();
}

void VideoChatViewController::joinWhenReady()
{
    // The room joins once it shows and both chat pages can take lines.
    if (joinsWhenShown_ && !joined_ && shown_ && chatPagesReady()) {
        joined_ = true;
        connectRoom();
    }
}

void VideoChatViewController::playVideo()
{
    const QString url = videoUrl();
    if (player_ && url == playingUrl_)
        return;
    stopVideo();
    const QByteArray address = url.toUtf8();
    if (url.isEmpty() || !videoView_)
        return;
    if (address.size() > kMaxPlayUrlLength) {
        LUVO_LOG(QStringLiteral("play address refused: %1 bytes").arg(address.size()));
        return;
    }
    MEngineHandle* player = MPlayerCreate(nullptr);
    if (!player)
        return; // no media engine in this run
    MPlayerOpenParams params{};
    params.view = videoView_.data();
    params.right = int(kStageFrame.width());
    params.bottom = int(kStageFrame.height());
    std::memcpy(params.url, address.constData(), size_t(address.size()));
    if (MPlayerOpen(player, &params) != 0 || MPlayerStart(player) != 0) {
        MPlayerDestroy(player);
        return;
    }
    player_ = player;
    playingUrl_ = url;
}

void VideoChatViewController::stopVideo()
{
    if (!player_)
        return;
    MPlayerStop(player_);
    MPlayerDestroy(player_);
    player_ = nullptr;
    playingUrl_.clear();
}

void VideoChatViewController::showLoginView()
{
    showHideLoginPanel(false);
    LuvoBaseViewController::showLoginView();
}

void VideoChatViewController::showHideLoginPanel(bool show)
{
    if (!show) {
        if (loginPanel_)
            removeFromSuperview(loginPanel_);
        return;
    }
    if (loginPanel_)
        return;
    auto* panel = new View(QRectF(0, 368, 320, 200));
    panel->setObjectName(QStringLiteral("roomLoginPanel"));
    setViewBackgroundColor(panel, QColor(255, 255, 255, 235));
    auto* login = new Button(QRectF(60, 70, 200, 44));
    login->setObjectName(QStringLiteral("roomLoginButton"));
    login->setTitleForState(localizedString(QStringLiteral("登录／注册")));
    login->setTitleColorForState(Qt::white);
    setViewBackgroundColor(login, QColor(96, 184, 234));
    login->addTarget(this, [this](Button*) { showLoginView(); });
    addSubview(panel, login);
    addSubview(view(), panel);
    loginPanel_ = panel;
}
