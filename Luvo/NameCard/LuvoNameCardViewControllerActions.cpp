// What the card does when it is touched: follow and unfollow with the follow notification, private
// chat and the stage, the counts, the report pop-up, the portrait and the photos, and the news,
// family and group rows.
#include "Luvo/NameCard/LuvoNameCardViewController.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/NameCard/LuvoFansAndFollowsViewController.h"
#include "Luvo/NameCard/LuvoMyFollowController.h"
#include "Luvo/NameCard/LuvoMySettingViewController.h"
#include "Luvo/NameCard/LuvoNameCardBottomBar.h"
#include "Luvo/NameCard/LuvoPhotoUpload.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"

namespace {

// Passed to the data collector by onBtnStage, together with the room id, each time the stage
// button is pressed.
constexpr int kActionEnterRoom = 43;
constexpr int kPictureTypePhoto = 2;

QString actionText(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

// Not every record carries the uploaded original: the largest size it names opens instead.
QString largestPortrait(const UserInfo& user)
{
    // The addresses are tried from the largest size down and the first one not empty wins. A
    // record with only the 256 and 128 addresses filled opens the 256 picture.
    for (const QString* url :
         {&user.portrait_path_original, &user.portrait_path_1280, &user.portrait_path_256, &user.portrait_path_128}) {
        if (!url->isEmpty())
            return *url;
    }
    // With no address at all the result is empty, and the portrait browser gets an empty address
    // for its one page.
    return {};
}

} // namespace

using Outcome = LuvoNameCardDataSource::Outcome;

// ---- Follow --------------------------------------------------------------------------------------

void LuvoNameCardViewController::followSetting()
{
    // Only the unfollow button is hidden. The follow button is not touched, so showing it is up to
    // the caller or to onReceiveFollowNotification.
    setViewHidden(bottomBar_->btnUnfollow(), true);
}

// The counterpart of followSetting: it hides the follow button and leaves the unfollow button as
// it is.
void LuvoNameCardViewController::unFollowSetting()
{
    setViewHidden(bottomBar_->btnFollow(), true);
}

void LuvoNameCardViewController::checkFollow()
{
    // Without a login there is no relation to ask about, so the follow button is offered straight
    // away and no request is made.
    if (!context().app || !context().app->isUserLogined()) {
        setViewHidden(bottomBar_->btnFollow(), false);
        setViewHidden(bottomBar_->btnUnfollow(), true);
        return;
    }
    // The answer has three cases: following, not following, and no value when it could not be
    // found out. With a value, exactly one of the two buttons ends up visible.
    source_->checkFollow([this](std::optional<bool> following) {
        if (!following)
            return; // the buttons stay as they stand
        setViewHidden(bottomBar_->btnUnfollow(), !*following);
        setViewHidden(bottomBar_->btnFollow(), *following);
    });
}

void LuvoNameCardViewController::onBtnFollow()
{
    closeReportPopup();
    if (!isUserLogined())
        return;
    // The user's own card can also be opened by id, and then the follow button has to refuse. The
    // same test guards onBtnChat.
    if (userId_ != 0 && userId_ == source_->myUserId()) {
        showToastView(actionText("You can not concern yourself"));
        return;
    }
    if (!LuvoTools::checkNetworkConnection())
        return;
    // The unfollow button stays hidden while the request runs. The callback below settles both
    // buttons when it fails.
    followSetting();
    showLoadingView(actionText("正在加载..."));
    source_->follow([this](Outcome outcome) {
        hideLoadingView();
        if (outcome == Outcome::Success) {
            unFollowSetting(); // the notification has shown the unfollow button
            return;
        }
        // A refused or unanswered follow leaves the user where they were: the follow button
        // shows again, rather than no button at all.
        setViewHidden(bottomBar_->btnFollow(), false);
        setViewHidden(bottomBar_->btnUnfollow(), true);
    });
}

void LuvoNameCardViewController::onBtnUnfollow()
{
    closeReportPopup();
    if (!LuvoTools::checkNetworkConnection())
        return;
    // Hides the follow button for the time of the request, so that the pair does not change before
    // the outcome is known.
    unFollowSetting();
    showLoadingView(actionText("正在加载..."));
    source_->unFollow([this](Outcome outcome) {
        hideLoadingView();
        // On success only the unfollow button is hidden here. The follow button is brought back by
        // onReceiveFollowNotification when it is told that `followed` is false.
        if (outcome == Outcome::Success) {
            followSetting();
            return;
        }
        // A failed unfollow leaves the user followed, so the unfollow button returns and the
        // follow button stays hidden.
        setViewHidden(bottomBar_->btnUnfollow(), false);
        setViewHidden(bottomBar_->btnFollow(), true);
    });
}

void LuvoNameCardViewController::onReceiveFollowNotification(const QVariantMap& info)
{
    // The notification can be about another user, for example one followed on a different screen.
    // Such a change must not touch this card's buttons or count.
    if (info.value(QStringLiteral("userId")).toInt() != userId_)
        return;
    const bool followed = info.value(QStringLiteral("followed")).toBool();
    setViewHidden(bottomBar_->btnFollow(), followed);
    setViewHidden(bottomBar_->btnUnfollow(), !followed);
    // The count is adjusted in the card's own record instead of being loaded again: 120 fans
    // become 121 after a follow and 119 after an unfollow. The label is then redrawn from that
    // record.
    source_->userInfo()->fansCount += followed ? 1 : -1;
    showFansCount();
}

// ---- Chat, stage and counts ----------------------------------------------------------------------

void LuvoNameCardViewController::onBtnChat()
{
    closeReportPopup();
    if (!isUserLogined())
        return;
    if (userId_ != 0 && userId_ == source_->myUserId()) {
        showToastView(actionText("You can not chat with yourself"));
        return;
    }
    const std::shared_ptr<MeInfo>& info = source_->userInfo();
    // A private chat is held by entering a room, and the room id is the user's own id, as in
    // onBtnStage. The extra values name the person to chat with.
    context().app->enterVideoChatRoomWithExtraInfo(info->userId,
                                                   {{QStringLiteral("PrivateChat"), true},
                                                    {QStringLiteral("ShowPrivateChatAfterViewWillAppear"), 0.8},
                                                    {QStringLiteral("ChatUserId"), info->userId},
                                                    {QStringLiteral("ChatNickName"), info->nickname}});
}

void LuvoNameCardViewController::onBtnStage()
{
    // userId_ is 0 on a card opened without an id, so the logged-in user's id stands in for it. A
    // card for user 5021 enters room 5021.
    const int roomId = userId_ != 0 ? userId_ : source_->myUserId();
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(
        kActionEnterRoom, this, QVariantMap{{QStringLiteral("roomId"), QString::number(roomId)}});
    if (context().app)
        context().app->enterVideoChatRoomWithExtraInfo(roomId,
                                                       {{QStringLiteral("roomMode"), source_->userInfo()->roomMode}});
}

void LuvoNameCardViewController::onBtnFollowCount()
{
    const std::shared_ptr<MeInfo>& info = source_->userInfo();
    // With nobody to list, the tap does nothing rather than open an empty screen. onBtnFansCount
    // keeps the same rule.
    if (info->followCount <= 0)
        return;
    // The own follows have their own screen, with the managed rooms beside them.
    if (source_->isOwnCard())
        pushOnNav(new LuvoMyFollowController);
    else
        pushOnNav(
            new LuvoFansAndFollowsViewController(source_->shownUserId(), LuvoFansAndFollowsViewController::kFollows));
}

void LuvoNameCardViewController::onBtnFansCount()
{
    if (source_->userInfo()->fansCount <= 0)
        return;
    pushOnNav(new LuvoFansAndFollowsViewController(source_->shownUserId(), LuvoFansAndFollowsViewController::kFans));
}

void LuvoNameCardViewController::onRightBarBtn()
{
    pushOnNav(new LuvoMySettingViewController);
}

// ---- Report pop-up -------------------------------------------------------------------------------

void LuvoNameCardViewController::onBtnMore()
{
    bottomBar_->btnMore()->setSelected(true);
    setViewHidden(btnMask_, false);
    setViewHidden(btnReport_, false);
    // The order matters: the mask is raised over the page first, then the report button over the
    // mask. The other way round the mask would cover the button and take its taps.
    btnMask_->raise();
    btnReport_->raise();
}

// Called first by follow, unfollow, chat and report, so that the pop-up does not stay open over
// what they show. Calling it while the pop-up is closed changes nothing.
void LuvoNameCardViewController::closeReportPopup()
{
    setViewHidden(btnReport_, true);
    setViewHidden(btnMask_, true);
    bottomBar_->btnMore()->setSelected(false);
}

void LuvoNameCardViewController::onBtnMask()
{
    closeReportPopup();
}

void LuvoNameCardViewController::onBtnReport()
{
    closeReportPopup();
    if (!LuvoTools::checkNetworkConnection())
        return;
    reportUserInRoomNews(userId_, 0, 0);
}

// ---- Portrait and photos -------------------------------------------------------------------------

void LuvoNameCardViewController::pushOnNav(ViewController* screen)
{
    // pushOnNav takes over the screen it is given: it is either pushed or, without a navigation
    // controller, deleted. Callers must not use the pointer afterwards. Null is accepted, which
    // lets the app's make functions return nothing.
    if (!screen)
        return;
    if (NavigationController* nav = navigationController())
        nav->pushViewController(screen, true);
    else
        delete screen;
}

void LuvoNameCardViewController::onBtnHeadIconMask()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    auto* browser =
        new PhotoBrowser(this, [](ImageView* view, const QString& url) { WebImage::setImageWithURL(view, url); });
    browser->setDisplayActionButton(true);
    // Set before the push, because the delegate methods below compare against it to tell the
    // portrait browser from a photo browser. Being a QPointer, it turns null when the browser is
    // destroyed.
    headIconBrowser_ = browser;
    pushOnNav(browser);
}

