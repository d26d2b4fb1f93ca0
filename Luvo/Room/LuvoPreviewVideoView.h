// The preview clip of a paid show, over the room's stage before the show starts: played by the
// platform's movie player in a loop, without controls, fitted inside the view. Main thread only.
#pragma once

#include "platform/movie/movie_player.h"
#include "platform/uikit/view.h"

#include <QPointer>

class LuvoPreviewVideoView : public View {
    Q_OBJECT
public:
    LuvoPreviewVideoView(const QRectF& frame, const QString& videoUrl, QWidget* parent = nullptr);
    ~LuvoPreviewVideoView() override;

    QString videoUrl() const { return videoUrl_; }
    bool isPlaying() const;
    MoviePlayerController* moviePlayer() const { return moviePlayer_; }
    // Makes the player when there is none yet, then plays: a second call only plays.
    void initWithFrameWithVideoURL(const QRectF& frame, const QString& videoUrl);
    // Stops the preview and takes the view away.
    void onVideoStop();

private:
    QString videoUrl_;
    QPointer<MoviePlayerController> moviePlayer_;
};
