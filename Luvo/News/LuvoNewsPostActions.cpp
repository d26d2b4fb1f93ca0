/*
 * Carries out what a user can do with a post from a screen: open its detail or comments, reward
 * it, view its picture, play its film, delete it. Navigation goes through the app object in the
 * screen's context, while the reward panel and publish menu are reached through process-wide hooks
 * that must be set first, otherwise those calls do nothing. Deleting takes two steps: askToDelete
 * keeps the id and callback, and the sheet's answer leads to deletePost, which announces success
 * by notification.
 */
#include "Luvo/News/LuvoNewsPostActions.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include "platform/movie/movie_player_view_controller.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

namespace {

// Actions recorded for the behaviour collector.
constexpr int kActionOpenDetail = 143;
constexpr int kActionComment = 92;
constexpr int kActionReward = 91;

// A function-local static is built on first use, so a hook can be set even during another file's
// static initialisation. It starts empty, hence the tests before each call.
std::function<void(ViewController*, int)>& rewardHook()
{
    static std::function<void(ViewController*, int)> hook;
    return hook;
}

std::function<void(ViewController*)>& publishMenuHook()
{
    static std::function<void(ViewController*)> hook;
    return hook;
}

NavigationController* appNavigation(LuvoEntryPoints* app)
{
    return app ? app->navController() : nullptr;
}

// Does nothing without an app or navigation controller, or when the app makes no detail screen.
void pushDetail(LuvoEntryPoints* app, int newsId, bool toComment, bool hidesBottomBar)
{
    NavigationController* nav = appNavigation(app);
    if (!nav)
        return;
    if (ViewController* detail = app->makeNewsDetailViewController(newsId, toComment)) {
        // Set before the push, since it concerns how the push itself is shown.
        if (hidesBottomBar)
            detail->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(detail, true);
    }
}

} // namespace

void LuvoNewsPostActions::setRewardHook(std::function<void(ViewController*, int)> hook)
{
    rewardHook() = std::move(hook);
}

void LuvoNewsPostActions::setPublishMenuHook(std::function<void(ViewController*)> hook)
{
    publishMenuHook() = std::move(hook);
}

void LuvoNewsPostActions::openRewardPanel(ViewController* screen, int newsId)
{
    if (rewardHook() && screen)
        rewardHook()(screen, newsId);
}

// The screen is also the QObject parent, so it deletes this object along with itself.
LuvoNewsPostActions::LuvoNewsPostActions(LuvoBaseViewController* screen) : QObject(screen), screen_(screen)
{}

std::shared_ptr<MeInfo> LuvoNewsPostActions::currentUser() const
{
    return screen_->context().user();
}

void LuvoNewsPostActions::openNameCard(int userId)
{
    if (LuvoEntryPoints* app = screen_->context().app)
        app->showNameCard(userId);
}

void LuvoNewsPostActions::openDetail(int newsId)
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionOpenDetail, screen_);
    pushDetail(screen_->context().app, newsId, false, true);
}

void LuvoNewsPostActions::openComments(int newsId)
{
    // Recorded ahead of the login check, so a tap by a logged-out user is counted too.
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionComment, screen_);
    if (!screen_ || !screen_->isUserLogined())
        return;
    pushDetail(screen_->context().app, newsId, true, false);
}

void LuvoNewsPostActions::openReward(int newsId)
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionReward, screen_);
    if (!screen_ || !screen_->isUserLogined())
        return;
    openRewardPanel(screen_, newsId);
}

void LuvoNewsPostActions::openPicture(const QString& address)
{
    NavigationController* nav = appNavigation(screen_->context().app);
    if (!nav)
        return;
    // Stored before the browser exists, because the browser gets the address back through
    // photoBrowserPhotoAtIndex.
    picture_ = address;
    auto* browser =
        new PhotoBrowser(this, [](ImageView* view, const QString& url) { WebImage::setImageWithURL(view, url); });
    browser->setDisplayActionButton(true);
    browser->setInitialPageIndex(0);
    nav->pushViewController(browser, true);
}

QString LuvoNewsPostActions::photoBrowserPhotoAtIndex(PhotoBrowser*, int index)
{
    // There is one picture, so index 0 gives its address and index 1, say, gives a null string.
    return index == 0 ? picture_ : QString();
}

void LuvoNewsPostActions::playFilm(const QString& address)
{
    if (!screen_ || address.isEmpty())
        return;
    auto* movie = new MoviePlayerViewController(QUrl(address));
    moviePlayer_ = movie;
    // Connected before play() so that an early finish is not missed. Clearing moviePlayer_
    // afterwards keeps a repeated signal from dismissing the screen again, and `this` as context
    // drops the connection when this object is destroyed.
    connect(movie->moviePlayer(), &MoviePlayerController::playbackDidFinish, this, [this] {
        // The player's screen closes with its clip.
        if (screen_ && moviePlayer_)
            screen_->dismissViewController(true);
        moviePlayer_ = nullptr;
    });
    screen_->presentViewController(movie, true);
    movie->moviePlayer()->play();
}

void LuvoNewsPostActions::openPublishMenu()
{
    if (publishMenuHook())
        publishMenuHook()(screen_);
}

void LuvoNewsPostActions::askToDelete(int newsId, std::function<void()> confirmed)
{
    if (!screen_)
        return;
    // The sheet answers after this method has returned, so the id and callback wait in members.
    // With newsId 7, choosing Delete ends in deletePost(7).
    deleting_ = newsId;
    confirmed_ = std::move(confirmed);
    auto* sheet = new ActionSheet(localizedString(QStringLiteral("Are you sure you want to delete")), this,
                                  localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Delete")));
    sheet->showInView(screen_->view());
}

void LuvoNewsPostActions::actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex)
{
    // Cancel, or any index other than the destructive one, leaves the post alone.
    if (buttonIndex != actionSheet->destructiveButtonIndex())
        return;
    // Runs as soon as the user agrees, before the network check and the server's reply, so it must
    // not be taken as proof that the post is gone.
    if (confirmed_)
        confirmed_();
    deletePost(deleting_);
}

void LuvoNewsPostActions::deletePost(int newsId)
{
    if (!screen_ || !LuvoTools::checkNetworkConnection())
        return;
    LuvoBaseViewController* screen = screen_;
    // Shown only once the checks above have passed; from here both callbacks must hide it.
    screen->showLoadingView(QString());
    auto param = std::make_shared<HttpRequestDeleteNewsParam>();
    param->newsId = newsId;
    LuvoRequest::send(
        this, param,
        [screen, newsId](const HttpResponseResult&) {
            screen->hideLoadingView();
            // The id travels with the notification so that observers can tell which post to drop.
            NotificationCenter::defaultCenter().post(kUserNewsDeletedNotification,
                                                     {{QStringLiteral("newsId"), newsId}});
            screen->showToastView(localizedString(QStringLiteral("News Delete Success")));
        },
        [screen](const LuvoRequest::Failure& failure) {
            screen->hideLoadingView();
            if (LuvoRequest::isTokenRefused(failure))
                return; // the invalid-login alert speaks
            // A failure without a reply counts as code 0 instead of its tagCode. A code matching
            // neither case below keeps the general failure text.
            const int code = failure.isNoReply() ? 0 : failure.tagCode;
            QString text = localizedString(QStringLiteral("News Delete Failed"));
            if (code == kTagCodeNewsNotExist)
                text = localizedString(QStringLiteral("News not exist"));
            else if (code == kTagCodeNewsNotMine)
                text = localizedString(QStringLiteral("News not belong to this user"));
            screen->showToastView(text);
        });
}
