#include "Luvo/LoginRegistration/FirstRechargeManager.h"

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoPurchaseEntryPoints.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LoginRegistration/LuvoSetPWDView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/user_defaults.h"

#include <algorithm>
#include <memory>

namespace {
constexpr QRectF kTitleLabelFrame(0, 0, 280, 38);
constexpr QRectF kIconFrame(0, 0, 76, 60);
constexpr QRectF kNameFrame(84, 4, 150, 30);
constexpr QRectF kDescFrame(84, 34, 150, 20);

constexpr qreal kTitleLabelFontSize = 17;
constexpr qreal kNameFontSize = 15;
constexpr qreal kDescFontSize = 14;

constexpr char kIsCharged[] = "isCharged";

std::unique_ptr<FirstRechargeManager>& slot()
{
    static std::unique_ptr<FirstRechargeManager> instance;
    return instance;
}

std::shared_ptr<MeInfo> currentUser()
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    return app ? app->userDetailInfo() : nullptr;
}
} // namespace

FirstRechargeManager* FirstRechargeManager::sharedInstance()
{
    auto& s = slot();
    if (!s)
        s = std::make_unique<FirstRechargeManager>();
    return s.get();
}
void FirstRechargeManager::releaseInstance()
{
    slot().reset();
}
bool FirstRechargeManager::hasInstance()
{
    return slot() != nullptr;
}

FirstRechargeManager::~FirstRechargeManager()
{
    hideNoticeView();
}

bool FirstRechargeManager::isFirstRecharge() const
{
    return !UserDefaults::standardUserDefaults().boolForKey(QLatin1String(kIsCharged));
}

void FirstRechargeManager::updateFirstRechargeStatus(bool isFirstRecharge)
{
    if (isFirstRecharge)
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(QLatin1String(kIsCharged)))
        return;
    defaults.setBoolForKey(true, QLatin1String(kIsCharged));
    defaults.synchronize();
}

void FirstRechargeManager::updateFirstRechargeRewards(const QVariantList& rewards)
{
    rewards_ = rewards;
}

void FirstRechargeManager::checkFirstRecharge()
{
    // The answer is written on the main queue, where every reader of the flag runs.
    LuvoRequest::send(this, std::make_shared<HttpRequestChargedParam>(),
                      [this](const HttpResponseChargedResult& reply) {
                          if (reply.isRecharged == 1) {
                              updateFirstRechargeStatus(false);
                              return;
                          }
                          if (reply.firstRechargeReward.typeId() == QMetaType::QVariantList)
                              updateFirstRechargeRewards(reply.firstRechargeReward.toList());
                      });
}

void FirstRechargeManager::showFirstRechargeViewIsNotEnoughMoney(QWidget* view, bool notEnoughMoney)
{
    showNoticeViewTitleContentViewButtonTitleContentMode(
        view, notEnoughMoney ? localizedString(QStringLiteral("Insufficient Balance")) : QString(),
        createContentViewWithTitle(localizedString(QStringLiteral("First recharge, luxury spree free delivery"))),
        localizedString(QStringLiteral("Immediately Recharge")), kNoticeModeOffer);
}

void FirstRechargeManager::showFirstRechargeRewardView(QWidget* view)
{
    showNoticeViewTitleContentViewButtonTitleContentMode(
        view, localizedString(QStringLiteral("Successful Recharge!")),
        createContentViewWithTitle(localizedString(QStringLiteral("Congratulations, you get first top luxury spree"))),
        localizedString(QStringLiteral("Receive")), kNoticeModeReward);
}

void FirstRechargeManager::showNoticeViewTitleContentViewButtonTitleContentMode(QWidget* view, const QString& title,
                                                                                QWidget* contentView,
                                                                                const QString& buttonTitle, int mode)
{
    if (!view)
        return;
    hideNoticeView();
    parentView_ = view;
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("firstRechargeNoticeView"));
    noticeView_->setClickBackgroundToCancel(true);
    noticeView_->setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        view, title, contentView, QString(), buttonTitle, mode, this);
    noticeView_->showNoticeView();
}

void FirstRechargeManager::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

