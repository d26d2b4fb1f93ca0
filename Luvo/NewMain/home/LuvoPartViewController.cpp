#include "Luvo/NewMain/home/LuvoPartViewController.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/NewMain/home/LuvoAreaSelectionViewController.h"
#include "platform/clock.h"
#include "platform/string_table.h"

LuvoPartViewController::LuvoPartViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoPartViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    requestSubCataList(cataId_);
}

void LuvoPartViewController::requestSubCataList(int cataId)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestSubCataListPartsParam>();
    param->cataId = cataId;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseSubCataListResult& reply) {
            auto info = std::make_shared<OneCatalogueInfo>();
            info->parentCataId = reply.parentCataId;
            info->parentCataName = reply.parentCataName;
            QVariantList subs;
            for (const auto& sub : recordsOf<SubCatalogueInfo>(reply.cataList))
                subs.append(recordVariant(sub));
            info->cataList = subs;
            oneInfo_ = std::move(info);
            createPartView();
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

void LuvoPartViewController::createPartView()
{
    Clock::after(kCreateDelayMs, this, [this] {
        hideLoadingView();
        QString title = oneInfo_->parentCataName;
        if (title.isEmpty()) {
            const QList<std::shared_ptr<SubCatalogueInfo>> subs = recordsOf<SubCatalogueInfo>(oneInfo_->cataList);
            if (!subs.isEmpty())
                title = subs.first()->cataName;
        }
        setTitle(title);
        if (!partView_) {
            partView_ = new PartRoomView(
                QRectF(QPointF(0, 0), viewBounds(view()).size()), cataId_, oneInfo_, [this](int roomId, int roomMode) {
                    if (LuvoEntryPoints* app = context().app)
                        app->enterVideoChatRoomWithExtraInfo(roomId, {{QStringLiteral("roomMode"), roomMode}});
                });
            partView_->setObjectName(QStringLiteral("partView"));
            addSubview(view(), partView_);
        }
        settingRightBarItem();
    });
}

void LuvoPartViewController::settingRightBarItem()
{
    if (cataId_ != kNearbyCataId)
        return;
    setRightBarItemImageImage([this] { onEditInfoBtnClicked(); }, QStringLiteral("ambitus_icon"),
                              QStringLiteral("ambitus_icon_pressed"));
}

void LuvoPartViewController::onEditInfoBtnClicked()
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionArea, this);
    showViewControllerAnimated(new LuvoAreaSelectionViewController, true);
}
