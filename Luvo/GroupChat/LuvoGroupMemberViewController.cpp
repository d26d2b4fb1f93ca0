/*
 * Lists the people of one chat group in a table and lets its owner or an administrator remove
 * others. The member list arrives first as bare user numbers; a detail request then goes out for
 * each person, and each answer turns one number into a full record and reloads that row. Table
 * methods derive the section layout from the current lists, so the lists and the table must change
 * together. A removal passes from the cell's button through an action sheet and a confirming
 * notice to the service, and the list is fetched again once the service reports the removal.
 */
#include "Luvo/GroupChat/LuvoGroupMemberViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr QRectF kLabelFrame(10, 9, 80, 20);
constexpr qreal kLabelFontSize = 15;

// Covers the 10 points of gap above the band plus the band's own 38, so a change to the band's
// frame in the footer has to be matched here.
constexpr qreal kHeadingHeight = 48;

LuvoXMPPManager* xmpp()
{
    return LuvoXMPPManager::sharedInstance();
}

// An entry is either a number still waiting for its details or a loaded record. The record is
// dereferenced unchecked, which holds because only non-null records are ever stored in the lists.
int numberOf(const LuvoGroupMemberViewController::Entry& entry)
{
    if (const int* number = std::get_if<int>(&entry))
        return *number;
    return std::get<LuvoXMPPMemberObjPtr>(entry)->userid;
}

} // namespace

LuvoGroupMemberViewController::LuvoGroupMemberViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

LuvoGroupMemberViewController::~LuvoGroupMemberViewController()
{
    // The subscriptions from viewDidLoad name this object as receiver, so they are withdrawn
    // before it goes away; otherwise a later event would be delivered to a destroyed screen.
    xmpp()->unsubscribe(this);
}

// Gives 0 when there is no app object or no user information yet, so callers need no null check of
// their own.
int LuvoGroupMemberViewController::myUserId() const
{
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    return me ? me->userId : 0;
}

// Asks the list as the service sent it, not admins_, whose entries change from numbers to records
// as details arrive.
bool LuvoGroupMemberViewController::amAdmin() const
{
    return list_ && list_->admins.contains(QVariant(myUserId()));
}

// groupID_ must already hold the group's number when the view loads, since the member list is
// requested for it here.
void LuvoGroupMemberViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Group Member")));
    table_ = new TableView(viewBounds(view()), TableView::Style::Plain, view());
    setAutoresizingMask(table_, kAutoresizingFlexibleSize);
    table_->setObjectName(QStringLiteral("memberTable"));
    table_->setSeparatorStyle(TableView::SeparatorStyle::None);
    setViewBackgroundColor(table_, LuvoPalette::kScreenBackground);
    table_->setDataSource(this);
    table_->setDelegate(this);
    LuvoXMPPManager* service = xmpp();
    service->information().events().didReceiveFetchMemberListMsg.subscribe(
        this, &LuvoGroupMemberViewController::xmppManagerDidReceiveFetchMemberListMsg);
    service->information().events().didFetchMemberDetailInfo.subscribe(
        this, &LuvoGroupMemberViewController::xmppManagerDidFetchMemberDetailInfo);
    service->events().didReceiveKickGroupMsg.subscribe(
        this, &LuvoGroupMemberViewController::xmppManagerDidReceiveKickGroupMsg);
    service->events().didReceiveQuitGroupMsg.subscribe(
        this, &LuvoGroupMemberViewController::xmppManagerDidReceiveQuitGroupMsg);
    service->events().didReceiveKickedGroupMsg.subscribe(
        this, &LuvoGroupMemberViewController::xmppManagerDidReceiveKickedGroupMsg);
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    // Sent after the subscriptions above so that the answer finds a listener. The loading view
    // stays up until the first row's details are in or an automatic login succeeds.
    xmpp()->information().fetchGroupMemberList(groupID_);
}

// ---- Sections -----------------------------------------------------------------------------------

