// What a tap on a post does, for the screen that shows the post: the detail screen and its comment
// box (through the doors), the reward panel, the photo browser, the full-screen film, the publish
// menu (the prompt's tap) and deleting the user's own post (asked first, then the request; each
// answer is toasted and kUserNewsDeletedNotification tells the lists). The post views report their
// taps here; a screen that shows posts owns one and hands it to them.
//
//   actions_ = new LuvoNewsPostActions(this);   // this: the screen, also the parent
//   row->newsView()->setActions(actions_);
//
// Main thread only.
#pragma once

#include "platform/uikit/alert_view.h"
#include "platform/uikit/photo_browser.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class LuvoBaseViewController;
class MeInfo;
class MoviePlayerViewController;
class ViewController;

class LuvoNewsPostActions : public QObject, public PhotoBrowserDelegate, public ActionSheetDelegate {
    Q_OBJECT
public:
    // Delete replies with a message of their own.
    static constexpr int kTagCodeNewsNotExist = 6030103;
    static constexpr int kTagCodeNewsNotMine = 6030104;

    // The reward panel of a published post over `screen` (filled by the rewards' folder; until then
    // a reward tap does nothing). `publishMenu` opens the publish menu over `screen`.
    static void setRewardHook(std::function<void(ViewController* screen, int newsId)> hook);
    static void setPublishMenuHook(std::function<void(ViewController* screen)> hook);
    // The reward panel for `newsId` over `screen`, through the hook (nothing without one).
    static void openRewardPanel(ViewController* screen, int newsId);

    // `screen` is also the parent: the actions end with it.
    explicit LuvoNewsPostActions(LuvoBaseViewController* screen);

    LuvoBaseViewController* screen() const { return screen_; }
    // The logged-in user's record, from the screen's context (the post views ask whose post it is).
    std::shared_ptr<MeInfo> currentUser() const;

    void openDetail(int newsId);
    // The card of a post's author (or of the room's host beside the room's posts).
    void openNameCard(int userId);
    // The detail with its comment box open; only for a signed-in user.
    void openComments(int newsId);
    // Only for a signed-in user.
    void openReward(int newsId);
    void openPicture(const QString& address);
    void playFilm(const QString& address);
    void openPublishMenu();
    // Asks first; on yes, `confirmed` runs and the post is deleted.
    void askToDelete(int newsId, std::function<void()> confirmed);
    void deletePost(int newsId);

    // PhotoBrowserDelegate
    int numberOfPhotosInPhotoBrowser(PhotoBrowser*) override { return 1; }
    QString photoBrowserPhotoAtIndex(PhotoBrowser*, int index) override;
    // ActionSheetDelegate
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;

private:
    LuvoBaseViewController* const screen_;
    QPointer<MoviePlayerViewController> moviePlayer_;
    QString picture_;
    int deleting_ = 0; // the post the shown sheet asks about
    std::function<void()> confirmed_;
};
