// The normal room (room mode below 1). It joins the room once it has appeared, plays the stream the
// room's stream-address frame names on its video stage, and prompts a guest with a login panel of
// its own, over the room, instead of the login screen.
#pragma once

#include "Luvo/LuvoBaseVideoViewController.h"

#include "platform/media/video_view.h"

struct MEngineHandle;

class VideoChatViewController : public LuvoBaseVideoViewController {
    Q_OBJECT
public:
    using LuvoBaseVideoViewController::LuvoBaseVideoViewController;
    ~VideoChatViewController() override;

    // The longest play address the engine takes (a longer one is refused, never cut).
    static constexpr int kMaxPlayUrlLength = 511;

    // Hides the room's login panel, then opens the login screen.
    void showLoginView();
    // YES lays the room's login panel over the room, NO takes it away.
    void showHideLoginPanel(bool show) override;
    QWidget* loginPanel() const { return loginPanel_; }

    // Plays videoUrl() on the stage; the player already playing that address is kept.
    void playVideo() override;
    void stopVideo() override;
    // Whether the room joins by itself the first time it appears (as the application opens it);
    // otherwise its owner calls connectRoom().
    void setJoinsWhenShown(bool joins) { joinsWhenShown_ = joins; }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool hasOwnLoginPanel() const override { return true; }

private:
    QPointer<QWidget> loginPanel_;
    QPointer<VideoView> videoView_;
    MEngineHandle* player_ = nullptr;
    QString playingUrl_;
    bool joinsWhenShown_ = false;
    bool joined_ = false;
};
