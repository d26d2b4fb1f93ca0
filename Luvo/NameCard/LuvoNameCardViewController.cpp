// The card's life cycle, its views, the user-info request and the layout of the header, the photo
// strip and the latest post. Actions are in LuvoNameCardViewControllerActions.cpp, the property grid
// and the groups in LuvoNameCardViewControllerGrid.cpp.
#include "Luvo/NameCard/LuvoNameCardViewController.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoProfileNotifications.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/NameCard/LuvoNameCardBaseInfoView.h"
#include "Luvo/NameCard/LuvoNameCardBottomBar.h"
#include "Luvo/NameCard/LuvoNameCardGroupsSection.h"
#include "Luvo/NameCard/LuvoNameCardHeader.h"
#include "Luvo/NameCard/LuvoNameCardNewsSection.h"
#include "Luvo/NameCard/LuvoNameCardStyle.h"
#include "Luvo/NameCard/LuvoPhotoUpload.h"
#include "Luvo/News/LuvoNewsPostActions.h"

#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kProvertyLabelFontSize = 14;
constexpr QRectF kPhotoStripFrame(10, 10, 300, 73.5);
constexpr QRectF kProvertyLabelFrame(10, 6, 200, 18);
constexpr qreal kReportButtonTitleFontSize = 15;

constexpr qreal kWidth = 320;
constexpr qreal kBaseInfoTop = 160;
constexpr qreal kBaseInfoHeight = 104;
constexpr qreal kBottomBarHeight = LuvoNameCardBottomBar::kHeight;
constexpr qreal kPhotoSlot = 100;

QString loc(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

View* makeSection(const QRectF& frame, QWidget* parent, const char* name)
{
    auto* section = new View(frame, parent);
    namecard_style::styleSection(section, name);
    return section;
}

} // namespace

LuvoNameCardViewController::LuvoNameCardViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    source_ = new LuvoNameCardDataSource([this] { return context(); }, 0, this);
}

LuvoNameCardViewController::~LuvoNameCardViewController()
{
    LuvoXMPPManager::sharedInstance()->unsubscribe(this);
}

void LuvoNameCardViewController::setUserId(int userId)
{
    userId_ = userId;
    delete source_;
    source_ = new LuvoNameCardDataSource([this] { return context(); }, userId, this);
}

bool LuvoNameCardViewController::isOwnShownRecord() const
{
    const int shown = source_->userInfo()->userId;
    return shown != 0 && shown == source_->myUserId();
}

// ---- Loading -------------------------------------------------------------------------------------

void LuvoNameCardViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(loc("个人档案"));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    buildHeader();
    buildSections();
    buildBottomBar();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kFollowStatusChangedNotification,
                       [this](const Notification& note) { onReceiveFollowNotification(note.userInfo); });
    if (!source_->isOwnCard()) {
        checkFollow();
    } else {
        center.addObserver(this, kMyInfoChangedNotification, [this](const Notification&) { layoutView(); });
        setTitle(loc("我的档案"));
        checkFollow();
        setRightBarItemAction(loc("Edit"), [this] { onRightBarBtn(); });
        scrollView_->setContentInset({});
    }
    contentHeight_ = int(viewFrame(baseInfo_).bottom() + 10);
    LuvoXMPPManager* service = LuvoXMPPManager::sharedInstance();
    service->information().events().didFetchUserGroupList.subscribe(
        this, &LuvoNameCardViewController::xmppManagerDidFetchUserGroupList);
    updateUserInfo();
    center.addObserver(this, kUserNewsUpdatedNotification,
                       [this](const Notification& note) { onUserNewsUpdated(note.userInfo); });
    center.addObserver(this, QString::fromLatin1(kUserMedalUpdatedNotification), [this](const Notification&) {
        // Only the logged-in user leaves a family; another user's medal stays on that user's card.
        if (source_->isOwnCard())
            source_->dropFamilyMedal();
    });
    setViewHidden(scrollView_, true);
}

void LuvoNameCardViewController::buildHeader()
{
    scrollView_ = new ScrollView(viewBounds(view()), view());
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    scrollView_->setDelegate(this);
    scrollView_->setAlwaysBounceVertical(true);

    header_ = new LuvoNameCardHeader(kWidth);
    header_->onHeadIcon = [this] { onBtnHeadIconMask(); };
    header_->onStage = [this] { onBtnStage(); };
    header_->onFollowCount = [this] { onBtnFollowCount(); };
    header_->onFansCount = [this] { onBtnFansCount(); };
    addSubview(scrollView_, header_);

    baseInfo_ = new LuvoNameCardBaseInfoView(QRectF(0, kBaseInfoTop, kWidth, kBaseInfoHeight));
    baseInfo_->onFamilyMedal = [this] { onBtnFamilyMedal(); };
    addSubview(scrollView_, baseInfo_);
}

