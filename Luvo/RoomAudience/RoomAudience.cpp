/*
 * Keeps the room's audience list in step with the server's frames, shows it as a table with one
 * expandable row, and turns taps on a user into requests, events or screens. The people, the guest
 * count and the paging flags live in the shared RoomState; the open row is remembered here by user
 * id. Pages are appended as they arrive, while enter and leave frames edit the list in place, and
 * both end in a table reload. setViews() has to come before didAttach(), which builds the table
 * and subscribes to the frames. Kicks take two steps: confirmKick() puts the data on an alert and
 * kickConfirmed() reads it back.
 */
#include "Luvo/RoomAudience/RoomAudience.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomAudience/VideoChatTableViewExpandCell.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <algorithm>
#include <vector>

namespace {

constexpr QRectF kFooterFrame(0, 0, 320, 40);

// Keys of the data confirmKick() puts on its alert; the first one's presence is how
// kickConfirmed() recognises a kick.
const char kKickUserKey[] = "kickUserId";
const char kKickTimeKey[] = "kickTime";

int intOf(const QVariantMap& frame, const char* key)
{
    return jsonInt(frame.value(QLatin1String(key)));
}

// A frame's user medals as MedalInfo records.
QVariantList medalsOf(const QVariant& entries)
{
    QVariantList medals;
    for (const std::shared_ptr<MedalInfo>& medal : recordsOf<MedalInfo>(entries.toList()))
        medals << recordVariant(medal);
    return medals;
}

} // namespace

RoomAudience::RoomAudience(QObject* parent) : RoomFeature(parent)
{}

RoomAudience::~RoomAudience() = default;

void RoomAudience::setViews(Button* tab, QWidget* listView)
{
    tab_ = tab;
    listView_ = listView;
}

void RoomAudience::didAttach()
{
    // A name tapped on a chat page.
    context()->events().audience.userMenuAsked.subscribe(
        this, [this](int userId, const QString& nickname, bool isMys) { showMenu(userId, nickname, isMys); });
    // The table takes the list view's size as it is at this moment, and without a list view none
    // is made. The frame handlers still run then, so the count keeps being posted.
    if (listView_) {
        auto* table = new TableView(QRectF(QPointF(0, 0), viewFrame(listView_).size()), TableView::Style::Plain);
        table->setObjectName(QStringLiteral("audienceTableView"));
        table->setSeparatorStyle(TableView::SeparatorStyle::None);
        table->setDataSource(this);
        table->setDelegate(this);
        addSubview(listView_, table);
        tableView_ = table;
    }
    RoomFrameDispatcher& frames = context()->frames();
    namespace T = RoomMsgTag;
    // Pages have a handler of their own because they append entries; the four other tags share one
    // that changes single entries or just the counts.
    frames.onTag(this, T::kAudienceList, [this](int, const QVariantMap& frame) { onReceiveAudienceListMsg(frame); });
    frames.onTags(this, {T::kAudienceRefresh, T::kUserOut, T::kAudienceChange, T::kUserIn},
                  [this](int, const QVariantMap& frame) { onReceiveAudienceMsg(frame); });
}

// Returns 0 when there is no context or no user, so callers that compare ids test for 0 first.
int RoomAudience::myUserId() const
{
    const std::shared_ptr<MeInfo> me = context() ? context()->currentUser() : nullptr;
    return me ? me->userId : 0;
}

bool RoomAudience::requireLogin()
{
    return context() && context()->requireLogin();
}

// --- The tab --------------------------------------------------------------------------------------

bool RoomAudience::isAudienceListShowing() const
{
    return tab_ && tab_->isSelected();
}

void RoomAudience::setAudienceTitle(int userCount)
{
    // The count is posted even without a tab, so listeners do not depend on the views.
    context()->events().audience.audienceCounted.post(userCount);
    if (tab_)
        tab_->setTitleForState(luvo_tools_detail::localizedFormat("Audience(%d)", {userCount}));
}

void RoomAudience::reloadAudienceTable()
{
    if (tableView_)
        tableView_->reloadData();
}

