#include "Luvo/NameCard/LuvoMeViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/NameCard/JyMeCell.h"
#include "Luvo/NameCard/JyTaskIcon.h"
#include "Luvo/NameCard/LuvoMyFollowController.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"
#include "Luvo/NameCard/LuvoServiceViewController.h"

#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/button.h"
#include "platform/uikit/geometry.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

namespace {

constexpr qreal kLoginAndRegButtonTitleFontSize = 16;
constexpr qreal kYinshenButtonTitleFontSize = 13;

constexpr int kTabIndex = 3;
constexpr qreal kStatusBar = 20;
constexpr qreal kHeadSide = 70;
constexpr qreal kHeadTop = 36;
constexpr qreal kBadgeSide = 20;
constexpr qreal kBGHeight = 176;
constexpr qreal kPanelHeight = 60;

constexpr int kActionMyStage = 38;
constexpr int kActionMyFollows = 29;
constexpr int kActionSettings = 23;
constexpr int kActionHelp = 30;
constexpr int kActionApplications = 31;
constexpr int kActionTask = 27;
constexpr int kActionRecharge = 26;

const QString kReuseIdentifier = QStringLiteral("MeCell");
const QString kUnknownHead = QStringLiteral("unkonwnHeadIcon.png");
const QString kRecommendPath = QStringLiteral("/m/recommend/iphone.php");

void setViewCornerRadius(QWidget* view, qreal radius)
{
    ViewLayer::of(view)->setCornerRadius(radius);
    ViewLayer::of(view)->setMasksToBounds(true);
}

void setViewBorder(QWidget* view, qreal width, const QColor& color)
{
    ViewLayer::of(view)->setBorderWidth(width);
    ViewLayer::of(view)->setBorderColor(color);
}

QString meText(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

} // namespace

LuvoMeViewController::LuvoMeViewController(QObject* parent)
    : LuvoBaseViewController(parent), source_(new LuvoMeDataSource(this))
{
    setNvBarButtonType(0);
}

std::shared_ptr<MeInfo> LuvoMeViewController::me() const
{
    return context().app ? context().app->userDetailInfo() : nullptr;
}

void LuvoMeViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(meText("Me"));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    const QRectF bounds = viewBounds(view());
    tabViewBtns_ = new TableView(bounds);
    setAutoresizingMask(tabViewBtns_, kAutoresizingFlexibleSize);
    tabViewBtns_->setObjectName(QStringLiteral("tabViewBtns"));
    setViewBackgroundColor(tabViewBtns_, LuvoPalette::kScreenBackground);
    tabViewBtns_->setDataSource(this);
    tabViewBtns_->setDelegate(this);
    tabViewBtns_->setSeparatorInset({});
    // No bottom inset: the tab bar controller already gives this view the room above its bar.
    addSubview(view(), tabViewBtns_);

    buildHeader();
    buildRows();
    tabViewBtns_->setTableHeaderView(topPannel_);
    // No separators under the last row.
    tabViewBtns_->setTableFooterView(new View(QRectF(0, 0, bounds.width(), 0)));

    originalBGHeight_ = float(viewFrame(imgBG_).height());
    const QRectF head = viewFrame(btnHeadIcon_);
    originalHeadIconTopCenter_ = QPointF(head.center().x(), head.top());
    originalHeadIconSize_ = float(head.width());
    originalYinshenIconSize_ = float(viewFrame(imgYinshenIcon_).width());

    taskIcon()->createAnimation();
}