void LuvoNameCardViewController::buildSections()
{
    photoView_ = makeSection(QRectF(0, 0, kWidth, 94), scrollView_, "photoView");
    photoStrip_ = new ScrollView(kPhotoStripFrame, photoView_);
    photoStrip_->setObjectName(QStringLiteral("photoTableView"));
    photoStrip_->setAlwaysBounceHorizontal(true);
    setViewHidden(photoView_, true);

    newsSection_ = new LuvoNameCardNewsSection(kWidth);
    newsSection_->onTap = [this] { onNewsViewClicked(); };
    addSubview(scrollView_, newsSection_);
    setViewHidden(newsSection_, true);

    provertyView_ = makeSection(QRectF(0, 0, kWidth, 100), scrollView_, "provertyView");
    namecard_style::makeLabel(kProvertyLabelFrame, provertyView_, kProvertyLabelFontSize, LuvoPalette::kDarkText,
                              "provertyLabel")
        ->setText(loc("道具"));
    provertyContentView_ = new View(QRectF(0, 26, kWidth, 74), provertyView_);
    provertyContentView_->setObjectName(QStringLiteral("provertyContentView"));
    setViewHidden(provertyView_, true);

    groupSection_ = new LuvoNameCardGroupsSection(kWidth);
    groupSection_->onSelect = [this](int groupId) { openGroup(groupId); };
    addSubview(scrollView_, groupSection_);
    setViewHidden(groupSection_, true);
}

void LuvoNameCardViewController::buildBottomBar()
{
    const qreal height = viewBounds(view()).height();
    const qreal third = kWidth / 3;
    bottomBar_ = new LuvoNameCardBottomBar(QRectF(0, height - kBottomBarHeight, kWidth, kBottomBarHeight));
    bottomBar_->onChat = [this] { onBtnChat(); };
    bottomBar_->onFollow = [this] { onBtnFollow(); };
    bottomBar_->onUnfollow = [this] { onBtnUnfollow(); };
    bottomBar_->onMore = [this] { onBtnMore(); };
    addSubview(view(), bottomBar_);
    setViewHidden(bottomBar_, true);

    btnMask_ = new Button(viewBounds(view()), view());
    btnMask_->setObjectName(QStringLiteral("btnMask"));
    btnMask_->addTarget(this, [this](Button*) { onBtnMask(); });
    btnReport_ = new Button(QRectF(2 * third + 6, height - kBottomBarHeight - 44, third - 12, 40), view());
    btnReport_->setObjectName(QStringLiteral("btnReport"));
    btnReport_->setTitleForState(loc("举报"));
    btnReport_->setTitleFont(systemFontOfSize(kReportButtonTitleFontSize));
    btnReport_->setTitleColorForState(LuvoPalette::kDarkText);
    setViewBackgroundColor(btnReport_, Qt::white);
    ViewLayer::of(btnReport_)->setBorderWidth(0.6);
    ViewLayer::of(btnReport_)->setBorderColor(LuvoPalette::kHairline);
    ViewLayer::of(btnReport_)->setCornerRadius(4);
    btnReport_->addTarget(this, [this](Button*) { onBtnReport(); });
    setViewHidden(btnMask_, true);
    setViewHidden(btnReport_, true);
}

void LuvoNameCardViewController::viewWillLayoutSubviews()
{
    // The bar keeps to the bottom of the space the navigation bar leaves; the page ends above it.
    qreal height = viewBounds(view()).height();
    if (QWidget* window = view()->window(); window && window != view())
        height = qMin(height, qreal(window->height() - view()->mapTo(window, QPoint(0, 0)).y()));
    const bool bar = !isViewHidden(bottomBar_);
    setViewFrame(scrollView_, QRectF(0, 0, kWidth, height - (bar ? kBottomBarHeight : 0)));
    setViewFrame(bottomBar_, QRectF(0, height - kBottomBarHeight, kWidth, kBottomBarHeight));
    setViewFrame(btnMask_, QRectF(0, 0, kWidth, height));
    const qreal third = kWidth / 3;
    setViewFrame(btnReport_, QRectF(viewFrame(bottomBar_->btnMore()).center().x() - (third - 12) / 2,
                                    height - kBottomBarHeight - 44, third - 12, 40));
}

void LuvoNameCardViewController::viewDidAppear(bool animated)
{
    LuvoBaseViewController::viewDidAppear(animated);
    // A stack whose bar shows only from this screen on (a room's) moves the view down after it
    // was laid out: the bottom bar is placed again in the space that is left.
    viewWillLayoutSubviews();
}

void LuvoNameCardViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    updateUserView();
}

void LuvoNameCardViewController::updateUserView()
{
    if (source_->isOwnCard()) {
        // Edits made elsewhere show at once.
        if (const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr) {
            const std::shared_ptr<MeInfo>& info = source_->userInfo();
            info->money = me->money;
            info->followCount = me->followCount;
            info->portrait_path_128 = me->portrait_path_128;
            info->portrait_path_256 = me->portrait_path_256;
            info->portrait_path_1280 = me->portrait_path_1280;
            info->portrait_path_original = me->portrait_path_original;
            info->gender = me->gender;
            info->nickname = me->nickname;
            info->city = me->city;
            info->fansCount = me->fansCount;
        }
    }
    layoutView();
    updateGroupView();
    viewWillLayoutSubviews();
}

