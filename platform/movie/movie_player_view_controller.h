// The full-screen form of the movie player: a screen of its own, black, the clip fitted inside it,
// with a done button at the top that closes it. The caller presents it and starts the clip; the
// player's playbackDidFinish is the caller's to answer (usually by dismissing the screen).
//
//   auto* movie = new MoviePlayerViewController(QUrl(address));
//   top->presentViewController(movie, true);
//   movie->moviePlayer()->play();
//
// Main thread only.
#pragma once

#include "platform/movie/movie_player.h"
#include "platform/uikit/view_controller.h"

#include <QUrl>

class Button;

class MoviePlayerViewController : public ViewController {
    Q_OBJECT
public:
    explicit MoviePlayerViewController(const QUrl& contentUrl, QObject* parent = nullptr);
    ~MoviePlayerViewController() override;

    MoviePlayerController* moviePlayer() const { return player_; }
    Button* doneButton() const { return done_; }

protected:
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    MoviePlayerController* player_;
    Button* done_ = nullptr;
};
