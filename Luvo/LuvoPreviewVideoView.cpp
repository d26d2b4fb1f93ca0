#include "Luvo/LuvoPreviewVideoView.h"

#include "native/src/engine/mengine.h"
#include "platform/uikit/view.h"

#include <cstring>

namespace {

// The engine's address field holds this many bytes (a longer address is refused, never cut).
constexpr int kMaxUrlBytes = 511;

} // namespace

LuvoPreviewVideoView::LuvoPreviewVideoView(const QRectF& frame, const QString& videoUrl, QWidget* parent)
    : VideoView(parent), videoUrl_(videoUrl)
{
    setObjectName(QStringLiteral("previewVideoView"));
    setViewFrame(this, frame);
    play();
}

LuvoPreviewVideoView::~LuvoPreviewVideoView()
{
    stop();
}

void LuvoPreviewVideoView::play()
{
    const QByteArray address = videoUrl_.toUtf8();
    if (address.isEmpty() || address.size() > kMaxUrlBytes)
        return;
    MEngineHandle* player = MPlayerCreate(nullptr);
    if (!player)
        return; // no media engine in this run
    MPlayerOpenParams params{};
    params.view = this;
    params.right = width();
    params.bottom = height();
    std::memcpy(params.url, address.constData(), size_t(address.size()));
    if (MPlayerOpen(player, &params) != 0 || MPlayerStart(player) != 0) {
        MPlayerDestroy(player);
        return;
    }
    player_ = player;
}

void LuvoPreviewVideoView::stop()
{
    if (!player_)
        return;
    MPlayerStop(player_);
    MPlayerDestroy(player_);
    player_ = nullptr;
}

void LuvoPreviewVideoView::onVideoStop()
{
    stop();
    removeFromSuperview(this); // released once detached
}
