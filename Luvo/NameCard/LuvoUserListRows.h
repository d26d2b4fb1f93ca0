// What the user lists (fans, follows, managed rooms) share: their rows, and what a row does: a
// tap enters the user's room, a tap on the head picture opens the user's card. The screen is the
// page the collector records the action under.
#pragma once

#include <QString>

class IndexPath;
class LuvoAttentionListCellDelegate;
class LuvoBaseViewController;
class TableView;
class TableViewCell;
class UserInfo;

namespace LuvoUserListRows {

// A reused or new row of `tableView` under `identifier` showing `user`; the head picture reports
// to `delegate`.
TableViewCell* userRow(TableView* tableView, const QString& identifier, const UserInfo& user,
                       LuvoAttentionListCellDelegate* delegate);
void enterUserRoom(LuvoBaseViewController* screen, const UserInfo& user);
void openUserCard(LuvoBaseViewController* screen, int userId);

} // namespace LuvoUserListRows