// Asks for the list from entry 0. The reply is appended to userArray, so the old entries have to
// be cleared beforehand or they would show twice.
void RoomAudience::open()
{
    context()->showLoading(localizedString(QStringLiteral("正在加载...")));
    context()->sendMsg(RoomFrames::audienceList(0));
}

void RoomAudience::clearAudienceTableView()
{
    // Works just while the tab is selected; with another tab showing, the list and the paging
    // flags stay as they are.
    if (!isAudienceListShowing())
        return;
    audienceExpandId_ = 0;
    // Has to run before the flags are reset, as it takes the footer down only while loadingMore is
    // set.
    stopLoadingMore();
    RoomState& state = context()->state();
    state.userArray.clear();
    state.guestCount = 0;
    state.audiencePages.hasMore = false;
    state.markChanged(RoomState::Area::Audience);
    reloadAudienceTable();
}

// Ends a page request: the footer goes and the flag is cleared, which lets the table ask for the
// next page. Does nothing when no page was under way.
void RoomAudience::stopLoadingMore()
{
    if (!context() || !context()->state().audiencePages.loadingMore)
        return;
    if (tableView_)
        tableView_->setTableFooterView(nullptr);
    context()->state().audiencePages.loadingMore = false;
}

// --- Frames ---------------------------------------------------------------------------------------

void RoomAudience::onReceiveAudienceListMsg(const QVariantMap& frame)
{
    RoomState& state = context()->state();
    context()->hideLoading();
    state.guestCount = intOf(frame, "guestCount");
    const int userCount = intOf(frame, "userCount");
    // The title follows every page, but the entries are kept only if the list is showing, so a
    // reply that comes after the user left the tab adds no rows.
    setAudienceTitle(userCount);
    if (!isAudienceListShowing())
        return;
    for (const QVariant& entry : frame.value(QStringLiteral("userList")).toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        auto audience = std::make_shared<AudienceInfo>();
        setJSONObjectValue(entry.toMap(), *audience);
        // The user's own anonymous entry points to the real account.
        if (audience->isMys == 1 && state.myMysId != 0 && audience->userId == state.myMysId)
            audience->userId = myUserId();
        // Set after the mapping, which fills the record from the raw map, so that the medals end
        // up as MedalInfo records.
        audience->userMedal = medalsOf(entry.toMap().value(QStringLiteral("userMedal")));
        state.userArray << audience;
    }
    stopLoadingMore();
    // Signed: more guests than people (a count out of step) means nobody more to load.
    state.audiencePages.hasMore = qint64(state.userArray.size()) < qint64(userCount) - qint64(state.guestCount);
    state.markChanged(RoomState::Area::Audience);
    reloadAudienceTable();
}

