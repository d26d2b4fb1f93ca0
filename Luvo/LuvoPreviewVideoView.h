// The preview of a paid show, without controls, over the room's stage. Plays the preview address
// through the media engine's player when one is there. Main thread only.
#pragma once

#include "platform/media/video_view.h"

struct MEngineHandle;

class LuvoPreviewVideoView : public VideoView {
    Q_OBJECT
public:
    LuvoPreviewVideoView(const QRectF& frame, const QString& videoUrl, QWidget* parent = nullptr);
    ~LuvoPreviewVideoView() override;

    QString videoUrl() const { return videoUrl_; }
    bool isPlaying() const { return player_ != nullptr; }
    // Stops the preview and takes the view away.
    void onVideoStop();

private:
    void play();
    void stop();

    QString videoUrl_;
    MEngineHandle* player_ = nullptr;
};