void LuvoMeViewController::buildHeader()
{
    // The status bar's room is part of the header.
    topPannel_ = new View(QRectF(0, 0, 320, kBGHeight + kPanelHeight + 12));
    topPannel_->setObjectName(QStringLiteral("topPannel"));
    setViewBackgroundColor(topPannel_, LuvoPalette::kScreenBackground);
    setClipsToBounds(topPannel_, false);

    imgBG_ = new ImageView(QRectF(0, 0, 320, kBGHeight));
    imgBG_->setObjectName(QStringLiteral("imgBG"));
    imgBG_->setImage(Image::imageNamed(QStringLiteral("me_bg")));
    imgBG_->setContentMode(ContentMode::ScaleAspectFill);
    setViewBackgroundColor(imgBG_, LuvoPalette::kAccent);
    addSubview(topPannel_, imgBG_);

    btnHeadIcon_ = new Button(QRectF(160 - kHeadSide / 2, kHeadTop + kStatusBar, kHeadSide, kHeadSide));
    btnHeadIcon_->setObjectName(QStringLiteral("btnHeadIcon"));
    btnHeadIcon_->setBackgroundImageForState(Image::imageNamed(kUnknownHead));
    setViewCornerRadius(btnHeadIcon_, kHeadSide / 2 - 1);
    setClipsToBounds(btnHeadIcon_, true);
    setViewBorder(btnHeadIcon_, 1, Qt::white);
    btnHeadIcon_->addTarget(this, [this](Button*) { onHeadIcon(); });
    addSubview(topPannel_, btnHeadIcon_);

    imgYinshenIcon_ = new ImageView(Image::imageNamed(QStringLiteral("yinshen_icon")));
    imgYinshenIcon_->setObjectName(QStringLiteral("imgYinshenIcon"));
    const QRectF head = viewFrame(btnHeadIcon_);
    setViewFrame(imgYinshenIcon_,
                 QRectF(head.right() - kBadgeSide, head.bottom() - kBadgeSide, kBadgeSide, kBadgeSide));
    setViewHidden(imgYinshenIcon_, true);
    addSubview(topPannel_, imgYinshenIcon_);

    btnLoginAndReg_ = new Button(QRectF(40, head.bottom() + 10, 240, 24));
    btnLoginAndReg_->setObjectName(QStringLiteral("btnLoginAndReg"));
    btnLoginAndReg_->setTitleFont(systemFontOfSize(kLoginAndRegButtonTitleFontSize));
    btnLoginAndReg_->setTitleColorForState(Qt::white);
    btnLoginAndReg_->setTitleForState(meText("登录／注册"));
    btnLoginAndReg_->addTarget(this, [this](Button*) { onHeadIcon(); });
    addSubview(topPannel_, btnLoginAndReg_);

    btnYinshen_ = new Button(QRectF(240, kStatusBar + 10, 70, 26));
    btnYinshen_->setObjectName(QStringLiteral("btnYinshen"));
    btnYinshen_->setTitleFont(systemFontOfSize(kYinshenButtonTitleFontSize));
    btnYinshen_->setTitleColorForState(Qt::white);
    setViewCornerRadius(btnYinshen_, 13);
    setViewBorder(btnYinshen_, 1, Qt::white);
    setViewHidden(btnYinshen_, true);
    btnYinshen_->addTarget(this, [this](Button*) { onYinshenBtnClicked(); });
    addSubview(topPannel_, btnYinshen_);

    panels_ = new LuvoMePanels(QRectF(0, kBGHeight, 320, kPanelHeight));
    panels_->onTask = [this] { onTaskBtnMask(); };
    panels_->onRecharge = [this] { onRechargeBtnMask(); };
    addSubview(topPannel_, panels_);
}

void LuvoMeViewController::buildRows()
{
    struct Row {
        const char* text;
        const char* icon;
        Action action;
    };
    const Row rows[kRowCount] = {
        {nullptr, nullptr, nullptr},
        {"我的舞台", "me_stage_icon.png", &LuvoMeViewController::onMyStage},
        {nullptr, nullptr, nullptr},
        {"观看历史", "me_history_icon.png", &LuvoMeViewController::onMyHistory},
        {"我的群组", "me_group_icon.png", &LuvoMeViewController::onMyGroups},
        {"我的关注", "me_follow_icon.png", &LuvoMeViewController::onMyFollows},
        {nullptr, nullptr, nullptr},
        {"设置", "me_setting_icon.png", &LuvoMeViewController::onSettings},
        {"帮助中心", "me_help_icon.png", &LuvoMeViewController::onHelp},
        {"应用推荐", "me_recommend_icon.png", &LuvoMeViewController::onApplications},
    };
    for (int i = 0; i < kRowCount; ++i) {
        texts_[size_t(i)] = rows[i].text ? meText(rows[i].text) : QString();
        icons_[size_t(i)] = rows[i].icon ? meText(rows[i].icon) : QString();
        actions_[size_t(i)] = rows[i].action;
    }
    imgNewTag_ = Image::imageNamed(QStringLiteral("new_tag"));
}

void LuvoMeViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    const bool allDone = UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("allTaskComplete")) == 1;
    panels_->setTaskLine(allDone ? meText("Get VevAv Tomorrow") : meText("Do task, win VevAv"));
    taskIcon()->startAnimation();
    panels_->setReviewing(context().app && context().app->isReviewing());
    if (NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true);
    needShowNavBarWhenDisappear_ = true;
    updateUserView();
    tabViewBtns_->reloadData();
    NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kMyInfoChangedNotification),
                                                    [this](const Notification&) { updateUserView(); });
}

void LuvoMeViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    taskIcon()->stopAnimation();
    if (needShowNavBarWhenDisappear_) {
        if (NavigationController* nav = navigationController())
            nav->setNavigationBarHidden(false);
    }
    NotificationCenter::defaultCenter().removeObserver(this, QString::fromLatin1(kMyInfoChangedNotification));
}