void RoomAudience::onReceiveAudienceMsg(const QVariantMap& frame)
{
    RoomState& state = context()->state();
    const int tag = intOf(frame, "MsgTag");
    const bool showing = isAudienceListShowing();
    const int me = myUserId();
    bool refresh = false;
    switch (tag) {
    case RoomMsgTag::kAudienceRefresh:
    // These frames change no entry here, just the counts. The guest row exists only once the whole
    // list is loaded, so before that there is nothing to redraw.
    case RoomMsgTag::kAudienceChange: refresh = showing && !state.audiencePages.hasMore; break;
    case RoomMsgTag::kUserOut:
        if (showing) {
            const int userId = intOf(frame, "userId");
            const auto it = std::find_if(state.userArray.begin(), state.userArray.end(),
                                         [&](const std::shared_ptr<AudienceInfo>& a) { return a->userId == userId; });
            // Someone who is not in the loaded part leaves the rows alone; the title below still
            // gets the new count.
            if (it != state.userArray.end()) {
                state.userArray.erase(it);
                refresh = true;
            }
        }
        break;
    case RoomMsgTag::kUserIn: {
        const QVariantMap userInfo = frame.value(QStringLiteral("userInfo")).toMap();
        auto audience = std::make_shared<AudienceInfo>();
        setJSONObjectValue(userInfo, *audience);
        // The user's own entry under an anonymous name: its id is remembered so that later pages
        // and showMenu() know it as the user. Testing me for 0 keeps a viewer who is not logged in
        // from matching an originalId of 0.
        if (audience->isMys == 1 && intOf(userInfo, "originalId") == me && me != 0) {
            state.myMysId = audience->userId;
            context()->events().audience.chatPlaceholderAsked.post(localizedString(QStringLiteral("匿名身份：")) +
                                                                   audience->nickname);
        }
        if (showing) {
            const int p = intOf(frame, "sortIndex");
            const qsizetype count = state.userArray.size();
            // A place beyond the loaded part comes with a later page; a negative one never fits.
            const bool fits = p >= 0 && (state.audiencePages.hasMore ? p < count : p <= count);
            if (fits) {
                state.userArray.insert(p, audience);
                refresh = true;
            }
            // The list holds the same shared record, so medals set after the insertion still show
            // in the row when the table reloads below.
            audience->userMedal = medalsOf(userInfo.value(QStringLiteral("userMedal")));
        }
        // In a room with at least kQuietEnterUserCount people, a viewer without a car, level or
        // special status enters without a line in the chat. Any one of these, or a smaller room,
        // is enough for the line.
        const bool plainViewer = !frame.contains(QStringLiteral("carInfo")) && audience->richLevel < 1 &&
                                 intOf(frame, "userCount") >= kQuietEnterUserCount && audience->actorLevel <= 1 &&
                                 !audience->isGiftStar() && !audience->isSuperVip() && !audience->isVip();
        if (!plainViewer)
            context()->events().audience.userEnteredLine.post(frame);
        break;
    }
    default: break;
    }
    // Runs for each tag handled here, whether or not the list is showing.
    setAudienceTitle(intOf(frame, "userCount"));
    if (refresh) {
        // The guest count is taken over only together with a redraw, so the stored number matches
        // the guest row on screen.
        state.guestCount = intOf(frame, "guestCount");
        state.markChanged(RoomState::Area::Audience);
        reloadAudienceTable();
    }
}

// --- Table ----------------------------------------------------------------------------------------

int RoomAudience::tableViewNumberOfRowsInSection(TableView*, int)
{
    const RoomState& state = context()->state();
    // One extra row at the end stands for the guests, once no page is left to load: 40 entries and
    // 10 guests make 41 rows.
    const int guests = !state.audiencePages.hasMore && state.guestCount > 0 ? 1 : 0;
    return int(state.userArray.size()) + guests;
}

qreal RoomAudience::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& path)
{
    const RoomState& state = context()->state();
    // The bounds test comes first because the guest row's index equals the array's size. The
    // choice of height has to match the choice of cell in tableViewCellForRowAtIndexPath().
    if (path.row < state.userArray.size() && state.userArray[path.row]->userId == audienceExpandId_)
        return context()->roomMode() < 1 ? VideoChatTableViewExpandCell::kNormalHeight
                                         : VideoChatTableViewExpandCell::kHDHeight;
    return VideoChatTableViewCell::kRowHeight;
}

