#include "Luvo/NewMain/home/LuvoGameViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/NewMain/home/LuvoHallDataSource.h"
#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

#include <QUrl>

#include <algorithm>

namespace {

constexpr int kFontSize = 16;

constexpr char kGameIDList[] = "gameIDList";

} // namespace

QString LuvoGameViewController::personalAddress(const QString& downloadUrl, int userId, int roomSource,
                                                const QString& nickname, const QString& portrait)
{
    return downloadUrl + QString::number(userId + 9 * roomSource - 90009) + QStringLiteral("&name=") +
           QString::fromLatin1(QUrl::toPercentEncoding(nickname)) + QStringLiteral("&img=") +
           QString::fromLatin1(QUrl::toPercentEncoding(portrait, ":/@"));
}

LuvoGameViewController::LuvoGameViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoGameViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Game")));
    gameIDlist_ = UserDefaults::standardUserDefaults().objectForKey(QLatin1String(kGameIDList)).toList();
    requestGameList();
    const auto me = context().user();
    myUserId_ = me ? me->userId : 0;
}

void LuvoGameViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    const auto me = context().user();
    const int userId = me ? me->userId : 0;
    if (userId != myUserId_ && !gameList_.isEmpty()) {
        personalize();
        myUserId_ = userId;
    }
}

void LuvoGameViewController::personalize()
{
    const auto me = context().user();
    for (qsizetype i = 0; i < gameList_.size(); ++i) {
        GameInfo& game = *gameList_[i];
        if (game.roomSource == kPersonalSource && me && me->userId != 0)
            game.downloadUrl =
                personalAddress(serverUrls_[i], me->userId, game.roomSource, me->nickname, me->portrait_path_128);
    }
}

void LuvoGameViewController::requestGameList()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    const auto noGames = [this] {
        hideLoadingView();
        const QRectF bounds = viewBounds(view());
        auto* label = new Label(QRectF(bounds.width() / 2 - 80, (bounds.height() - 44) / 2 - 15, 160, 30));
        label->setObjectName(QStringLiteral("noGameLabel"));
        label->setText(localizedString(QStringLiteral("暂无游戏")));
        label->setTextAlignment(Qt::AlignCenter);
        label->setTextColor(LuvoPalette::kDimText);
        QFont font = label->font();
        font.setPixelSize(kFontSize);
        label->setFont(font);
        addSubview(view(), label);
    };
    LuvoRequest::send(
        this, std::make_shared<HttpRequestGameListParam>(),
        [this, noGames](const HttpResponseResult&, const QVariantMap& reply) {
            const QList<std::shared_ptr<GameInfo>> games =
                recordsOf<GameInfo>(reply.value(QStringLiteral("gameList")).toList());
            if (games.isEmpty()) {
                noGames();
                return;
            }
            hideLoadingView();
            const QString prefix = reply.value(QStringLiteral("pathPrefix")).toString();
            gameList_.clear();
            serverUrls_.clear();
            for (const auto& game : games) {
                game->icon = LuvoHallDataSource::joinPath(prefix, game->icon);
                serverUrls_ << game->downloadUrl;
                gameList_.append(game);
            }
            if (context().app && context().app->isUserLogined())
                personalize();
            layoutGameList();
        },
        [noGames](const LuvoRequest::Failure&) { noGames(); });
}

bool LuvoGameViewController::isOpened(int gameId) const
{
    return std::any_of(gameIDlist_.begin(), gameIDlist_.end(),
                       [gameId](const QVariant& id) { return id.toInt() == gameId; });
}

void LuvoGameViewController::layoutGameList()
{
    const int n = int(gameList_.size());
    panel_ = new JyMagicPannel(QRectF(0, 0, viewBounds(view()).width(), ((n - 1) / 4) * 90 + 100));
    panel_->setObjectName(QStringLiteral("gamePanel"));
    ViewLayer::of(panel_)->setBorderWidth(0.6);
    ViewLayer::of(panel_)->setBorderColor(LuvoPalette::kHairline);
    addSubview(view(), panel_);
    for (int i = 0; i < n; ++i) {
        const GameInfo& game = *gameList_[i];
        JyBadgeBtn* button = panel_->addButtonWithTitleAndIconAndTargetAndAction(
            game.name, {}, this, [this](Button* sender) { onGameBtnClicked(sender); });
        button->setObjectName(QStringLiteral("game%1").arg(game.id));
        WebImage::setImageWithURL(button, game.icon);
        // The icon in a 60-point box at the top, the title across the cell under it.
        button->setImageEdgeInsets(EdgeInsets{5, 10, 25, 10});
        button->setTitleEdgeInsets(EdgeInsets{68, -112, 0, 0});
        setViewTag(button, i);
        if (!isOpened(game.id))
            button->setNewTag(true);
    }
}

void LuvoGameViewController::onGameBtnClicked(Button* sender)
{
    if (!isUserLogined())
        return;
    const int index = viewTag(sender);
    if (index < 0 || index >= gameList_.size())
        return;
    const GameInfo& game = *gameList_[index];
    auto* button = static_cast<JyBadgeBtn*>(sender);
    if (button->newTag()) {
        button->setNewTag(false);
        gameIDlist_.append(game.id);
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setObjectForKey(gameIDlist_, QLatin1String(kGameIDList));
        defaults.synchronize();
    }
    showViewControllerAnimated(new LuvoWebViewController(game.name, game.downloadUrl), true);
}