LuvoGroupMemberViewController::Kind LuvoGroupMemberViewController::kindOfSection(int section) const
{
    if (!list_)
        return Kind::None;
    // Section 0 has no rows and exists so that its footer can carry the owner's heading. Without
    // administrators the members move up: with them the order is owner 1, administrators 2,
    // members 3; without them it is owner 1, members 2. kindOfSection is the one place that
    // decides this, but the section numbers used when details arrive must agree with it.
    switch (section) {
    case 1: return Kind::Owner;
    case 2: return !admins_.isEmpty() ? Kind::Admin : Kind::Member;
    case 3: return !admins_.isEmpty() ? Kind::Member : Kind::None;
    default: return Kind::None;
    }
}

int LuvoGroupMemberViewController::numberOfSectionsInTableView(TableView*)
{
    if (!list_)
        return 0;
    // Starts from the empty leading section, owner, administrators and members, and drops each
    // empty group. Two administrators and five members give 4, no administrators gives 3, and an
    // owner alone gives 2.
    return 4 - (admins_.isEmpty() ? 1 : 0) - (members_.isEmpty() ? 1 : 0);
}

int LuvoGroupMemberViewController::tableViewNumberOfRowsInSection(TableView*, int section)
{
    switch (kindOfSection(section)) {
    // The owner's row counts before the owner's record has arrived; until then its cell is drawn
    // empty.
    case Kind::Owner: return 1;
    case Kind::Admin: return int(admins_.size());
    case Kind::Member: return int(members_.size());
    default: return 0;
    }
}

qreal LuvoGroupMemberViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return LuvoMemberListCell::kRowHeight;
}

qreal LuvoGroupMemberViewController::tableViewHeightForFooterInSection(TableView* table, int section)
{
    // A section's heading is the footer of the section before it, shown while it announces rows.
    const int next = section + 1;
    // The bound check comes first because the last section has no successor: with 4 sections,
    // section 3 looks at 4 and gets no footer.
    return next < numberOfSectionsInTableView(table) && tableViewNumberOfRowsInSection(table, next) > 0 ? kHeadingHeight
                                                                                                        : 0;
}

QWidget* LuvoGroupMemberViewController::tableViewViewForFooterInSection(TableView* table, int section)
{
    // Reuses the height rule, so a heading view exists exactly where space was reserved for it.
    if (tableViewHeightForFooterInSection(table, section) == 0)
        return nullptr;
    const char* key = nullptr;
    switch (kindOfSection(section + 1)) {
    case Kind::Owner: key = "Owner"; break;
    case Kind::Admin: key = "Admin"; break;
    case Kind::Member: key = "Members"; break;
    default: return nullptr;
    }
    const qreal width = viewFrame(table).width();
    auto* footer = new View(QRectF(0, 0, width, kHeadingHeight));
    // One point wider than the footer on each side, which keeps the side borders out of sight and
    // leaves lines at top and bottom. For a width of 320 the band runs from -1 to 321.
    auto* band = new View(QRectF(-1, 10, width + 2, 38), footer);
    setViewBackgroundColor(band, Qt::white);
    ViewLayer::of(band)->setBorderWidth(LuvoPalette::kHairlineWidth);
    ViewLayer::of(band)->setBorderColor(LuvoPalette::kHairline);
    auto* label = new Label(kLabelFrame, band);
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextColor(LuvoPalette::kDarkText);
    label->setText(localizedString(QString::fromLatin1(key)));
    return footer;
}

// The pointer leads into admins_ or members_ and must not be kept past a change to them. The owner
// has no entry, so that section yields null, as does a row beyond the end.
const LuvoGroupMemberViewController::Entry* LuvoGroupMemberViewController::entryAt(const IndexPath& path) const
{
    const QList<Entry>* entries = nullptr;
    switch (kindOfSection(path.section)) {
    case Kind::Admin: entries = &admins_; break;
    case Kind::Member: entries = &members_; break;
    default: return nullptr;
    }
    return path.row < entries->size() ? &entries->at(path.row) : nullptr;
}