TableViewCell* RoomAudience::tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    const int row = path.row;
    const RoomState& state = context()->state();
    const QList<std::shared_ptr<AudienceInfo>>& users = state.userArray;
    // Null for the guest row; showMember() is then given no member and draws from the row facts.
    const std::shared_ptr<AudienceInfo> member = row < users.size() ? users[row] : nullptr;
    const bool expanded = member && member->userId == audienceExpandId_;
    // Open and closed rows are different classes, so each needs its own reuse identifier; that is
    // what makes the cast below valid. The HD layout has a third, so cells of the two heights do
    // not mix.
    const QString identifier = !expanded                   ? QStringLiteral("VideoChatTableViewCell")
                               : context()->roomMode() < 1 ? QStringLiteral("VideoChatTableViewExpandCell")
                                                           : QStringLiteral("VideoChatTableViewExpandCellHD");
    auto* cell = static_cast<VideoChatTableViewCell*>(table->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = expanded ? new VideoChatTableViewExpandCell(identifier) : new VideoChatTableViewCell(identifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        ViewLayer::of(cell->headIconBtn)->setCornerRadius(5);
        setClipsToBounds(cell->headIconBtn, true);
        // Built once: the buttons find their member through their tags or the open row.
        cell->headIconBtn->addTarget(this, [this](Button* b) {
            // The tag is the member's user id; a tag of 0 or less opens no card.
            LuvoEntryPoints* app = context() ? context()->screenContext().app : nullptr;
            if (viewTag(b) > 0 && app)
                app->showNameCard(viewTag(b));
        });
        cell->expandButton->addTarget(this, [this](Button* b) { onAudienceExpandBtnClicked(b); });
        // A tap on the row's background is passed on to that row's expand button, whose selected
        // state tells whether to open or close. The cell is looked up by the tag at the tap, since
        // a reused cell may show another row by then.
        cell->backgroundButton->addTarget(this, [this, table](Button* b) {
            auto* rowCell = static_cast<VideoChatTableViewCell*>(
                table->cellForRowAtIndexPath(IndexPath::indexPathForRowInSection(viewTag(b), 0)));
            if (rowCell && rowCell->expandButton)
                onAudienceExpandBtnClicked(rowCell->expandButton);
        });
        cell->medalBtn->addTarget(this, [this](Button* b) { onMedalBtnClicked(b); });
        // Only the open-row class has the action buttons; a plain cell fails the cast and skips
        // them.
        if (auto* open = dynamic_cast<VideoChatTableViewExpandCell*>(cell)) {
            open->infoButton->addTarget(this, [this](Button*) { onAudienceInfoBtnClicked(); });
            open->giftButton->addTarget(this, [this](Button*) { onAudienceGiftBtnClicked(); });
            open->chatButton->addTarget(this, [this](Button*) { onAudienceChatBtnClicked(); });
            open->kickOneMinButton->addTarget(this, [this](Button* b) { onAudienceKickBtnClicked(b); });
            open->kickButton->addTarget(this, [this](Button* b) { onAudienceKickBtnClicked(b); });
            open->silenceButton->addTarget(this, [this](Button*) { onAudienceSilenceBtnClicked(); });
            open->reportButton->addTarget(this, [this](Button*) { onAudienceReportBtnClicked(); });
        }
    }
    cell->setObjectName(QStringLiteral("audienceRow%1").arg(row));
    cell->showMember(member.get(),
                     VideoChatTableViewCell::RowFacts{row, context()->roomId(), myUserId(), state.guestCount});
    return cell;
}

void RoomAudience::tableViewWillDisplayCellForRowAtIndexPath(TableView* table, TableViewCell*, const IndexPath& path)
{
    RoomState& state = context()->state();
    if (!state.audiencePages.hasMore || state.audiencePages.loadingMore)
        return;
    // Lets just the last row through: with 20 rows, row 19 gives 1 and loads, row 18 gives 2 and
    // does not. While more pages remain there is no guest row, so the last row is the last loaded
    // member.
    if (tableViewNumberOfRowsInSection(table, 0) - path.row > 1)
        return;
    // Set before the request, so the last row coming into view again does not ask for the same
    // page twice. The reply clears it through stopLoadingMore().
    state.audiencePages.loadingMore = true;
    auto* footer = new Label(kFooterFrame);
    footer->setObjectName(QStringLiteral("audienceLoadingFooter"));
    footer->setTextAlignment(Qt::AlignCenter);
    footer->setText(localizedString(QStringLiteral("正在加载...")));
    table->setTableFooterView(footer);
    // The number of entries already loaded is where the next page starts, as 0 is for the first
    // one in open().
    context()->sendMsg(RoomFrames::audienceList(int(state.userArray.size())));
}

void RoomAudience::tableViewDidSelectRowAtIndexPath(TableView* table, const IndexPath& path)
{
    table->deselectRowAtIndexPath(path, true);
}