QWidget* FirstRechargeManager::createContentViewWithTitle(const QString& title)
{
    const int n = int(std::min<qsizetype>(rewards_.size(), kMaxRewardsShown));
    auto* container = new View({0, 0, 280, 68.0 * n + 58});
    container->setObjectName(QStringLiteral("firstRechargeContent"));
    auto* titleLabel = new Label(kTitleLabelFrame);
    titleLabel->setTextAlignment(Qt::AlignCenter);
    titleLabel->setTextColor(LuvoPalette::kDarkText);
    titleLabel->setFont(systemFontOfSize(kTitleLabelFontSize));
    setViewBackgroundColor(titleLabel, LuvoPalette::kTitleBand);
    titleLabel->setText(title);
    addSubview(container, titleLabel);

    const QString ordinals[kMaxRewardsShown] = {localizedString(QStringLiteral("One")),
                                                localizedString(QStringLiteral("Two")),
                                                localizedString(QStringLiteral("Three"))};
    for (int i = 0; i < n; ++i) {
        const QVariantMap reward = rewards_.at(i).toMap();
        auto* row = new View({25, 53 + 68.0 * i, 230, 60});
        row->setObjectName(QStringLiteral("reward%1").arg(i));
        ViewLayer::of(row)->setBorderWidth(0.6);
        ViewLayer::of(row)->setBorderColor(LuvoPalette::kHairline);
        auto* icon = new ImageView(kIconFrame);
        setViewBackgroundColor(icon, LuvoPalette::kHairline);
        WebImage::setImageWithURL(icon, reward.value(QStringLiteral("icon")).toString());
        addSubview(row, icon);
        auto* name = new Label(kNameFrame);
        name->setFont(systemFontOfSize(kNameFontSize));
        name->setTextColor(LuvoPalette::kDarkText);
        name->setText(luvo_tools_detail::localizedFormat("Chong Li", {ordinals[i]}));
        addSubview(row, name);
        auto* desc = new Label(kDescFrame);
        desc->setFont(systemFontOfSize(kDescFontSize));
        desc->setTextColor(LuvoPalette::kSecondaryText);
        desc->setText(reward.value(QStringLiteral("desc")).toString());
        addSubview(row, desc);
        addSubview(container, row);
    }
    return container;
}

void FirstRechargeManager::clickedCancelButton()
{
    hideNoticeView();
}

void FirstRechargeManager::clickedConfirmButton()
{
    const int mode = noticeView_ ? noticeView_->noticeMode() : 0;
    if (mode == kNoticeModeOffer) {
        if (LuvoEntryPoints* app = LuvoEntryPoints::shared())
            app->showRechargeView();
        hideNoticeView();
        return;
    }
    if (mode != kNoticeModeReward) {
        hideNoticeView();
        return;
    }
    LuvoPurchaseEntryPoints* purchases = LuvoPurchaseEntryPoints::shared();
    if (purchases && purchases->drawFirstChargeRewardOnTaskList()) {
        hideNoticeView();
        return;
    }
    if (!LuvoTools::checkNetworkConnection())
        return; // the dialog stays for another try
    if (parentView_) {
        loadingView_ = LoadingView::initWithParentViewAndText(parentView_, QString());
        loadingView_->show();
    }
    hideNoticeView();
    collectPrize();
}

void FirstRechargeManager::collectPrize()
{
    auto param = std::make_shared<HttpCollectTheirPrizes>();
    param->taskId = kFirstRechargeTaskId;
    const auto done = [this](const QString& message) {
        if (parentView_)
            (new ToastView(parentView_, message))->show();
        // An account that came from an outside platform, or still has the server's password, is
        // offered a password of its own, whatever the collection gave.
        const std::shared_ptr<MeInfo> me = currentUser();
        if (UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("otherLoginType")) > 0 ||
            (me && me->defPwd != 0))
            showSetPasswordNoticeView();
    };
    const auto hideLoading = [this] {
        if (loadingView_) {
            loadingView_->hide();
            loadingView_->deleteLater();
        }
    };
    LuvoRequest::send(
        this, param,
        [done, hideLoading](const HttpResponseCollectPrizeResult& reply) {
            hideLoading();
            if (const std::shared_ptr<MeInfo> me = currentUser()) {
                me->money += qint64(reply.getMoney);
                me->updateProps(reply.getVip);
            }
            NotificationCenter::defaultCenter().post(QString::fromLatin1(kMyInfoChangedNotification));
            done(localizedString(QStringLiteral("Successful collection spree")));
        },
        [done, hideLoading](const LuvoRequest::Failure& failure) {
            hideLoading();
            if (failure.isNoReply() || LuvoRequest::isTokenRefused(failure))
                return;
            done(localizedString(QStringLiteral("Collection spree fails\nplease wait to receive the task list")));
        });
}

void FirstRechargeManager::showSetPasswordNoticeView()
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    QWidget* window = app ? app->windowView() : nullptr;
    if (!window)
        return;
    auto* setPassword = new LuvoSetPWDView(viewBounds(window), false);
    setPassword->setObjectName(QStringLiteral("setPasswordView"));
    setViewBackgroundColor(setPassword, Qt::transparent);
    addSubview(window, setPassword);
    setPassword->show();
}
