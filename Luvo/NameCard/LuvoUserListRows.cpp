/*
 * Builds the shared user rows and carries out their two actions. Each action is recorded with the
 * collector before any room or card opens, and each looks for the application through the screen's
 * context, which may hold none. Row setup done once at creation is kept apart from the content set
 * for each user.
 */
#include "Luvo/NameCard/LuvoUserListRows.h"

#include "Luvo/Common/LuvoAttentionListCell.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"

#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/table_view.h"

namespace {

constexpr int kActionEnterRoom = 43;
constexpr int kActionNameCard = 66;

QVariantMap roomRemark(int userId)
{
    return {{QStringLiteral("roomId"), QString::number(userId)}};
}

} // namespace

namespace LuvoUserListRows {

TableViewCell* userRow(TableView* tableView, const QString& identifier, const UserInfo& user,
                       LuvoAttentionListCellDelegate* delegate)
{
    // The cast is unchecked, so `identifier` must be used in this table for LuvoAttentionListCell
    // rows alone.
    auto* cell = static_cast<LuvoAttentionListCell*>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = LuvoAttentionListCell::loadFromNib();
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        // Set at creation only: a reused row goes on reporting to the delegate it was made with.
        cell->setDelegate(delegate);
    }
    cell->settingCellContent(user);
    return cell;
}

void enterUserRoom(LuvoBaseViewController* screen, const UserInfo& user)
{
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionEnterRoom, screen, roomRemark(user.userId));
    // Without an application the action is still recorded, but no room opens.
    if (screen->context().app)
        screen->context().app->enterVideoChatRoomWithExtraInfo(user.userId,
                                                               {{QStringLiteral("roomMode"), user.roomMode}});
}

void openUserCard(LuvoBaseViewController* screen, int userId)
{
    auto* card = new LuvoNameCardViewController;
    card->setUserId(userId);
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionNameCard, screen, roomRemark(userId));
    NavigationController* nav = screen->context().app ? screen->context().app->navController() : nullptr;
    // The screen's own controller is the fallback. With neither, nothing takes the card over, so
    // it is deleted below.
    if (!nav)
        nav = screen->navigationController();
    if (nav)
        nav->pushViewController(card, true);
    else
        delete card;
}

} // namespace LuvoUserListRows