// The family medal: the family's page over the room.
void RoomAudience::onMedalBtnClicked(Button* sender)
{
    // The medal button's tag carries the family's id; without an app, or if no screen is made, the
    // tap does nothing.
    LuvoEntryPoints* app = context() ? context()->screenContext().app : nullptr;
    if (ViewController* family = app ? app->makeFamilyDetailsViewController(viewTag(sender)) : nullptr)
        context()->push(family);
}

// --- The open row ---------------------------------------------------------------------------------

void RoomAudience::onAudienceExpandBtnClicked(Button* sender)
{
    const RoomState& state = context()->state();
    const int row = viewTag(sender);
    if (sender->isSelected()) {
        // The id is cleared before the reload, because the table asks for the height and the cell
        // again and both compare with it.
        audienceExpandId_ = 0;
        tableView_->reloadRowsAtIndexPaths({IndexPath::indexPathForRowInSection(row, 0)});
        return;
    }
    // Keeps out the guest row, which has no member, and a tag left over from a longer list.
    if (row < 0 || row >= state.userArray.size())
        return;
    std::vector<IndexPath> rows;
    // At most one row is open, so opening another also reloads the old one to close it. If that
    // member has left the list, only the new row is reloaded.
    if (audienceExpandId_ > 0) {
        for (int i = 0; i < state.userArray.size(); ++i) {
            if (state.userArray[i]->userId == audienceExpandId_) {
                rows.push_back(IndexPath::indexPathForRowInSection(i, 0));
                break;
            }
        }
    }
    const std::shared_ptr<AudienceInfo> member = state.userArray[row];
    // Kept for the kick prompt, which names the user.
    selUserName_ = member->nickname;
    audienceExpandId_ = member->userId;
    rows.push_back(IndexPath::indexPathForRowInSection(row, 0));
    tableView_->reloadRowsAtIndexPaths(rows);
}

// Looks the member up by id at each tap, as enter and leave frames shift the row numbers. Null
// means that no row is open or that the member has left meanwhile, and the handlers below then do
// nothing.
std::shared_ptr<AudienceInfo> RoomAudience::expandedMember() const
{
    if (audienceExpandId_ == 0)
        return nullptr;
    for (const std::shared_ptr<AudienceInfo>& member : context()->state().userArray) {
        if (member->userId == audienceExpandId_)
            return member;
    }
    return nullptr;
}

void RoomAudience::onAudienceInfoBtnClicked()
{
    const std::shared_ptr<AudienceInfo> member = expandedMember();
    LuvoEntryPoints* app = context() ? context()->screenContext().app : nullptr;
    // A mystery user's card stays closed, as in the menu, where the name row is disabled.
    if (member && member->isMys != 1 && app)
        app->showNameCard(member->userId);
}

void RoomAudience::onAudienceGiftBtnClicked()
{
    if (const std::shared_ptr<AudienceInfo> member = expandedMember(); member && context())
        context()->events().audience.giftToAsked.post(member->userId, member->nickname);
}

void RoomAudience::onAudienceChatBtnClicked()
{
    if (const std::shared_ptr<AudienceInfo> member = expandedMember(); member && context())
        context()->events().audience.chatToAsked.post(member->userId, member->nickname, true);
}

void RoomAudience::onAudienceKickBtnClicked(Button* sender)
{
    if (!requireLogin() || !expandedMember() || !context())
        return;
    // Both kick buttons share this handler; the tapped button's tag is the length of the kick in
    // minutes.
    confirmKick(audienceExpandId_, selUserName_, viewTag(sender));
}

void RoomAudience::onAudienceSilenceBtnClicked()
{
    // requireLogin() is true only with a context, so the send below needs no check of its own. The
    // login question comes first, so a user who is not logged in is asked to log in even if the
    // member has gone.
    if (!requireLogin() || !expandedMember())
        return;
    context()->sendMsg(RoomFrames::silenceSomeone(audienceExpandId_));
    if (context())
        context()->events().chat.publicChatAsked.post();
}

void RoomAudience::onAudienceReportBtnClicked()
{
    if (!requireLogin() || !expandedMember() || !context())
        return;
    context()->events().audience.reportAsked.post(audienceExpandId_);
}

// --- The user menu ---------------------------------------------------------------------------------