// Null means the person's details are not loaded yet or the path matches no row. Callers use this
// to tell a finished row from a waiting one.
LuvoXMPPMemberObjPtr LuvoGroupMemberViewController::recordAt(const IndexPath& path) const
{
    if (kindOfSection(path.section) == Kind::Owner)
        return owner_;
    const Entry* entry = entryAt(path);
    if (!entry)
        return nullptr;
    const auto* record = std::get_if<LuvoXMPPMemberObjPtr>(entry);
    return record ? *record : nullptr;
}

// Decides both whether a cell shows its button and whether a tap on it still counts, so the two
// cannot disagree. A row whose details are still missing offers nothing.
bool LuvoGroupMemberViewController::offersRemoval(const IndexPath& path) const
{
    // Every administrator and member row, the user's own included: the group module decides what
    // the user's role may remove, and a refused removal leaves the list as it was.
    if (!managing_ || !list_ || !recordAt(path))
        return false;
    return kindOfSection(path.section) != Kind::Owner;
}

TableViewCell* LuvoGroupMemberViewController::tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    // The cast relies on this identifier being used for no other cell type in the table.
    auto* cell = static_cast<LuvoMemberListCell*>(
        table->dequeueReusableCellWithIdentifier(LuvoMemberListCell::kReuseIdentifier));
    if (!cell)
        cell = LuvoMemberListCell::loadFromNib();
    cell->setDelegate2(this);
    const LuvoXMPPMemberObjPtr record = recordAt(path);
    // A reused cell still holds the previous person's data, so each part is reset, including the
    // user number, rather than left alone until the details come.
    if (!record) {
        cell->setUserId(0);
        cell->avatarImageView()->setImage(Image::imageNamed(QStringLiteral("right_head_bg")));
        cell->nameLabel()->setText(QString());
        cell->actorLevelImageView()->setImage(nullptr);
        cell->richLevelImageView()->setImage(nullptr);
        setViewHidden(cell->managerButton(), true);
        return cell;
    }
    cell->setUserId(record->userid);
    WebImage::setImageWithURL(
        cell->avatarImageView(), record->pp_128,
        Image::imageNamed(record->gender != 0 ? QStringLiteral("man") : QStringLiteral("wommen")));
    // Nicknames are keyed by the group number as text, so group 42 is looked up under "42". A
    // missing or empty entry falls back to the person's general nickname.
    const QVariant groupNick = record->nicknames.value(QString::number(groupID_));
    cell->nameLabel()->setText(groupNick.isValid() && !groupNick.toString().isEmpty() ? groupNick.toString()
                                                                                      : record->nickname);
    cell->actorLevelImageView()->setImage(LuvoIconManager::getActorLevelIcon(record->actorLevel));
    cell->richLevelImageView()->setImage(LuvoIconManager::getRichLevelIcon(record->richLevel));
    setViewHidden(cell->managerButton(), !offersRemoval(path));
    return cell;
}

void LuvoGroupMemberViewController::tableViewDidSelectRowAtIndexPath(TableView* table, const IndexPath& path)
{
    table->deselectRowAtIndexPath(path, true);
    // A row still waiting for its details is deselected but opens no card.
    const LuvoXMPPMemberObjPtr record = recordAt(path);
    if (record && context().app)
        context().app->showNameCard(record->userid);
}

// ---- Managing -----------------------------------------------------------------------------------

void LuvoGroupMemberViewController::setupRightBarButton()
{
    const int me = myUserId();
    if (!list_ || (list_->owner != me && !amAdmin())) {
        dismissRightBarItem();
        return;
    }
    // With nobody left to remove, managing mode is switched off too; otherwise a later list with
    // members would come up with its removal buttons already showing.
    if (admins_.isEmpty() && members_.isEmpty()) {
        managing_ = false;
        dismissRightBarItem();
        return;
    }
    // The title names what the tap will do, so it reads "Complete" while managing. The tap handler
    // therefore sets the item up again after flipping the mode, and reloads the table because each
    // cell works out its button's visibility when it is filled.
    setRightBarItemAction(localizedString(managing_ ? QStringLiteral("Complete") : QStringLiteral("Management")),
                          [this] {
                              managing_ = !managing_;
                              setupRightBarButton();
                              table_->reloadData();
                          });
}