int LuvoNameCardViewController::numberOfPhotosInPhotoBrowser(PhotoBrowser* browser)
{
    // Both kinds of browser share this delegate. The portrait browser has a single page; any other
    // browser shows the user's photo list, which may not be there yet and then counts as 0.
    if (browser == headIconBrowser_)
        return 1;
    const auto& photos = source_->photos();
    return photos ? int(photos->size()) : 0;
}

QString LuvoNameCardViewController::photoBrowserPhotoAtIndex(PhotoBrowser* browser, int index)
{
    if (browser == headIconBrowser_)
        return index == 0 ? largestPortrait(*source_->userInfo()) : QString();
    // photoAt can give nothing for an index, and the browser then gets an empty address instead of
    // a null being followed.
    const auto photo = source_->photoAt(index);
    return photo ? photo->photoURL : QString();
}

QString LuvoNameCardViewController::photoBrowserCaptionForPhotoAtIndex(PhotoBrowser* browser, int index)
{
    if (browser == headIconBrowser_)
        return index == 0 ? source_->userInfo()->nickname : QString();
    const auto photo = source_->photoAt(index);
    return photo ? photo->photoName : QString();
}

void LuvoNameCardViewController::onPhotoTouch(int index)
{
    // Only a card opened without an id can change its photos. On any other card, even the user's
    // own opened by id, a tap goes directly to the browser.
    if (!source_->isOpenedWithoutId()) {
        viewPhoto(index);
        return;
    }
    const auto& photos = source_->photos();
    const int count = photos ? int(photos->size()) : 0;
    // The place after the last photo is the add tile. With 3 photos, indexes 0 to 2 are photos and
    // 3 adds one; with none, index 0 is the add tile.
    if (index == count) {
        onAddPhotoButtonClicked();
        return;
    }
    auto* sheet = new ActionSheet(actionText("Select Options"), this, actionText("Cancel"), actionText("Delete Photo"),
                                  {actionText("View Photo")});
    sheet->setObjectName(QStringLiteral("photoOptionsSheet"));
    // The tag carries the photo's index to actionSheetClickedButtonAtIndex. Indexes start at 0, so
    // they cannot be confused with kTagAddPhotoSheet, which is -1.
    sheet->setTag(index);
    sheet->showInView(view());
}