void RoomAudience::showMenu(int userId, const QString& nickname, bool isMys)
{
    const int me = myUserId();
    const int mysId = context()->state().myMysId;
    // The user gets no menu on their own name, whether real or anonymous. An id of 0 means it is
    // not known and must not match.
    if ((me != 0 && userId == me) || (mysId != 0 && userId == mysId))
        return;
    QWidget* overlay = context()->slot(RoomContext::Slot::Overlay);
    if (!overlay)
        return;
    // An ordinary room gets the full menu of six rows; with a roomMode of 1 or more it is the
    // four-row one, without gift and chat.
    auto* menu = new JyRoomMenu(context()->roomMode() < 1 ? 1 : 0, this);
    menu_ = menu;
    // The order matters from here: setCancelable() needs the superview, setNickname() reads the
    // mystery flag, and the centre is set last because the nickname changes the menu's width.
    addSubview(overlay, menu);
    // The tag is how the onMenu handlers learn whom the menu is about.
    setViewTag(menu, userId);
    menu->setIsMys(isMys);
    menu->setCancelable(true);
    menu->setNickname(nickname);
    setViewCenter(menu, viewBounds(overlay).center());
}

void RoomAudience::onMenuNameCard(JyRoomMenu* menu)
{
    if (LuvoEntryPoints* app = context() ? context()->screenContext().app : nullptr)
        app->showNameCard(viewTag(menu));
}

void RoomAudience::onMenuSendGift(JyRoomMenu* menu)
{
    if (context())
        context()->events().audience.giftToAsked.post(viewTag(menu), menu->nickname());
}

void RoomAudience::onMenuChatWith(JyRoomMenu* menu)
{
    if (context())
        context()->events().audience.chatWithAsked.post(viewTag(menu), menu->nickname());
}

void RoomAudience::confirmKick(JyRoomMenu* menu, int minutes)
{
    LuvoEntryPoints* app = context() ? context()->screenContext().app : nullptr;
    // Someone who is not logged in gets the login screen and no prompt.
    if (!app || !app->isUserLogined()) {
        if (app)
            app->showLoginView();
        return;
    }
    confirmKick(viewTag(menu), menu->nickname(), minutes);
}

void RoomAudience::confirmKick(int userId, const QString& nickname, int minutes)
{
    if (!context())
        return;
    kickTime_ = minutes;
    // The kick is not sent here; it waits for the user's answer in kickConfirmed().
    AlertView* alert = context()->confirmAlert(luvo_tools_detail::localizedFormat("Are you sure kick %@?", {nickname}));
    if (!alert)
        return;
    alert->setTag(userId);
    // The alert's data, not its tag, says it is a kick: a user id may equal a fixed alert tag.
    alert->setUserData(QVariantMap{{QLatin1String(kKickUserKey), userId}, {QLatin1String(kKickTimeKey), minutes}});
}

// Tells the caller whether the alert was a kick prompt: true for either button, so a cancelled
// kick also counts as handled, and false for other alerts, which are left untouched.
bool RoomAudience::kickConfirmed(AlertView* alert, int buttonIndex)
{
    const QVariantMap data = alert->userData().toMap();
    if (!data.contains(QLatin1String(kKickUserKey)))
        return false;
    // Button 1 is the confirming one. Id and minutes come from the alert itself, so they are those
    // the prompt was opened with, even if another row has been opened since.
    if (buttonIndex == 1) {
        if (context())
            context()->sendMsg(RoomFrames::kickSomeone(data.value(QLatin1String(kKickUserKey)).toInt(),
                                                       data.value(QLatin1String(kKickTimeKey)).toInt()));
        if (context())
            context()->events().chat.publicChatAsked.post();
    }
    return true;
}

void RoomAudience::onMenuShutUp(JyRoomMenu* menu)
{
    // The menu is still alive here, as the row's handler closes it after this returns, so its tag
    // can be read.
    context()->sendMsg(RoomFrames::silenceSomeone(viewTag(menu)));
    if (context())
        context()->events().chat.publicChatAsked.post();
}
