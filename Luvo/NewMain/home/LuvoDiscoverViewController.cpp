#include "Luvo/NewMain/home/LuvoDiscoverViewController.h"

#include "Luvo/Common/BadgeView.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/NewMain/home/LuvoCompetitionAreaViewController.h"
#include "Luvo/NewMain/home/LuvoForecastViewController.h"
#include "Luvo/NewMain/home/LuvoGameViewController.h"
#include "Luvo/NewMain/home/LuvoPartViewController.h"
#include "Luvo/NewMain/home/LuvoStarLevelViewController.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

namespace {

constexpr QRectF kHotshotBtnFrame(0, 10, 320, 100);
constexpr QRectF kHotshotFrame(12, 40, 60, 20);
constexpr QRectF kNewsButtonFrame(0, 146, 320, 44);
constexpr QRectF kForecastFrame(0, 200, 320, 44);
constexpr QRectF kDynamicViewFrame(278, 165, 5, 5);

constexpr char kNewsCount[] = "newsCount";
constexpr char kMatchCount[] = "matchCount";
constexpr char kNewGameListMD5[] = "newGameListMD5";
constexpr char kGameListMD5[] = "gameListMD5";
constexpr qreal kMarkRight = 292;
constexpr qreal kGameMarkTop = 302;
constexpr qreal kMatchMarkTop = 386;
constexpr qreal kGridTop = 290;
constexpr qreal kCellHeight = 42;

void setBorder(QWidget* view)
{
    ViewLayer::of(view)->setBorderWidth(0.6);
    ViewLayer::of(view)->setBorderColor(LuvoPalette::kHairline);
}

QRectF movedTo(const QRectF& frame, qreal y)
{
    return QRectF(frame.x(), y, frame.width(), frame.height());
}

void postNewsChange()
{
    UserDefaults::standardUserDefaults().synchronize();
    NotificationCenter::defaultCenter().post(kUserNewsChangeNotification);
}

} // namespace

LuvoDiscoverViewController::LuvoDiscoverViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    setNvBarButtonType(0);
}

LuvoDiscoverViewController::~LuvoDiscoverViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

Button* LuvoDiscoverViewController::rowButton(const QString& name, const QString& titleKey, const QRectF& frame,
                                              QWidget* parent, void (LuvoDiscoverViewController::*handler)())
{
    auto* button = new Button(frame);
    button->setObjectName(name);
    button->setTitleForState(localizedString(titleKey));
    button->setTitleColorForState(LuvoPalette::kDarkText);
    setViewBackgroundColor(button, Qt::white);
    setBorder(button);
    button->addTarget(this, [this, handler](Button*) { (this->*handler)(); });
    addSubview(parent, button);
    return button;
}

void LuvoDiscoverViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Discover")));
    scrollView_ = new ScrollView(viewBounds(view()));
    scrollView_->setObjectName(QStringLiteral("discoverScroll"));
    setViewBackgroundColor(scrollView_, LuvoPalette::kScreenBackground);
    scrollView_->setContentSize(QSizeF(320, 426));
    addSubview(view(), scrollView_);

    // The hot-shots panel: its caption on the left, three thumbnails to the right.
    hotshotBtn_ = new Button(kHotshotBtnFrame);
    hotshotBtn_->setObjectName(QStringLiteral("hotshotBtn"));
    setViewBackgroundColor(hotshotBtn_, Qt::white);
    setBorder(hotshotBtn_);
    hotshotBtn_->addTarget(this, [this](Button*) { onClickedHotShots(); });
    addSubview(scrollView_, hotshotBtn_);
    hotshot_ = new Label(kHotshotFrame);
    hotshot_->setText(localizedString(QStringLiteral("热拍")));
    hotshot_->setTextColor(LuvoPalette::kDarkText);
    addSubview(hotshotBtn_, hotshot_);
    for (int i = 0; i < kHotShotCount; ++i) {
        images_[i] = new ImageView(QRectF(82 + i * 78, 12, 74, 74));
        images_[i]->setObjectName(QStringLiteral("image_%1").arg(i + 1));
        images_[i]->setContentMode(ContentMode::ScaleAspectFill);
        setClipsToBounds(images_[i], true);
        setUserInteractionEnabled(images_[i], false);
        addSubview(hotshotBtn_, images_[i]);
    }
    setUserInteractionEnabled(hotshot_, false);

    btnNews_ = rowButton(QStringLiteral("btnNews"), QStringLiteral("动态"), kNewsButtonFrame, scrollView_,
                         &LuvoDiscoverViewController::onClickedBtnNews);
    forecast_ = rowButton(QStringLiteral("forecast"), QStringLiteral("节目预告"), kForecastFrame, scrollView_,
                          &LuvoDiscoverViewController::onClickedForecast);
    // Neighbouring borders overlap instead of doubling.
    const QRectF forecastFrame = viewFrame(forecast_);
    aroundPeople_ = rowButton(QStringLiteral("aroundPeople"), QStringLiteral("周边达人"),
                              movedTo(forecastFrame, forecastFrame.bottom() - 0.5), scrollView_,
                              &LuvoDiscoverViewController::onClickedAroundPeople);

    array_ = new View(QRectF(0, kGridTop, 320, 3 * kCellHeight));
    array_->setObjectName(QStringLiteral("array"));
    addSubview(scrollView_, array_);
    const QRectF left(0, 0, 160.3, kCellHeight);
    const QRectF right(159.7, 0, 160.3, kCellHeight);
    shop_ = rowButton(QStringLiteral("shop"), QStringLiteral("Luvo Mall"), left, array_,
                      &LuvoDiscoverViewController::onClickedship);
    ranking_ = rowButton(QStringLiteral("ranking"), QStringLiteral("Ranking"), left, array_,
                         &LuvoDiscoverViewController::onClickedRanking);
    starLevel_ = rowButton(QStringLiteral("starLevel"), QStringLiteral("Star level"), left, array_,
                           &LuvoDiscoverViewController::onClickedStarLevel);
    game_ = rowButton(QStringLiteral("game"), QStringLiteral("Game"), right, array_,
                      &LuvoDiscoverViewController::onClickedGame);
    family_ = rowButton(QStringLiteral("family"), QStringLiteral("Family"), right, array_,
                        &LuvoDiscoverViewController::onClickedFamilyList);
    competition_ = rowButton(QStringLiteral("competition"), QStringLiteral("Match"), right, array_,
                             &LuvoDiscoverViewController::onClickedCompetitionArea);

    const bool reviewing = context().app && context().app->isReviewing();
    if (reviewing) {
        for (QWidget* cell :
             {static_cast<QWidget*>(shop_), static_cast<QWidget*>(game_), static_cast<QWidget*>(competition_)})
            setViewHidden(cell, true);
        scrollView_->setContentSize(QSizeF(320, 384));
        setViewFrame(array_, QRectF(0, kGridTop, 320, 84));
    }
    layoutGrid(reviewing);

    NotificationCenter::defaultCenter().addObserver(this, kUserNewsChangeNotification,
                                                    [this](const Notification&) { updateNewsAndMatchBadge(); });
}

void LuvoDiscoverViewController::layoutGrid(bool reviewing)
{
    const qreal bottom = viewFrame(array_).height();
    // Each column from its top cell down, the last cell stretched to the container's bottom.
    const auto column = [&](Button* top, Button* middle, Button* last) {
        const QRectF topFrame = viewFrame(top);
        setViewFrame(middle, movedTo(topFrame, reviewing ? 0 : topFrame.bottom() - 0.6));
        const QRectF middleFrame = viewFrame(middle);
        const qreal y = middleFrame.bottom() - 0.6;
        setViewFrame(last, QRectF(middleFrame.x(), y, middleFrame.width(), bottom - y));
    };
    column(shop_, ranking_, starLevel_);
    column(game_, family_, competition_);
}

void LuvoDiscoverViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    if (scrollView_)
        setViewFrame(scrollView_, viewBounds(view()));
    if (context().app)
        context().app->updateDiscoverCount();
    requestHotShots();
}

// --- Hot shots -----------------------------------------------------------------------------------

void LuvoDiscoverViewController::requestHotShots()
{
    if (requsting_ || !LuvoTools::checkNetworkConnection())
        return;
    if (newsList_.isEmpty())
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    requsting_ = true;
    auto param = std::make_shared<HttpRequestHotShotsParam>();
    param->tagId = 0;
    param->pageIndex = 1;
    param->countPerPage = kHotShotCount;
    const auto failed = [this](bool tokenRefused) {
        requsting_ = false;
        hideLoadingView();
        if (!tokenRefused) // else the invalid-login alert speaks
            showToastView(localizedString(QStringLiteral("Loading Failed")));
    };
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseResult&, const QVariantMap& reply) {
            requsting_ = false;
            hideLoadingView();
            pathPrefix_ = reply.value(QStringLiteral("pathPrefix")).toString();
            newsList_ = reply.value(QStringLiteral("newsList")).toList();
            updateHotShotView();
        },
        [failed](const LuvoRequest::Failure& failure) { failed(LuvoRequest::isTokenRefused(failure)); });
}

void LuvoDiscoverViewController::updateHotShotView()
{
    for (int i = 0; i < kHotShotCount && i < newsList_.size(); ++i) {
        const QVariantMap media = newsList_[i].toMap().value(QStringLiteral("mediaSource")).toMap();
        // The thumbnail's path is appended to the prefix as it stands.
        WebImage::setImageWithURL(images_[i], pathPrefix_ + media.value(QStringLiteral("imageUrl_272")).toString(),
                                  Image::imageNamed(QStringLiteral("news_img_placeholder.png")));
    }
}