void LuvoNameCardViewController::viewPhoto(int index)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    auto* browser =
        new PhotoBrowser(this, [](ImageView* view, const QString& url) { WebImage::setImageWithURL(view, url); });
    browser->setDisplayActionButton(true);
    // headIconBrowser_ is left alone here, so the delegate methods serve this browser from the
    // photo list, starting at the tapped photo.
    browser->setInitialPageIndex(index);
    pushOnNav(browser);
}

void LuvoNameCardViewController::deletePhoto(int index)
{
    showLoadingView(QString());
    source_->deletePhoto(index, [this](Outcome outcome) {
        hideLoadingView();
        if (outcome == Outcome::TokenInvalid)
            return; // the invalid-login alert answers it
        // The invalid login has to be sorted out before this test, otherwise the user would get a
        // failure message on top of the alert.
        if (outcome != Outcome::Success) {
            showToastView(actionText("Failed to delete photos"));
            return;
        }
        showToastView(actionText("Photo Delete Success"));
        // The strip is laid out again only after a success, when the list has really changed.
        layoutPhotoScrollView();
    });
}

void LuvoNameCardViewController::onAddPhotoButtonClicked()
{
    auto* sheet = new ActionSheet(actionText("AddPhoto"), this, actionText("Cancel"), QString(),
                                  {actionText("ChoosePhoto"), actionText("TakePhoto")});
    sheet->setObjectName(QStringLiteral("addPhotoSheet"));
    sheet->setTag(kTagAddPhotoSheet);
    sheet->showInView(view());
}