void LuvoGroupMemberViewController::cellManagerBtnClicked(LuvoMemberListCell* cell)
{
    // The row is looked up at the time of the tap and checked again, since the list or the mode
    // may have changed after the cell was drawn.
    const std::optional<IndexPath> path = table_->indexPathForCell(cell);
    if (!path || !offersRemoval(*path))
        return;
    // Keeps the person's number and name, not the row: a list refresh while the sheet or notice is
    // open may move rows, and the confirmation must still mean the same person.
    chosenUser_ = cell->userId();
    chosenName_ = cell->nameLabel()->text();
    auto* sheet = new LuvoActionSheet(QString(), this, localizedString(QStringLiteral("Cancel")),
                                      localizedString(QStringLiteral("Remove group")), QString(), {});
    sheet->setObjectName(QStringLiteral("removeSheet"));
    sheet->showActionSheet();
}

void LuvoGroupMemberViewController::actionSheetClickedButtonAtIndex(LuvoActionSheet* sheet, int index)
{
    if (index == sheet->indexDestructiveBtn())
        showNotice(kNoticeRemove, luvo_tools_detail::localizedFormat("Remove %@ group", {chosenName_}),
                   localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Remove")), true);
}

void LuvoGroupMemberViewController::showNotice(int tag, const QString& text, const QString& cancel,
                                               const QString& confirm, bool warning)
{
    // Closing the earlier notice first keeps at most one on screen and lets notice_ refer to the
    // current one.
    closeNotice();
    notice_ = LuvoNoticeView::loadFromNib();
    notice_->setObjectName(QStringLiteral("memberNotice%1").arg(tag));
    notice_->setTag(tag);
    notice_->setIsWarning(warning);
    notice_->setClickBackgroundToCancel(true);
    notice_->showPlainTextNoticeView(view(), QString(), text, cancel, confirm, 0, this);
}

void LuvoGroupMemberViewController::closeNotice()
{
    if (notice_)
        notice_->dismissNoticeView();
    notice_ = nullptr;
}

bool LuvoGroupMemberViewController::noticeViewClickedCancelBtn(LuvoNoticeView*, Button*)
{
    closeNotice();
    return true;
}

bool LuvoGroupMemberViewController::noticeViewClickedConfirmBtn(LuvoNoticeView* notice, Button*)
{
    // Read before closing, because the notice may no longer exist once closeNotice has let go of
    // it.
    const int tag = notice->tag();
    closeNotice();
    if (tag == kNoticeRemove) {
        // The outcome comes back as the removal notice, which refreshes the list.
        xmpp()->membership().kickMemberFromGroupAndMemberID(groupID_, chosenUser_);
    } else if (tag == kNoticeRemoved) {
        NavigationController* nav = navigationController();
        if (!nav)
            return true;
        for (ViewController* screen : nav->viewControllers())
            if (qobject_cast<LuvoGroupDetailViewController*>(screen)) {
                // The loop ends right after the pop, which changes the stack and may take this
                // screen with it. If no group profile is on the stack, the screen stays where it
                // is.
                nav->popToViewController(screen, true);
                break;
            }
    }
    return true;
}

void LuvoGroupMemberViewController::autoLoginDidCompleted(bool succeeded)
{
    if (succeeded)
        hideLoadingView();
    else
        LuvoBaseViewController::autoLoginDidCompleted(succeeded);
}

// ---- Events -------------------------------------------------------------------------------------

void LuvoGroupMemberViewController::xmppManagerDidReceiveFetchMemberListMsg(
    const std::shared_ptr<LuvoXMPPMemberListMsg>& msg)
{
    // Lists asked for by other screens arrive here too.
    if (msg->from.toInt() != groupID_)
        return;
    // A new list replaces everything, loaded records included, so all rows return to bare numbers
    // and fill again as details arrive.
    admins_.clear();
    members_.clear();
    owner_ = nullptr;
    list_ = msg;
    for (const QVariant& v : msg->admins)
        admins_ << Entry(v.toInt());
    for (const QVariant& v : msg->members)
        members_ << Entry(v.toInt());
    setupRightBarButton();
    // The table must know the new sections before details are requested, because each answer
    // reloads a single row by its path.
    table_->reloadData();
    // One request per person: an owner, two administrators and five members make eight.
    xmpp()->information().fetchMemberDetailInfo(msg->owner);
    for (const QList<Entry>* entries : {&admins_, &members_})
        for (const Entry& entry : *entries)
            xmpp()->information().fetchMemberDetailInfo(numberOf(entry));
}

void LuvoGroupMemberViewController::xmppManagerDidFetchMemberDetailInfo(
    const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& msg)
{
    if (!list_ || !msg->member)
        return;
    const LuvoXMPPMemberObjPtr& record = msg->member;
    std::optional<IndexPath> path;
    // Matches only entries that are still numbers, so a repeated answer for someone already loaded
    // changes nothing. With administrators 7 and 9 and member 12, details for 9 land in section 2,
    // row 1, and those for 12 in section 3, row 0.
    auto place = [&](QList<Entry>& entries, int section) {
        for (int i = 0; i < entries.size(); ++i)
            if (std::holds_alternative<int>(entries[i]) && std::get<int>(entries[i]) == record->userid) {
                entries[i] = record;
                path = IndexPath{section, i};
                return true;
            }
        return false;
    };
    // The owner is kept outside both lists, and a repeated answer simply replaces the record.
    if (record->userid == list_->owner) {
        owner_ = record;
        path = IndexPath{1, 0};
    } else if (!admins_.isEmpty()) {
        if (!place(admins_, 2))
            place(members_, 3);
    } else {
        place(members_, 2);
    }
    // Details requested elsewhere, for people not in this list, end here without touching the
    // table or the loading view.
    if (!path)
        return;
    table_->reloadRowsAtIndexPaths({*path});
    // The first row filled is enough to uncover the table; the others fill in while it is visible.
    hideLoadingView();
}

void LuvoGroupMemberViewController::xmppManagerDidReceiveKickGroupMsg(const std::shared_ptr<LuvoXMPPKickGroupMsg>& msg)
{
    // The list is fetched again rather than edited in place, so sections, the bar button and the
    // rows are all rebuilt by the same path as the first load.
    if (msg->from.toInt() == groupID_)
        xmpp()->information().fetchGroupMemberList(groupID_);
}

void LuvoGroupMemberViewController::xmppManagerDidReceiveQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuitGroupMsg>& msg)
{
    if (msg->from.toInt() == groupID_)
        xmpp()->information().fetchGroupMemberList(groupID_);
}

void LuvoGroupMemberViewController::xmppManagerDidReceiveKickedGroupMsg(
    const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>& msg)
{
    if (msg->from.toInt() != groupID_)
        return;
    // The user is no longer in the group, so a removal question still open is taken down before
    // the news is shown.
    closeNotice();
    notice_ = LuvoNoticeView::loadFromNib();
    notice_->setObjectName(QStringLiteral("memberNotice%1").arg(kNoticeRemoved));
    // This tag leads the confirm button to the branch that returns to the group's profile instead
    // of the one that removes a member.
    notice_->setTag(kNoticeRemoved);
    notice_->setClickBackgroundToCancel(true);
    notice_->showPlainTextNoticeView(view(), QString(),
                                     localizedString(QStringLiteral("You have been removed from the group")), QString(),
                                     localizedString(QStringLiteral("I Got It")), 0, this);
}