void LuvoNameCardViewController::updateUserInfo()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(loc("正在加载..."));
    setRightBarItemEnable(false);
    source_->loadUserInfo([this](LuvoNameCardDataSource::Outcome outcome) {
        hideLoadingView();
        if (outcome == LuvoNameCardDataSource::Outcome::TokenInvalid)
            return; // the invalid-login alert answers it; nothing is laid out
        setViewHidden(scrollView_, false);
        if (outcome != LuvoNameCardDataSource::Outcome::Success) {
            showToastView(loc("Loading Failed"));
            return;
        }
        setRightBarItemEnable(true);
        LuvoXMPPManager::sharedInstance()->updateMemberDetailInfo(*source_->userInfo());
        layoutView();
        layoutPhotoScrollView();
        layoutNewsView();
        updateProveryInfo();
    });
}

// ---- Header --------------------------------------------------------------------------------------

void LuvoNameCardViewController::layoutView()
{
    const std::shared_ptr<MeInfo>& info = source_->userInfo();
    if (info->userId == 0)
        return;
    const LuvoNameCardDataSource::StageLine stage = LuvoNameCardDataSource::stageLineFor(*info, isOwnShownRecord());
    header_->showUser({stage.label, stage.button,
                       info->portrait_path_256.isNull() ? info->portrait_path_128 : info->portrait_path_256,
                       info->gender == 1, info->followCount, info->fansCount});
    scrollViewDidScroll(scrollView_);

    baseInfo_->showUser(*info, source_->medals());

    if (info->userId != source_->myUserId()) {
        setViewHidden(bottomBar_, false);
        if (info->roomMode >= 1)
            bottomBar_->dropChat();
        viewWillLayoutSubviews();
    }
}

void LuvoNameCardViewController::layoutUserIdView()
{
    baseInfo_->showNumber(*source_->userInfo());
}

void LuvoNameCardViewController::showFansCount()
{
    header_->showFansCount(source_->userInfo()->fansCount);
}

// ---- Stacked sections ----------------------------------------------------------------------------

void LuvoNameCardViewController::placeSection(QWidget* section)
{
    QRectF frame = viewFrame(section);
    frame.moveTop(contentHeight_);
    setViewFrame(section, frame);
    setViewHidden(section, false);
    contentHeight_ = int(frame.bottom() + 10);
    setContentBottom(frame.bottom() + 10);
}

void LuvoNameCardViewController::setContentBottom(qreal bottom)
{
    scrollView_->setContentSize(QSizeF(kWidth, bottom));
}

void LuvoNameCardViewController::layoutPhotoScrollView()
{
    const std::optional<QList<std::shared_ptr<PhotoInfo>>>& photos = source_->photos();
    if (!source_->isOpenedWithoutId() && (!photos || photos->isEmpty())) {
        setViewHidden(photoView_, true);
        return;
    }
    if (isViewHidden(photoView_))
        placeSection(photoView_);
    for (QWidget* tile : subviews(photoStrip_)) {
        if (tile->objectName().startsWith(QLatin1String("photoTile")))
            delete tile;
    }
    const int count = photos ? int(photos->size()) + (source_->isOpenedWithoutId() ? 1 : 0) : 0;
    for (int index = 0; index < count; ++index) {
        auto* tile = new Button(QRectF(1 + index * kPhotoSlot, 0, 98, 73.5), photoStrip_);
        tile->setObjectName(QStringLiteral("photoTile%1").arg(index));
        setViewTag(tile, index);
        if (index < photos->size())
            showPhotoInTile(tile, photos->at(index)->mobilethumburl);
        else
            tile->setImageForState(Image::imageNamed(QStringLiteral("namecard_add_photo")));
        tile->addTarget(this, [this, index](Button*) { onPhotoTouch(index); });
        tile->show();
    }
    photoStrip_->setContentSize(QSizeF(count * kPhotoSlot, viewFrame(photoStrip_).height()));
}

void LuvoNameCardViewController::layoutNewsView()
{
    if (!postActions_)
        postActions_ = new LuvoNewsPostActions(this);
    if (newsSection_->showPost(source_->userInfo()->lastNews, postActions_))
        placeSection(newsSection_);
    else
        setViewHidden(newsSection_, true);
}

void LuvoNameCardViewController::updateNewsView()
{
    newsSection_->updatePost(source_->userInfo()->lastNews);
}

void LuvoNameCardViewController::onUserNewsUpdated(const QVariantMap& info)
{
    const std::shared_ptr<UserNewsInfo>& news = source_->userInfo()->lastNews;
    if (!news || info.value(QStringLiteral("newsId")).toInt() != news->newsId)
        return;
    const int comments = info.value(QStringLiteral("commentCount")).toInt();
    const int rewards = info.value(QStringLiteral("rewardCount")).toInt();
    if (comments > 0)
        news->commentCount = comments;
    if (rewards > 0)
        news->rewardCount = rewards;
    updateNewsView();
}

// ---- Stretching header ---------------------------------------------------------------------------

void LuvoNameCardViewController::scrollViewDidScroll(ScrollView* scrollView)
{
    if (scrollView == scrollView_ && header_)
        header_->stretch(scrollView->contentOffset().y());
}
