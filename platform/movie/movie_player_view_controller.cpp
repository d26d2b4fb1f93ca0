/*
 * Builds the screen in two stages: the constructor makes and configures the player, and loading
 * places its view and the done button, which later layout passes keep filled and on top.
 */
#include "platform/movie/movie_player_view_controller.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

MoviePlayerViewController::MoviePlayerViewController(const QUrl& contentUrl, QObject* parent)
    : ViewController(parent), player_(new MoviePlayerController(contentUrl, this))
{
    player_->setControlStyle(MoviePlayerController::ControlStyle::Fullscreen);
    player_->setScalingMode(MoviePlayerController::ScalingMode::AspectFit);
}

MoviePlayerViewController::~MoviePlayerViewController()
{
    // The player is a child object that the QObject base deletes later, so it is still alive here
    // to be stopped.
    player_->stop();
}

void MoviePlayerViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setViewBackgroundColor(view(), Qt::black);
    addSubview(view(), player_->view());
    done_ = new Button(QRectF(8, 24, 60, 32), view());
    done_->setObjectName(QStringLiteral("movieDoneButton"));
    done_->setTitleForState(localizedString(QStringLiteral("Done")));
    done_->setTitleFont(systemFontOfSize(15));
    done_->setTitleColorForState(Qt::white);
    done_->addTarget(this, [this](Button*) {
        // Without a presenter the button only stops the clip.
        player_->stop();
        if (presentingViewController())
            presentingViewController()->dismissViewController(true);
    });
}

void MoviePlayerViewController::viewWillLayoutSubviews()
{
    setViewFrame(player_->view(), viewBounds(view()));
    // The movie view fills the bounds, so the button must stay above it.
    if (done_)
        done_->raise();
}
