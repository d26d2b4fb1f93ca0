#include "Luvo/Room/RoomScreenContext.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Room/LuvoBaseVideoViewController.h"
#include "Luvo/RoomGifts/GiftResourceManager.h"

#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

RoomChannel& RoomScreenContext::channel()
{
    return room_->channel();
}

RoomState& RoomScreenContext::state()
{
    return room_->roomState();
}

bool RoomScreenContext::isConnected() const
{
    return room_->isConnected();
}

void RoomScreenContext::showLoading(const QString& text)
{
    room_->showLoadingView(text);
}

void RoomScreenContext::hideLoading()
{
    room_->hideLoadingView();
}

void RoomScreenContext::showNotice(const QString& content, const QString& cancel, const QString& confirm,
                                   int noticeMode)
{
    room_->showPlainTextNoticeView(QString(), content, cancel, confirm, noticeMode);
}

void RoomScreenContext::showDialog(QWidget* content, const QString& cancel, const QString& confirm, int noticeMode,
                                   const QString& title)
{
    room_->showNoticeView(content, cancel, confirm, noticeMode, title);
}

int RoomScreenContext::shownNoticeMode() const
{
    return room_->noticeView() ? room_->noticeView()->noticeMode() : -1;
}

AlertView* RoomScreenContext::confirmAlert(const QString& title)
{
    return room_->showAlertViewWithTitle(title, QString(), room_, localizedString(QStringLiteral("Cancel")),
                                         {localizedString(QStringLiteral("确定"))});
}

void RoomScreenContext::logAction(int actionId, const QVariant& remark)
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(actionId, room_, remark);
}

bool RoomScreenContext::requireLogin()
{
    return room_->isUserLogined();
}

bool RoomScreenContext::push(ViewController* screen)
{
    NavigationController* nav = room_->navigationController();
    if (!nav) {
        delete screen;
        return false;
    }
    nav->pushViewController(screen, true);
    return true;
}

void RoomScreenContext::popToRoom()
{
    if (NavigationController* nav = room_->navigationController())
        nav->popToViewController(room_, true);
}

void RoomScreenContext::openWebPage(const QString& title, const QString& url)
{
    push(new LuvoWebViewController(title, url));
}

void RoomScreenContext::giftIconPath(const QString& url, std::function<void(const QString& path)> done)
{
    if (url.isEmpty()) {
        done({});
        return;
    }
    GiftResourceManager::getInstance()->getFilePathAsyncOnComplete(url, room_, std::move(done));
}

int RoomScreenContext::roomId() const
{
    return room_->roomID();
}

int RoomScreenContext::roomMode() const
{
    return room_->roomMode();
}

bool RoomScreenContext::isOwnRoom() const
{
    return room_->myUserId() != 0 && room_->myUserId() == room_->roomID();
}

int RoomScreenContext::myUserId() const
{
    return room_->myUserId();
}

LuvoScreenContext RoomScreenContext::screenContext() const
{
    return room_->context();
}

std::shared_ptr<MeInfo> RoomScreenContext::currentUser() const
{
    LuvoEntryPoints* app = room_->context().app;
    return app && app->isUserLogined() ? app->userDetailInfo() : nullptr;
}