// ---- Header --------------------------------------------------------------------------------------

void LuvoMeViewController::updateUserView()
{
    if (!btnHeadIcon_ || !btnLoginAndReg_ || !panels_)
        return;
    const std::shared_ptr<MeInfo> info = me();
    const bool logined = context().app && context().app->isUserLogined() && info;
    if (logined) {
        if (info->userId != 0)
            headPlaceholder_ =
                info->gender == 1 ? QStringLiteral("man_default.png") : QStringLiteral("woman_default.png");
        else
            headPlaceholder_ = kUnknownHead;
        headPictureUrl_ = info->portrait_path_256.isEmpty() ? info->portrait_path_128 : info->portrait_path_256;
        btnHeadIcon_->setBackgroundImageForState(Image::imageNamed(headPlaceholder_));
        WebImage::cancelCurrentImageLoad(btnHeadIcon_);
        if (!headPictureUrl_.isEmpty()) {
            // The loaded picture fills the round button as its background.
            Button* head = btnHeadIcon_;
            WebImage::setImageWithURLCompleted(head, headPictureUrl_, {}, [head](const ImagePtr& image) {
                if (!image)
                    return;
                head->setBackgroundImageForState(image);
                head->setImageForState({});
            });
        }
        btnLoginAndReg_->setTitleForState(info->nickname);
        panels_->showBalance(
            {QStringLiteral("%1:").arg(meText("Money")), LuvoTools::formatDecimalStyleNumber(info->money)});
    } else {
        headPlaceholder_ = kUnknownHead;
        headPictureUrl_.clear();
        WebImage::cancelCurrentImageLoad(btnHeadIcon_);
        btnHeadIcon_->setImageForState({});
        btnHeadIcon_->setBackgroundImageForState(Image::imageNamed(kUnknownHead));
        btnLoginAndReg_->setTitleForState(meText("登录／注册"));
        panels_->showBalance({meText("First Charge Award"), QString()});
    }

    setViewHidden(btnYinshen_, true);
    btnYinshen_->setSelected(false);
    setViewHidden(imgYinshenIcon_, true);
    QString tabTitle = meText("Me");
    const int mysType = logined ? info->mysType : (info ? info->mysType : kMysNone);
    if (mysType > kMysNone) {
        setViewHidden(btnYinshen_, false);
        btnYinshen_->setTitleForState(meText("隐身"));
        if (mysType == kMysInvisible) {
            btnYinshen_->setSelected(true);
            btnYinshen_->setTitleForState(meText("退出隐身"));
            btnYinshen_->setTitleForState(meText("退出隐身"), ControlStateSelected);
            setViewHidden(imgYinshenIcon_, false);
            tabTitle = meText("神秘人");
        }
    }
    setTabTitle(tabTitle);
}

void LuvoMeViewController::setTabTitle(const QString& title)
{
    TabBarController* tabs = tabBarController();
    if (!tabs)
        return;
    const std::vector<ViewController*> controllers = tabs->viewControllers();
    if (controllers.size() > size_t(kTabIndex))
        controllers[size_t(kTabIndex)]->tabBarItem()->setTitle(title);
}

// ---- Invisible mode -------------------------------------------------------------------------------

void LuvoMeViewController::onYinshenBtnClicked()
{
    showLoadingView(QString());
    source_->switchInvisible([this](bool ok) {
        hideLoadingView();
        const std::shared_ptr<MeInfo> info = me();
        if (!ok) {
            showToastView(info && info->mysType == kMysVisible ? meText("设置隐身失败") : meText("退出隐身失败"));
            return;
        }
        if (!info)
            return;
        info->mysType = LuvoMeDataSource::switchedMysType(info->mysType);
        if (info->mysType == kMysInvisible) {
            if (UserDefaults::standardUserDefaults().boolForKey(kYinshenPromptShowedKey)) {
                showToastView(meText("设置隐身成功"));
            } else {
                auto* notice = LuvoNoticeView::loadFromNib();
                notice->setObjectName(QStringLiteral("yinshenNotice"));
                notice->showPlainTextNoticeView(view(), QString(), meText("启动神秘人身份"), QString(),
                                                meText("I Got It"), 0, this);
            }
        } else {
            showToastView(meText("退出隐身成功"));
        }
        updateUserView();
    });
}

bool LuvoMeViewController::noticeViewClickedConfirmBtn(LuvoNoticeView* noticeView, Button*)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(1, kYinshenPromptShowedKey);
    defaults.synchronize();
    noticeView->dismissNoticeView();
    return true;
}

// ---- Rows and header actions ------------------------------------------------------------------------