void LuvoNameCardViewController::actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex)
{
    if (buttonIndex == actionSheet->cancelButtonIndex())
        return;
    if (actionSheet->tag() == kTagAddPhotoSheet) {
        // The other buttons are numbered in the order given to the sheet, so the first is the
        // photo library and the next one the camera.
        const int first = actionSheet->firstOtherButtonIndex();
        if (buttonIndex == first)
            photoUpload()->presentPicker(ImagePickerController::SourceType::PhotoLibrary);
        else if (buttonIndex == first + 1)
            photoUpload()->presentPicker(ImagePickerController::SourceType::Camera);
        return;
    }
    // Any other sheet is the photo options sheet, whose tag is the index of the touched photo.
    const int index = actionSheet->tag();
    // Deleting is checked for a connection here, while viewPhoto makes that check itself.
    if (buttonIndex == actionSheet->destructiveButtonIndex()) {
        if (LuvoTools::checkNetworkConnection())
            deletePhoto(index);
    } else if (buttonIndex == actionSheet->firstOtherButtonIndex()) {
        viewPhoto(index);
    }
}

LuvoPhotoUpload* LuvoNameCardViewController::photoUpload()
{
    // One helper is made on first use and kept for later uploads, from the picker as well as from
    // uploadPhoto.
    if (!upload_) {
        upload_ = new LuvoPhotoUpload(
            this, {QStringLiteral("photoPicker"), false, kPictureTypePhoto, actionText("Photo Upload Failed")},
            [this](int photoId, const QString& photoUrl, const QString& thumbUrl) {
                // The new photo has to be in the data source before the layout runs, since the
                // strip is drawn from that list.
                source_->appendPhoto(photoId, photoUrl, thumbUrl);
                showToastView(actionText("Photo Upload Success"));
                layoutPhotoScrollView();
            });
    }
    return upload_;
}

void LuvoNameCardViewController::uploadPhoto(const ImagePtr& image)
{
    photoUpload()->upload(image);
}

// ---- News, family and the automatic login ---------------------------------------------------------

void LuvoNameCardViewController::onNewsViewClicked()
{
    // The id comes from the loaded record and not from userId_, which is 0 on a card opened
    // without an id.
    const std::shared_ptr<MeInfo>& info = source_->userInfo();
    if (context().app)
        pushOnNav(context().app->makeUserNewsViewController(info->userId, info->nickname));
}

void LuvoNameCardViewController::onBtnFamilyMedal()
{
    // Only the first medal counts, and it opens a family only when its type is 1. In every other
    // case the tap does nothing.
    const QList<std::shared_ptr<MedalInfo>>& medals = source_->medals();
    if (medals.isEmpty() || medals.first()->medalType != 1 || !context().app)
        return;
    pushOnNav(context().app->makeFamilyDetailsViewController(medals.first()->familyId));
}

void LuvoNameCardViewController::autoLoginDidCompleted(bool succeeded)
{
    // A success only takes the loading view away. Only a failure is passed on to the base class.
    if (succeeded) {
        hideLoadingView();
        return;
    }
    LuvoBaseViewController::autoLoginDidCompleted(succeeded);
}
