// The profile card of one user: a scrolling page with a stretching header (banner, round portrait,
// stage line, follows and fans), the base information (nickname, gender, family medal, id or lucky
// number, city, host and rich levels), and under it, one after the other, the profile photos, the
// latest post, the property grid (props, cars, lucky numbers, show tickets) and the user's groups.
// Another user's card has a bottom bar (private chat, follow or unfollow, report); the logged-in
// user's own card has "Edit" instead. A card opened without an id (userId 0) is the logged-in
// user's own card, where photos are added and deleted and the default car and the worn lucky
// number are chosen.
//
//   auto* card = new LuvoNameCardViewController;
//   card->setUserId(userId);
//   nav->pushViewController(card, true);
//
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/NameCard/LuvoNameCardDataSource.h"
#include "Luvo/NameCard/LuvoNameCardHeader.h"

#include "platform/uikit/alert_view.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/photo_browser.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

class Button;
class ImageView;
class LuvoNameCardBaseInfoView;
class LuvoNameCardBottomBar;
class LuvoNameCardGroupsSection;
class LuvoNameCardNewsSection;
class Label;
class LuvoNewsPostActions;
class LuvoPhotoUpload;
class View;

class LuvoNameCardViewController : public LuvoBaseViewController,
                                   public ScrollViewDelegate,
                                   public ActionSheetDelegate,
                                   public PhotoBrowserDelegate {
    Q_OBJECT
public:
    static constexpr int kTagAddPhotoSheet = -1;
    static constexpr qreal kTileWidth = 98;
    static constexpr qreal kTileHeight = 62;

    explicit LuvoNameCardViewController(QObject* parent = nullptr);
    ~LuvoNameCardViewController() override;

    // Before the card is shown; 0: the logged-in user's own card.
    void setUserId(int userId);
    int userId() const { return userId_; }
    LuvoNameCardDataSource* dataSource() const { return source_; }
    int contentHeight() const { return contentHeight_; }
    const QList<LuvoXMPPGroupObjectPtr>& groupListArray() const { return groupListArray_; }

    // --- Views (tests look at them) --------------------------------------------------------------
    ScrollView* scrollView() const { return scrollView_; }
    LuvoNameCardHeader* header() const { return header_; }
    ImageView* imgBanner() const { return header_ ? header_->imgBanner() : nullptr; }
    ImageView* imgHeadIcon() const { return header_ ? header_->imgHeadIcon() : nullptr; }
    Label* lblStage() const { return header_ ? header_->lblStage() : nullptr; }
    Button* btnStage() const { return header_ ? header_->btnStage() : nullptr; }
    Button* btnFollowCount() const { return header_ ? header_->btnFollowCount() : nullptr; }
    Button* btnFansCount() const { return header_ ? header_->btnFansCount() : nullptr; }
    LuvoNameCardBaseInfoView* baseInfo() const { return baseInfo_; }
    View* photoView() const { return photoView_; }
    ScrollView* photoStrip() const { return photoStrip_; }
    LuvoNameCardNewsSection* newsView() const { return newsSection_; }
    View* provertyView() const { return provertyView_; }
    View* provertyContentView() const { return provertyContentView_; }
    LuvoNameCardGroupsSection* groupView() const { return groupSection_; }
    LuvoNameCardBottomBar* bottomBar() const { return bottomBar_; }
    Button* btnReport() const { return btnReport_; }
    Button* btnMask() const { return btnMask_; }

    // --- Actions ---------------------------------------------------------------------------------
    void onBtnFollow();
    void onBtnUnfollow();
    void onBtnChat();
    void onBtnStage();
    void onBtnFollowCount();
    void onBtnFansCount();
    void onRightBarBtn();
    void onBtnMore();
    void onBtnMask();
    void onBtnReport();
    void onBtnHeadIconMask();
    void onPhotoTouch(int index);
    void onCarTouch(int ucId);
    void onLuckyIdTouch(int luckyId);
    void onNewsViewClicked();
    void onBtnFamilyMedal();
    // The picked picture, as the picker hands it over, is uploaded.
    void uploadPhoto(const ImagePtr& image);

    // --- Layout ----------------------------------------------------------------------------------
    // As the card reappears: the own card first takes the logged-in user's figures again (balance,
    // follows, portrait, name, city, fans), then the header and the groups are laid out. Also for a
    // change made while the card stays on top (a purchase).
    void updateUserView();
    void layoutView();
    void layoutUserIdView();
    void layoutPhotoScrollView();
    void layoutNewsView();
    void updateNewsView();
    void layoutProvertyView();
    void updateGroupView();
    void layoutGroupView();
    // The group's profile: back to it when it is below on the stack, else pushed.
    void openGroup(int groupId);

    // --- Protocols -------------------------------------------------------------------------------
    void xmppManagerDidFetchUserGroupList(const std::shared_ptr<LuvoXMPPGroupListMsg>& msg);
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;
    int numberOfPhotosInPhotoBrowser(PhotoBrowser* browser) override;
    QString photoBrowserPhotoAtIndex(PhotoBrowser* browser, int index) override;
    QString photoBrowserCaptionForPhotoAtIndex(PhotoBrowser* browser, int index) override;
    void autoLoginDidCompleted(bool succeeded) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void buildHeader();
    void buildSections();
    void buildBottomBar();
    void updateUserInfo();
    void updateProveryInfo();
    void checkFollow();
    void followSetting();
    void unFollowSetting();
    void closeReportPopup();
    void onReceiveFollowNotification(const QVariantMap& info);
    void onUserNewsUpdated(const QVariantMap& info);
    void showFansCount();
    void placeSection(QWidget* section);
    void setContentBottom(qreal bottom);
    void viewPhoto(int index);
    void deletePhoto(int index);
    void onAddPhotoButtonClicked();
    LuvoPhotoUpload* photoUpload(); // made on first use
    struct TileFlow;
    void addPropTiles(TileFlow& flow);
    void addCarTiles(TileFlow& flow, bool choosing);
    void addLuckyIdTiles(TileFlow& flow, bool choosing);
    void addTicketTiles(TileFlow& flow);
    QWidget* tileWithTag(int tag) const;
    void moveMark(int oldTag, int newTag, const QString& mark);
    void pushOnNav(ViewController* screen);
    bool isOwnShownRecord() const;

    int userId_ = 0;
    LuvoNameCardDataSource* source_ = nullptr;
    LuvoNewsPostActions* postActions_ = nullptr; // the latest post's taps
    QList<LuvoXMPPGroupObjectPtr> groupListArray_;
    int contentHeight_ = 0;
    QPointer<PhotoBrowser> headIconBrowser_;
    bool provertyLaidOut_ = false;

    ScrollView* scrollView_ = nullptr;
    LuvoNameCardHeader* header_ = nullptr; // banner, portrait, stage line, counts
    LuvoNameCardBaseInfoView* baseInfo_ = nullptr;
    View* photoView_ = nullptr;
    ScrollView* photoStrip_ = nullptr;
    LuvoNameCardNewsSection* newsSection_ = nullptr;
    View* provertyView_ = nullptr;
    View* provertyContentView_ = nullptr;
    LuvoNameCardGroupsSection* groupSection_ = nullptr;
    LuvoNameCardBottomBar* bottomBar_ = nullptr;
    Button* btnReport_ = nullptr;
    Button* btnMask_ = nullptr;
    LuvoPhotoUpload* upload_ = nullptr;
};