void LuvoMeViewController::pushScreen(ViewController* screen)
{
    if (!screen)
        return;
    if (!navigationController()) {
        delete screen;
        return;
    }
    showViewControllerAnimated(screen, true);
}

void LuvoMeViewController::onMyStage()
{
    needShowNavBarWhenDisappear_ = false;
    if (!isUserLogined())
        return;
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionMyStage, this);
    const std::shared_ptr<MeInfo> info = me();
    if (context().app && info)
        context().app->enterVideoChatRoomWithExtraInfo(info->userId, {{QStringLiteral("roomMode"), info->roomMode}});
}

void LuvoMeViewController::onMyHistory()
{
    if (context().app)
        pushScreen(context().app->makeLookedHistoryViewController(1, meText("观看历史")));
}

void LuvoMeViewController::onMyGroups()
{
    needShowNavBarWhenDisappear_ = false;
    if (!isUserLogined() || !context().app)
        return;
    if (ViewController* groups = context().app->makeMyGroupViewController()) {
        needShowNavBarWhenDisappear_ = true;
        pushScreen(groups);
    }
}

void LuvoMeViewController::onMyFollows()
{
    needShowNavBarWhenDisappear_ = false;
    if (!isUserLogined())
        return;
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionMyFollows, this);
    needShowNavBarWhenDisappear_ = true;
    pushScreen(new LuvoMyFollowController);
}

void LuvoMeViewController::onSettings()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionSettings, this);
    if (context().app)
        pushScreen(context().app->makeSettingsViewController());
}

void LuvoMeViewController::onHelp()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionHelp, this);
    pushScreen(new LuvoServiceViewController);
}

void LuvoMeViewController::onApplications()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionApplications, this);
    pushScreen(new LuvoWebViewController(meText("Applications recommended"), Settings::webUrl() + kRecommendPath));
}

void LuvoMeViewController::onHeadIcon()
{
    needShowNavBarWhenDisappear_ = false;
    if (!context().app)
        return;
    if (!context().app->isUserLogined()) {
        context().app->showLoginView();
        return;
    }
    needShowNavBarWhenDisappear_ = true;
    pushScreen(new LuvoNameCardViewController);
}

void LuvoMeViewController::onTaskBtnMask()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionTask, this);
    taskIcon()->destroyAnimation();
    if (context().app)
        pushScreen(context().app->makeTaskListViewController());
}

void LuvoMeViewController::onRechargeBtnMask()
{
    needShowNavBarWhenDisappear_ = false;
    if (!context().app)
        return;
    if (!context().app->isUserLogined()) {
        context().app->showLoginView();
        return;
    }
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionRecharge, this);
    needShowNavBarWhenDisappear_ = true;
    context().app->showRechargeView();
}

// ---- List ------------------------------------------------------------------------------------------

int LuvoMeViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    const bool reviewing = context().app && context().app->isReviewing();
    return reviewing ? kRowCount - 1 : kRowCount;
}

TableViewCell* LuvoMeViewController::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    auto* cell = static_cast<JyMeCell*>(tableView->dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) {
        cell = new JyMeCell(kReuseIdentifier);
        cell->setSeparatorInset({});
    }
    const size_t row = size_t(indexPath.row);
    cell->setIconAndTextAndNewTag(icons_[row], texts_[row], newTags_[row]);
    return cell;
}

qreal LuvoMeViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    return texts_[size_t(indexPath.row)].isNull() ? JyMeCell::kSeparatorHeight : JyMeCell::kRowHeight;
}

void LuvoMeViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= kRowCount)
        return;
    if (const Action action = actions_[size_t(indexPath.row)])
        (this->*action)();
}

void LuvoMeViewController::scrollViewDidScroll(ScrollView* scrollView)
{
    if (scrollView != tabViewBtns_ || originalHeadIconSize_ <= 0)
        return;
    const qreal d = scrollView->contentOffset().y();
    qreal side = originalHeadIconSize_;
    qreal top = originalHeadIconTopCenter_.y();
    if (d <= 0) {
        setViewFrame(imgBG_, QRectF(-500, 0, 1320, originalBGHeight_ - d));
        side = originalHeadIconSize_ - 0.7 * d;
    } else {
        setViewFrame(imgBG_, QRectF(-500, -d, 1320, originalBGHeight_));
        top -= d;
    }
    const QRectF head(originalHeadIconTopCenter_.x() - side / 2, top, side, side);
    setViewFrame(btnHeadIcon_, head);
    setViewCornerRadius(btnHeadIcon_, side / 2);
    const qreal badge = originalYinshenIconSize_ * (side / originalHeadIconSize_);
    setViewFrame(imgYinshenIcon_, QRectF(head.right() - badge, head.bottom() - badge, badge, badge));
}