// --- Marks ---------------------------------------------------------------------------------------

ImageView* LuvoDiscoverViewController::newTagView(qreal top)
{
    auto* mark = new ImageView(Image::imageNamed(QStringLiteral("new_tag")));
    const QSizeF size = viewFrame(mark).size();
    setViewFrame(mark, QRectF(kMarkRight - size.width(), top, size.width(), size.height()));
    setUserInteractionEnabled(mark, false);
    addSubview(scrollView_, mark);
    return mark;
}

void LuvoDiscoverViewController::updateNewsAndMatchBadge()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const bool reviewing = context().app && context().app->isReviewing();

    const int newsCount = int(defaults.integerForKey(QLatin1String(kNewsCount)));
    if (newsCount > 0) {
        if (!dynamicView_) {
            dynamicView_ = new View(kDynamicViewFrame);
            dynamicView_->setObjectName(QStringLiteral("dynamicView"));
            setUserInteractionEnabled(dynamicView_, false);
            addSubview(scrollView_, dynamicView_);
        }
        setBadgeWithNumber(dynamicView_, newsCount);
    } else if (dynamicView_) {
        removeFromSuperview(dynamicView_);
        dynamicView_ = nullptr;
    }

    const bool newMatches = defaults.integerForKey(QLatin1String(kMatchCount)) > 0;
    showNewTag(newMatchTagView_, newMatches && !reviewing, !newMatches, kMatchMarkTop,
               QStringLiteral("newMatchTagView"));
    const bool newGames = !defaults.stringForKey(QLatin1String(kNewGameListMD5)).isNull();
    showNewTag(newGameTagView_, newGames && !reviewing, !newGames, kGameMarkTop, QStringLiteral("newGameTagView"));
}

void LuvoDiscoverViewController::showNewTag(QPointer<ImageView>& mark, bool add, bool remove, qreal top,
                                            const QString& name)
{
    if (add && !mark) {
        mark = newTagView(top);
        mark->setObjectName(name);
    } else if (remove && mark) {
        removeFromSuperview(mark);
        mark = nullptr;
    }
}

// --- Taps ----------------------------------------------------------------------------------------

void LuvoDiscoverViewController::push(ViewController* controller)
{
    if (controller) // a door whose screen does not exist yet answers none
        showViewControllerAnimated(controller, true);
}

void LuvoDiscoverViewController::onClickedHotShots()
{
    if (context().app)
        push(context().app->makeHotShotsViewController({}));
}

void LuvoDiscoverViewController::onClickedBtnNews()
{
    if (!context().app)
        return;
    if (!context().app->isUserLogined()) {
        context().app->showLoginView();
        return;
    }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QLatin1String(kNewsCount)) > 0) {
        defaults.setIntegerForKey(0, QLatin1String(kNewsCount));
        postNewsChange();
    }
    push(context().app->makeRelatedNewsViewController());
}

void LuvoDiscoverViewController::onClickedForecast()
{
    push(new LuvoForecastViewController);
}

void LuvoDiscoverViewController::onClickedAroundPeople()
{
    auto* page = new LuvoPartViewController;
    page->setCataId(LuvoPartViewController::kNearbyCataId);
    push(page);
}

void LuvoDiscoverViewController::onClickedship()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    QString base = Settings::string(QStringLiteral("mobile_web_url"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    push(new LuvoWebViewController(localizedString(QStringLiteral("商城")), base + QStringLiteral("/app/shop")));
}

void LuvoDiscoverViewController::onClickedRanking()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionRanking, this);
    if (context().app)
        push(context().app->makeRankingViewController());
}

void LuvoDiscoverViewController::onClickedStarLevel()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionStarLevel, this);
    push(new LuvoStarLevelViewController);
}

void LuvoDiscoverViewController::openGameEntry()
{
    if (!newGameTagView_)
        return;
    removeFromSuperview(newGameTagView_);
    newGameTagView_ = nullptr;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(defaults.stringForKey(QLatin1String(kNewGameListMD5)), QLatin1String(kGameListMD5));
    defaults.removeObjectForKey(QLatin1String(kNewGameListMD5));
    postNewsChange();
}

void LuvoDiscoverViewController::onClickedGame()
{
    openGameEntry();
    push(new LuvoGameViewController);
}

void LuvoDiscoverViewController::onClickedFamilyList()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionFamily, this);
    if (context().app)
        push(context().app->makeFamilyListViewController());
}

void LuvoDiscoverViewController::onClickedCompetitionArea()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionCompetition, this);
    // The counter clears after opening the list.
    push(new LuvoCompetitionAreaViewController);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QLatin1String(kMatchCount)) > 0) {
        defaults.setIntegerForKey(0, QLatin1String(kMatchCount));
        postNewsChange();
    }
}
