/*
 * Shows one group's profile and lets its user edit it, join, enter the chat, quit or dismiss the
 * group. A detail request is answered by an event that stores group_, fills the rows and lays them
 * out for an owner, a member or a non-member; member records then arrive one by one and fill in
 * nicknames and portraits. Row taps and the bar button open sheets or notices whose tags tell the
 * shared callbacks what was chosen. Changes go to LuvoXMPPManager, and its outcome events either
 * patch group_ or fetch the details again. Subscriptions must be in place before the first
 * request.
 */
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/GroupChat/LuvoGroupChatViewController.h"
#include "Luvo/GroupChat/LuvoGroupMemberViewController.h"
#include "Luvo/GroupChat/LuvoGroupPortrait.h"
#include "Luvo/GroupChat/LuvoGroupTexts.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr qreal kBottomBtnTitleFontSize = 17;
constexpr qreal kRowTitleFontSize = 15;
constexpr qreal kRowValueFontSize = 14;

} // namespace

using luvo_tools_detail::localizedFormat;

namespace {

constexpr qreal kWidth = 320;
constexpr qreal kRowHeight = 44;
constexpr qreal kPortraitRowHeight = 70;
constexpr qreal kMemberRowHeight = 100;
// Height of the portrait band at the bottom of the member row. Non-members get the row without it:
// 100 - 60 = 40 points.
constexpr qreal kPortraitStrip = 60;
constexpr qreal kDescriptionMax = 50;
constexpr qreal kBottomBar = 60;
const QColor kReviewingGrey(185, 185, 185);
const QColor kPressed(0, 0, 0, 50);
// The position in this list is the push type's number, and also the index the push sheet reports.
// Reordering the keys would send and show the wrong setting.
const char* const kPushTypeKeys[] = {"PushNotificationType_Default", "PushNotificationType_Owner",
                                     "PushNotificationType_Off"};

LuvoXMPPManager* xmpp()
{
    return LuvoXMPPManager::sharedInstance();
}

QString loc(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

} // namespace

LuvoGroupDetailViewController::LuvoGroupDetailViewController(int groupID, QObject* parent)
    : LuvoBaseViewController(parent), groupID_(groupID)
{}

// The manager is shared and outlives this screen, so its subscriptions must go before the object
// does.
LuvoGroupDetailViewController::~LuvoGroupDetailViewController()
{
    xmpp()->unsubscribe(this);
}

// Yields 0 when there is no application object or no user record; callers compare the result with
// member ids.
int LuvoGroupDetailViewController::myUserId() const
{
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    return me ? me->userId : 0;
}

void LuvoGroupDetailViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    showLoadingView(loc("正在加载..."));
    setTitle(loc("群资料"));
    // Translated once, in key order, so the type number can index the texts in setPushRow and in
    // the push sheet.
    for (const char* key : kPushTypeKeys)
        pushTypeTexts_ << loc(key);
    portrait_ = new LuvoGroupPortrait(this);

    const qreal height = viewFrame(view()).height();
    scroll_ = new ScrollView(QRectF(0, 0, kWidth, height - kBottomBar), view());
    scroll_->setObjectName(QStringLiteral("groupDetailScroll"));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    // makeRow puts the rows at the top of the scroll view; their real positions come from
    // layoutForRole when the details are in.
    portraitRow_ = makeRow(QStringLiteral("portraitRow"), "Group Avatar", kPortraitRowHeight);
    portraitView_ = new ImageView(QRectF(kWidth - 80, 10, 50, 50));
    portraitView_->setObjectName(QStringLiteral("groupPortrait"));
    portraitView_->setContentMode(ContentMode::ScaleAspectFill);
    ViewLayer::of(portraitView_)->setCornerRadius(5);
    ViewLayer::of(portraitView_)->setMasksToBounds(true);
    addSubview(portraitRow_.button, portraitView_);
    nameRow_ = makeRow(QStringLiteral("nameRow"), "Group Name", kRowHeight);
    numberRow_ = makeRow(QStringLiteral("numberRow"), "Group Number", kRowHeight);
    nicknameRow_ = makeRow(QStringLiteral("nicknameRow"), "Group Nickname", kRowHeight);
    memberRow_ = makeRow(QStringLiteral("memberRow"), "Group Member", kMemberRowHeight);
    descRow_ = makeRow(QStringLiteral("descriptionRow"), "Group Description", kRowHeight);
    // Zero lines means no limit, so the description can wrap; layoutForRole caps its height
    // instead.
    descRow_.value->setNumberOfLines(0);
    pushRow_ = makeRow(QStringLiteral("pushRow"), "PushNotification", kRowHeight);
    // The member row's title and count sit in its top band, above the portraits.
    for (QWidget* label : {static_cast<QWidget*>(memberRow_.title), static_cast<QWidget*>(memberRow_.value)})
        setViewFrame(label, viewFrame(label).translated(0, -(kMemberRowHeight - kRowHeight) / 2));
    // The shift is (100 - 44) / 2 = 28 points. It takes the labels from 40 to 12 and the arrow
    // from 43.5 to 15.5, where they would sit in an ordinary 44-point row.
    setViewFrame(memberRow_.arrow, viewFrame(memberRow_.arrow).translated(0, -(kMemberRowHeight - kRowHeight) / 2));
    // Rows and bottom button stay hidden until layoutForRole knows the user's role, so no empty or
    // unsuitable controls show while loading.
    setViewHidden(scroll_, true);

    bottomBtn_ = new Button(QRectF(10, height - kBottomBar + 8, kWidth - 20, 44), view());
    bottomBtn_->setObjectName(QStringLiteral("enterGroupChatButton"));
    bottomBtn_->setTitleFont(systemFontOfSize(kBottomBtnTitleFontSize));
    setViewBackgroundColor(bottomBtn_, Qt::white);
    ViewLayer::of(bottomBtn_)->setCornerRadius(4);
    setViewHidden(bottomBtn_, true);

    // Everything is subscribed before the fetch at the end, so its answer cannot arrive unheard.
    LuvoXMPPManager* service = xmpp();
    service->information().events().didReceiveFetchGroupDetailInfoMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidReceiveFetchGroupDetailInfoMsg);
    service->information().events().didNotReceiveFetchGroupDetailInfoMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidNotReceiveFetchGroupDetailInfoMsg);
    service->information().events().didFetchMemberDetailInfo.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidFetchMemberDetailInfo);
    service->information().events().didNotFetchMemberDetailInfo.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidNotFetchMemberDetailInfo);
    service->information().events().didConfigureGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidConfigureGroupMsg);
    service->information().events().didNotConfigureGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidNotConfigureGroupMsg);
    service->information().events().didChangeGroupMemberNicknameMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidChangeGroupMemberNicknameMsg);
    service->information().events().didNotChangeGroupMemberNicknameMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidNotChangeGroupMemberNicknameMsg);
    service->information().events().didSetPushNotificationType.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidSetPushNotificationType);
    service->information().events().didNotSetPushNotificationType.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidNotSetPushNotificationType);
    service->membership().events().didQuitGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidQuitGroupMsg);
    service->membership().events().didNotQuitGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidNotQuitGroupMsg);
    service->membership().events().didDestroyGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidDestroyGroupMsg);
    service->membership().events().didNotDestroyGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidNotDestroyGroupMsg);
    service->events().didReceiveDestroyGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidReceiveDestroyGroupMsg);
    service->events().didReceiveKickedGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidReceiveKickedGroupMsg);
    service->events().didReceiveKickGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidReceiveKickGroupMsg);
    service->events().didReceiveQuitGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidReceiveQuitGroupMsg);
    service->events().didReceiveApproveJoinGroupMsg.subscribe(
        this, &LuvoGroupDetailViewController::xmppManagerDidReceiveApproveJoinGroupMsg);
    xmpp()->information().fetchGroupDetailInfo(groupID_);
}

// Lays out again on appearing, because the usable height depends on where the view sits in its
// window at that moment.
void LuvoGroupDetailViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    viewWillLayoutSubviews();
}

void LuvoGroupDetailViewController::viewWillLayoutSubviews()
{
    // The bottom button keeps to the bottom of the space the navigation bar leaves.
    qreal height = viewBounds(view()).height();
    // The view may reach below the window's edge, so its height is limited to what lies between
    // its top and the window's bottom. With a 568-point window and the view starting at 64, 504
    // points remain: the scroll view gets 444 and the button starts at 452.
    if (QWidget* window = view()->window(); window && window != view())
        height = qMin(height, qreal(window->height() - view()->mapTo(window, QPoint(0, 0)).y()));
    setViewFrame(scroll_, QRectF(0, 0, kWidth, height - kBottomBar));
    setViewFrame(bottomBtn_, QRectF(10, height - kBottomBar + 8, kWidth - 20, 44));
}

// Builds a row at y = 0 with title, value, arrow and a hairline at the bottom. The name serves as
// object name and as the key onRowTapped decides by, so the two must change together. The children
// get no tag, which buildMemberPortraits relies on to tell them from portraits.
LuvoGroupDetailViewController::Row LuvoGroupDetailViewController::makeRow(const QString& name, const QString& titleKey,
                                                                          qreal height)
{
    Row row;
    row.button = new Button(QRectF(0, 0, kWidth, height), scroll_);
    row.button->setObjectName(name);
    row.button->setBackgroundImageForState(ImageTools::imageWithColorAndSize(Qt::white, {1, 1}));
    row.button->setBackgroundImageForState(ImageTools::imageWithColorAndSize(kPressed, {1, 1}),
                                           ControlStateHighlighted);
    row.button->addTarget(this, [this, name](Button*) { onRowTapped(name); });
    const qreal middle = (height - 20) / 2;
    row.title = new Label(QRectF(12, middle, 110, 20), row.button);
    row.title->setFont(systemFontOfSize(kRowTitleFontSize));
    row.title->setTextColor(LuvoPalette::kDarkText);
    row.title->setText(localizedString(titleKey));
    row.value = new Label(QRectF(110, middle, 180, 20), row.button);
    row.value->setObjectName(name + QStringLiteral("Value"));
    row.value->setFont(systemFontOfSize(kRowValueFontSize));
    row.value->setTextColor(LuvoPalette::kSecondaryText);
    row.value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.arrow = new ImageView(QRectF(kWidth - 20, (height - 13) / 2, 8, 13), row.button);
    row.arrow->setImage(Image::imageNamed(QStringLiteral("arrowhead1-icon")));
    auto* line =
        new View(QRectF(0, height - LuvoPalette::kHairlineWidth, kWidth, LuvoPalette::kHairlineWidth), row.button);
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    return row;
}

// Shows no loading view itself. The answer passes through the same handlers as the first load, and
// these refresh the rows, the role and the bottom button.
void LuvoGroupDetailViewController::reload()
{
    xmpp()->information().fetchGroupDetailInfo(groupID_);
}

// ---- Detail and member records ------------------------------------------------------------------

void LuvoGroupDetailViewController::xmppManagerDidReceiveFetchGroupDetailInfoMsg(
    const std::shared_ptr<LuvoXMPPGroupDetailInfoMsg>& msg)
{
    // The manager reports to all its subscribers, so details of another group may turn up here and
    // are dropped.
    if (!msg->group || msg->group->groupID != groupID_)
        return;
    group_ = msg->group;
    // The user's own record carries the nickname for this group, which the group's details do not
    // supply to the nickname row.
    xmpp()->information().fetchMemberDetailInfo(myUserId());
    fillCommonRows();
    // Membership is taken from the manager, and isOwner counts only for a member. Owner and member
    // share the same rows but differ in what they may edit.
    if (xmpp()->isMemberOfGroup(groupID_)) {
        layoutForRole(group_->isOwner ? Owner : Member);
        for (const QVariant& member : group_->members)
            xmpp()->information().fetchMemberDetailInfo(member.toInt());
        // Must follow layoutForRole, which gives the member row the height from which the
        // portraits' top is computed.
        buildMemberPortraits();
    } else {
        layoutForRole(NonMember);
    }
}

void LuvoGroupDetailViewController::xmppManagerDidNotReceiveFetchGroupDetailInfoMsg(const LuvoXMPPErrorMsgPtr& error)
{
    // An error is taken as this screen's if either its group number fits or isMine accepts it; it
    // is dropped when both fail.
    if (error->groupID != groupID_ && !isMine(*error))
        return;
    hideLoadingView();
    showErrorView();
}

void LuvoGroupDetailViewController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    showLoadingView(loc("正在加载..."));
    hideErrorView();
    reload();
}

// Fills what does not depend on the role. The bar button is removed first and put back by
// layoutForRole for owners and members, so someone who has lost membership is left without it.
void LuvoGroupDetailViewController::fillCommonRows()
{
    dismissRightBarItem();
    const ImagePtr placeholder = Image::imageNamed(QStringLiteral("qunzu_head"));
    if (!group_->portrait.isEmpty())
        WebImage::setImageWithURL(portraitView_, group_->portrait, placeholder);
    else
        portraitView_->setImage(placeholder);
    nameRow_.value->setText(group_->name);
    numberRow_.value->setText(QString::number(groupID_));
    setViewHidden(nicknameRow_.button, false);
    // Reads like "12/50" and turns red when the two numbers are equal, that is, when the group is
    // full.
    memberRow_.value->setText(QStringLiteral("%1/%2").arg(group_->count).arg(group_->max));
    memberRow_.value->setTextColor(group_->count == group_->max ? QColor(Qt::red) : LuvoPalette::kSecondaryText);
    descRow_.value->setText(group_->desc);
    setPushRow(group_->pushType);
}

// The type is unsigned, so one comparison covers the range: 0 to 2 pick a text, 3 or more leaves
// the row blank.
void LuvoGroupDetailViewController::setPushRow(uint type)
{
    // A type outside the three shows nothing rather than a wrong setting.
    pushRow_.value->setText(type < uint(pushTypeTexts_.size()) ? pushTypeTexts_.at(int(type)) : QString());
}

// Brings the whole screen into the state of one role and can run again after a reload. It sets
// what may be tapped, stacks the visible rows, picks the bar button and the bottom button, and
// finally reveals the page and ends the loading view.
void LuvoGroupDetailViewController::layoutForRole(Role role)
{
    role_ = role;
    const bool member = role != NonMember;
    const bool owner = role == Owner;
    // Portrait, name and description are editable by the owner alone; the arrow is shown just
    // where a tap does something.
    for (Row* row : {&portraitRow_, &nameRow_, &descRow_}) {
        setUserInteractionEnabled(row->button, owner);
        setViewHidden(row->arrow, !owner);
    }
    setUserInteractionEnabled(numberRow_.button, false);
    setViewHidden(numberRow_.arrow, true);
    setViewHidden(nicknameRow_.button, !member);
    setViewHidden(pushRow_.button, !member);
    setUserInteractionEnabled(memberRow_.button, member);
    setViewHidden(memberRow_.arrow, !member);

    // Stack the rows: portrait, name, number, [nickname], members, description, [push].
    qreal y = 10;
    // Puts a row at the running y and moves y past it. For a member the name lands at 90, the
    // number at 134, the nickname at 178, the members at 222 and the description at 332. Without
    // the nickname row and the portrait band, a non-member's description starts at 228.
    auto place = [&y](const Row& row, qreal height, qreal gapAfter = 0) {
        const QRectF frame = viewFrame(row.button);
        setViewFrame(row.button, QRectF(frame.x(), y, frame.width(), height));
        y += height + gapAfter;
    };
    place(portraitRow_, kPortraitRowHeight, 10);
    place(nameRow_, kRowHeight);
    place(numberRow_, kRowHeight);
    if (member)
        place(nicknameRow_, kRowHeight);
    place(memberRow_, member ? kMemberRowHeight : kMemberRowHeight - kPortraitStrip, 10);
    // The description grows with its text, at most 50 points.
    const qreal textHeight = qMin(kDescriptionMax, descRow_.value->sizeThatFits({180, 1000}).height());
    // Leaves 12 points above and below the text but does not go under a normal row: 17 points of
    // text give 44, 30 give 54, and the cap of 50 gives 74.
    const qreal descHeight = qMax(kRowHeight, textHeight + 24);
    // Value and arrow were placed for a 44-point row by makeRow and have to be centred again for
    // the new height.
    setViewFrame(descRow_.value, QRectF(110, (descHeight - textHeight) / 2, 180, textHeight));
    setViewFrame(descRow_.arrow, QRectF(kWidth - 20, (descHeight - 13) / 2, 8, 13));
    place(descRow_, descHeight, 10);
    if (member)
        place(pushRow_, kRowHeight, 10);
    // By now y includes the gap after the last row, so the content ends with 10 free points.
    scroll_->setContentSize({kWidth, y});
    setViewHidden(scroll_, false);

    if (owner)
        setRightBarItemImageImage([this] { showSheet(kSheetOwner, loc("Dismiss Group"), {}); },
                                  QStringLiteral("navigationbar_2"), QStringLiteral("navigationbar_2_pressed"));
    else if (member)
        setRightBarItemImageImage([this] { showSheet(kSheetMember, loc("Quit and delete group"), {}); },
                                  QStringLiteral("navigationbar_2"), QStringLiteral("navigationbar_2_pressed"));
    // A non-member may apply only while below the personal join limit and while the group has
    // room; at 50 of 50 members the button explains the refusal instead.
    if (member)
        setBottomBtn(EnterChat);
    else if (xmpp()->limits().joinedCount < xmpp()->limits().canJoinCount && group_->count < group_->max)
        setBottomBtn(Apply);
    else
        setBottomBtn(CannotApply);
    setViewHidden(bottomBtn_, false);
    hideLoadingView();
}

// Clears targets, image, title and touch state before applying the mode. Without removeAllTargets,
// a button that changed from applying to entering would run both actions.
void LuvoGroupDetailViewController::setBottomBtn(int mode)
{
    bottomMode_ = mode;
    bottomBtn_->removeAllTargets();
    bottomBtn_->setImageForState(nullptr);
    bottomBtn_->setTitleForState(QString());
    setUserInteractionEnabled(bottomBtn_, true);
    bottomBtn_->setTitleColorForState(LuvoPalette::kAccent);
    switch (mode) {
    case EnterChat:
        bottomBtn_->setTitleForState(loc("Enter Group Chat"));
        bottomBtn_->addTarget(this, [this](Button*) { onEnterGroupChat(); });
        break;
    case Apply:
        bottomBtn_->setTitleForState(loc("Apply to Join Group"));
        bottomBtn_->addTarget(this, [this](Button*) {
            auto* apply = new LuvoApplyGroupViewController;
            apply->setGroupID(groupID_);
            // The application screen reports back through didApplyGroup.
            apply->setDelegateApply(this);
            navigationController()->pushViewController(apply, true);
        });
        break;
    case Reviewing:
        bottomBtn_->setTitleForState(loc("Application Reviewing"));
        bottomBtn_->setTitleColorForState(kReviewingGrey);
        // While an application is under review the button is a mere label, and no target is added.
        setUserInteractionEnabled(bottomBtn_, false);
        break;
    // Covers CannotApply: a picture replaces the title, and the tap opens the explanation.
    default:
        bottomBtn_->setImageForState(Image::imageNamed(QStringLiteral("cluster_cannot_apply")));
        bottomBtn_->addTarget(this, [this](Button*) { showCannotApply(); });
        break;
    }
}

// Compares the limits anew at the tap rather than remembering why setBottomBtn was given this
// mode.
void LuvoGroupDetailViewController::showCannotApply()
{
    // The join limit is named first, even when the group is full as well.
    QString text;
    if (xmpp()->limits().joinedCount >= xmpp()->limits().canJoinCount)
        text = loc("Can not join group_GroupJoinMax");
    else if (group_ && group_->count >= group_->max)
        text = loc("Can not join group_GroupMemberMax");
    showNotice(kNoticeCannotApply, loc("Why Can not apply join group"), text, QString(), loc("I Got It"), false);
}

// Lays out one placeholder per member and tags it with the user id, by which
// updateMemberViewByMember finds it later. Portraits begin at 10, 72, 134 and so on; the fifth
// ends at 308 of the 320 points.
void LuvoGroupDetailViewController::buildMemberPortraits()
{
    // Children with a tag are portraits from an earlier load. They are removed first, or a reload
    // would put a second set on top of them.
    for (QWidget* child : subviews(memberRow_.button))
        if (viewTag(child) != 0)
            removeFromSuperview(child);
    const qreal top = viewFrame(memberRow_.button).height() - kPortraitStrip;
    for (int i = 0; i < group_->members.size(); ++i) {
        auto* head = new ImageView(QRectF(10 + 62 * i, top, 50, 50));
        addSubview(memberRow_.button, head);
        head->setImage(Image::imageNamed(QStringLiteral("right_head_bg")));
        ViewLayer::of(head)->setCornerRadius(5);
        ViewLayer::of(head)->setMasksToBounds(true);
        setViewTag(head, group_->members.at(i).toInt());
    }
}

// Records arrive singly and in no order this code depends on, since the tag finds the portrait. A
// member without a portrait in the row is passed over.
void LuvoGroupDetailViewController::updateMemberViewByMember(const LuvoXMPPMemberObj& member)
{
    // Id 0 must not be looked up, because 0 is the tag of the row's title, arrow and other plain
    // children.
    if (member.userid == 0)
        return;
    auto* head = qobject_cast<ImageView*>(viewWithTag(memberRow_.button, member.userid));
    if (!head)
        return;
    // The placeholder follows the gender: 0 selects the female picture, other values the male one.
    WebImage::setImageWithURL(head, member.pp_128,
                              Image::imageNamed(member.gender != 0 ? QStringLiteral("man") : QStringLiteral("wommen")));
}

void LuvoGroupDetailViewController::xmppManagerDidFetchMemberDetailInfo(
    const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& msg)
{
    if (!msg->member)
        return;
    const LuvoXMPPMemberObj& member = *msg->member;
    // For the user's own record, the nickname map is keyed by the group number as text, so group
    // 42 is looked up as "42". A map without that entry clears the stored nickname, and the
    // general nickname steps in below. Without a map, a nickname already known is kept.
    if (member.userid == myUserId()) {
        if (member.hasNicknames) {
            const QVariant entry = member.nicknames.value(QString::number(groupID_));
            myNickname_ = entry.isValid() ? std::optional<QString>(entry.toString()) : std::nullopt;
        }
        if (!myNickname_)
            myNickname_ = member.nickname;
        refreshNicknameRow();
    }
    // A member record can come in before the group's details; the loading view then stays until
    // there is a page to show.
    if (group_)
        hideLoadingView();
    updateMemberViewByMember(member);
}

// A failed member record is not reported to the user. The portrait keeps its placeholder.
void LuvoGroupDetailViewController::xmppManagerDidNotFetchMemberDetailInfo(const LuvoXMPPErrorMsgPtr&)
{
    if (group_)
        hideLoadingView();
}

// The group's isNickSet flag decides, not whether a nickname is known: while it is unset the row
// invites the user to set one, even if myNickname_ holds the general nickname.
void LuvoGroupDetailViewController::refreshNicknameRow()
{
    const bool set = group_ && group_->isNickSet;
    nicknameRow_.value->setText(set ? myNickname_.value_or(QString()) : loc("Set Now"));
    nicknameRow_.value->setTextAlignment((set ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
}

// ---- Rows and actions ---------------------------------------------------------------------------

void LuvoGroupDetailViewController::onRowTapped(const QString& name)
{
    // The branches below read group_, so taps before the details have arrived do nothing. The
    // number row has no branch, as it is not editable for any role.
    if (!group_)
        return;
    auto* manager = xmpp();
    if (name == QLatin1String("portraitRow"))
        showSheet(kSheetPortrait, QString(), {loc("ChoosePhoto"), loc("TakePhoto")});
    else if (name == QLatin1String("nameRow"))
        showTextNotice(kNoticeName, "Change Group Name", group_->name, manager->limits().lengthOfGroupNameMin,
                       manager->limits().lengthOfGroupNameMax, false);
    else if (name == QLatin1String("nicknameRow"))
        showTextNotice(kNoticeNickname, "Change Group Nickname", myNickname_.value_or(QString()),
                       manager->limits().lengthOfGroupNickMin, manager->limits().lengthOfGroupNickMax, false);
    else if (name == QLatin1String("descriptionRow"))
        showTextNotice(kNoticeDescription, "Change Group Description", group_->desc,
                       manager->limits().lengthOfGroupDescMin, manager->limits().lengthOfGroupDescMax, true);
    else if (name == QLatin1String("pushRow"))
        showSheet(kSheetPushType, QString(), pushTypeTexts_,
                  group_->pushType < uint(pushTypeTexts_.size()) ? pushTypeTexts_.at(int(group_->pushType))
                                                                 : QString());
    else if (name == QLatin1String("memberRow")) {
        // The member list gets number and name handed over and is pushed on top of this profile.
        auto* members = new LuvoGroupMemberViewController;
        members->setGroupID(groupID_);
        members->setGroupName(group_->name);
        navigationController()->pushViewController(members, true);
    }
}

// The tag is what actionSheetClickedButtonAtIndex switches on, so a new sheet needs a tag of its
// own and a case there.
void LuvoGroupDetailViewController::showSheet(int tag, const QString& destructive, const QStringList& others,
                                              const QString& highlighted)
{
    auto* sheet = new LuvoActionSheet(QString(), this, loc("Cancel"), destructive, highlighted, others);
    sheet->setObjectName(QStringLiteral("groupSheet%1").arg(tag));
    setViewTag(sheet, tag);
    sheet->showActionSheet();
}

void LuvoGroupDetailViewController::actionSheetClickedButtonAtIndex(LuvoActionSheet* sheet, int index)
{
    if (!group_ || index == sheet->indexCancelBtn())
        return;
    switch (viewTag(sheet)) {
    // Quitting and dismissing are not sent from the sheet. It opens a notice, and the request
    // leaves from that notice's confirm button.
    case kSheetMember:
        showNotice(kNoticeQuit, QString(), localizedFormat("Quit group and delete record", {group_->name}),
                   loc("Cancel"), loc("Quit"), true);
        break;
    case kSheetOwner:
        showNotice(kNoticeDismiss, QString(), localizedFormat("Are you sure to dismiss group", {group_->name}),
                   loc("Cancel"), loc("dismiss"), true, true);
        break;
    case kSheetPortrait:
        // Runs in three steps, each started by the one before: pick the picture, upload it, then
        // send its address. Name and description are passed empty, as this call changes just the
        // portrait.
        portrait_->present(index == 1, [this](const ImagePtr& picture) {
            portrait_->upload(picture, [this](const QString& url) {
                group_->portrait = url;
                xmpp()->information().configureGroupAndNameAndDescriptionAndPortrait(groupID_, QString(), QString(),
                                                                                     url);
            });
        });
        break;
    case kSheetPushType:
        // The type in force is sent again too: the server's setting is what counts.
        showLoadingView(QString());
        // The sheet's index is used directly as the type, which works because the choices are
        // listed in the order of kPushTypeKeys.
        xmpp()->information().setPushNotificationTypeForGroup(uint(index), groupID_);
        break;
    default: break;
    }
}

// Opens a notice with fixed text, replacing one already open, so at most one belongs to the
// screen. The tag decides what the confirm button does in noticeViewClickedConfirmBtn.
void LuvoGroupDetailViewController::showNotice(int tag, const QString& title, const QString& text,
                                               const QString& cancel, const QString& confirm, bool tapOutsideCloses,
                                               bool warning)
{
    closeNotice();
    notice_ = LuvoNoticeView::loadFromNib();
    notice_->setObjectName(QStringLiteral("groupNotice%1").arg(tag));
    notice_->setTag(tag);
    notice_->setIsWarning(warning);
    notice_->setClickBackgroundToCancel(tapOutsideCloses);
    notice_->showPlainTextNoticeView(view(), title, text, cancel, confirm, 0, this);
}

// Opens a notice with an input: several lines for the description, a single field for name and
// nickname. Callers pass an untranslated title key along with the length limits from the manager.
void LuvoGroupDetailViewController::showTextNotice(int tag, const QString& titleKey, const QString& text, int min,
                                                   int max, bool multiLine)
{
    closeNotice();
    notice_ = LuvoNoticeView::loadFromNib();
    notice_->setObjectName(QStringLiteral("groupNotice%1").arg(tag));
    notice_->setTag(tag);
    notice_->setClickBackgroundToCancel(true);
    if (multiLine)
        notice_->showTextViewNoticeView(view(), localizedString(titleKey), text, QString(), min, max, QString(),
                                        loc("Save"), this);
    else
        notice_->showTextFieldNoticeView(view(), localizedString(titleKey), text, QString(), min, max, QString(),
                                         loc("Save"), this);
}

// May be called with no notice open. Clearing the pointer makes a second call harmless after the
// first has dismissed the notice.
void LuvoGroupDetailViewController::closeNotice()
{
    if (notice_)
        notice_->dismissNoticeView();
    notice_ = nullptr;
}

bool LuvoGroupDetailViewController::noticeViewClickedCancelBtn(LuvoNoticeView*, Button*)
{
    closeNotice();
    return true;
}

// Carries out what the notice's tag stands for. Input that is refused returns false before
// closeNotice, so this code leaves the notice open with the text in it. Requests put up a loading
// view, which the outcome handlers take down.
bool LuvoGroupDetailViewController::noticeViewClickedConfirmBtn(LuvoNoticeView* notice, Button*)
{
    const int tag = notice->tag();
    // Tag and text are read out up front, before any branch closes the notice that holds them.
    const QString entered = notice->strEntered();
    const QString trimmed = entered.trimmed();
    auto* manager = xmpp();
    switch (tag) {
    case kNoticeName:
        // Length is measured without surrounding blanks: with a minimum of 3, "ab " counts as 2
        // and is refused. The separate empty check still matters when the server's minimum is 0.
        if (trimmed.size() < manager->limits().lengthOfGroupNameMin || trimmed.isEmpty())
            return false;
        showLoadingView(loc("正在加载..."));
        manager->information().configureGroupAndNameAndDescriptionAndPortrait(groupID_, trimmed, QString(), QString());
        break;
    case kNoticeNickname:
        if (trimmed.size() < manager->limits().lengthOfGroupNickMin || trimmed.isEmpty())
            return false;
        showLoadingView(loc("正在加载..."));
        manager->information().changeNicknameForUserInGroup(trimmed, myUserId(), groupID_);
        break;
    case kNoticeDescription:
        // Blanks alone are refused, but otherwise the description is sent as entered, with leading
        // and trailing blanks.
        if (trimmed.isEmpty())
            return false;
        showLoadingView(loc("正在加载..."));
        manager->information().configureGroupAndNameAndDescriptionAndPortrait(groupID_, QString(), entered, QString());
        break;
    case kNoticeQuit:
        showLoadingView(loc("正在加载..."));
        manager->membership().quitGroup(groupID_);
        break;
    case kNoticeDismiss:
        showLoadingView(loc("正在加载..."));
        manager->membership().destroyGroup(groupID_);
        break;
    // Acknowledging that the group is gone also leaves its profile, hence the pop and the early
    // return.
    case kNoticeDismissed:
        closeNotice();
        navigationController()->popViewController(true);
        return true;
    default: break;
    }
    // Also reached by notices that merely inform, such as the join refusal or the removal from the
    // group; for them closing is the whole action.
    closeNotice();
    return true;
}

// ---- The chat and the join application ----------------------------------------------------------

void LuvoGroupDetailViewController::onEnterGroupChat()
{
    NavigationController* nav = navigationController();
    if (!nav || !group_)
        return;
    // Searches the stack from the bottom up to this screen for a chat that is already open, so
    // that entering from a profile opened out of a chat does not pile up a second one.
    for (ViewController* screen : nav->viewControllers()) {
        if (screen == this)
            break;
        auto* chat = qobject_cast<LuvoGroupChatViewController*>(screen);
        if (!chat)
            continue;
        // The same group's chat is returned to as it is, which keeps that screen instead of
        // building a new one.
        if (chat->getGroupObject() && chat->getGroupObject()->groupID == group_->groupID) {
            nav->popToViewController(chat, true);
            return;
        }
        // The chat below belongs to another group and is replaced: a stack of list, chat A,
        // profile B becomes list, chat B. No step is animated, so the change appears as one.
        nav->popToViewController(chat, false);
        nav->popViewController(false);
        auto* fresh = new LuvoGroupChatViewController(group_);
        fresh->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(fresh, false);
        return;
    }
    auto* chat = new LuvoGroupChatViewController(group_);
    chat->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(chat, true);
}

// A sent application switches the button at once without asking the server. If it was not sent,
// the details are fetched again, since the group's state may have changed.
void LuvoGroupDetailViewController::didApplyGroup(bool applied)
{
    if (applied)
        setBottomBtn(Reviewing);
    else
        reload();
}

// Success merely ends the loading view; the base class deals with a failed login.
void LuvoGroupDetailViewController::autoLoginDidCompleted(bool succeeded)
{
    if (succeeded)
        hideLoadingView();
    else
        LuvoBaseViewController::autoLoginDidCompleted(succeeded);
}

// ---- Outcomes and notices -----------------------------------------------------------------------

void LuvoGroupDetailViewController::xmppManagerDidConfigureGroupMsg(
    const std::shared_ptr<LuvoXMPPConfiguredGroupMsg>& msg)
{
    // The new values are fetched rather than patched in. A loading view put up by the confirm
    // button stays until the reload has been answered.
    if (isMine(*msg))
        reload();
}

void LuvoGroupDetailViewController::xmppManagerDidNotConfigureGroupMsg(const LuvoXMPPErrorMsgPtr& error)
{
    if (error->groupID != groupID_)
        return;
    hideLoadingView();
    showToastViewOnRootView(loc("Failed to change group profile"));
}

void LuvoGroupDetailViewController::xmppManagerDidChangeGroupMemberNicknameMsg(
    const std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg>& msg)
{
    // The loading view ends for any nickname change in this group, but the row changes only when
    // the user is the one renamed.
    if (msg->groupID != groupID_)
        return;
    hideLoadingView();
    if (msg->userId != myUserId() || !group_)
        return;
    // The flag has to be set along with the text, because refreshNicknameRow goes by the flag and
    // would otherwise still show "Set Now".
    group_->isNickSet = true;
    myNickname_ = msg->nickname;
    refreshNicknameRow();
}

void LuvoGroupDetailViewController::xmppManagerDidNotChangeGroupMemberNicknameMsg(const LuvoXMPPErrorMsgPtr& error)
{
    if (error->groupID != groupID_)
        return;
    hideLoadingView();
    showToastViewOnRootView(loc("Failed to change nickname"));
}

// Row and group_ are both updated from the confirmed type: the row for display, group_ so that the
// next push sheet highlights the right entry.
void LuvoGroupDetailViewController::xmppManagerDidSetPushNotificationType(
    const std::shared_ptr<LuvoXMPPSetPushNotificationTypeMsg>& msg)
{
    if (!isMine(*msg))
        return;
    hideLoadingView();
    setPushRow(msg->notificationType);
    if (group_)
        group_->pushType = msg->notificationType;
}

// Nothing needs undoing on failure, since the row is not changed until the server confirms.
void LuvoGroupDetailViewController::xmppManagerDidNotSetPushNotificationType(const LuvoXMPPErrorMsgPtr& error)
{
    if (error->groupID != groupID_)
        return;
    hideLoadingView();
    showToastViewOnRootView(loc("PushNotificationFailed"));
}

void LuvoGroupDetailViewController::xmppManagerDidQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuittedGroupMsg>& msg)
{
    if (!isMine(*msg))
        return;
    hideLoadingView();
    // The toast goes on the root view because this screen is about to leave the stack.
    showToastViewOnRootView(loc("You have quit group"));
    removeFromStack();
}

// Takes out this screen wherever it stands, while a plain pop would remove the top one: list,
// profile, members becomes list, members. The other screens keep their order.
void LuvoGroupDetailViewController::removeFromStack()
{
    NavigationController* nav = navigationController();
    if (!nav)
        return;
    std::vector<ViewController*> kept;
    for (ViewController* screen : nav->viewControllers())
        if (screen != this)
            kept.push_back(screen);
    nav->setViewControllers(kept, false);
}

void LuvoGroupDetailViewController::xmppManagerDidNotQuitGroupMsg(const LuvoXMPPErrorMsgPtr& error)
{
    if (error->groupID != groupID_)
        return;
    hideLoadingView();
    showToastViewOnRootView(loc("Failed to quit group"));
}

// The user has dismissed the group here, so the profile is left directly, without the notice that
// others get in xmppManagerDidReceiveDestroyGroupMsg.
void LuvoGroupDetailViewController::xmppManagerDidDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroiedGroupMsg>& msg)
{
    if (!isMine(*msg))
        return;
    hideLoadingView();
    if (NavigationController* nav = navigationController())
        nav->popViewController(true);
    showToastViewOnRootView(loc("You have dismissed group"));
}

void LuvoGroupDetailViewController::xmppManagerDidNotDestroyGroupMsg(const LuvoXMPPErrorMsgPtr& error)
{
    if (error->groupID != groupID_)
        return;
    hideLoadingView();
    showToastViewOnRootView(loc("Failed to destroy group"));
}

// Guards the notices, which are shown inside this screen's view and would go unseen beneath
// another screen.
bool LuvoGroupDetailViewController::isOnTop() const
{
    NavigationController* nav = navigationController();
    return nav && nav->topViewController() == this;
}

void LuvoGroupDetailViewController::xmppManagerDidReceiveDestroyGroupMsg(
    const std::shared_ptr<LuvoXMPPDestroyGroupMsg>& msg)
{
    // With no cancel text and no closing by a tap outside, the notice is left through its confirm
    // button, whose kNoticeDismissed branch pops the profile.
    if (isMine(*msg) && isOnTop())
        showNotice(kNoticeDismissed, QString(), loc("This group is dismissed"), QString(), loc("I Got It"), false);
}

void LuvoGroupDetailViewController::xmppManagerDidReceiveKickedGroupMsg(
    const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>& msg)
{
    // Only a removal from this group concerns this profile.
    if (!isMine(*msg))
        return;
    if (isOnTop())
        showNotice(kNoticeKicked, QString(), loc("You have been kicked out the group"), QString(), loc("I Got It"),
                   false);
    // Runs whether or not the notice was shown, so that the page turns to the non-member layout
    // once the manager no longer counts the user as a member.
    reload();
}

// Someone else's removal changes the count and the portraits, and may free a place in a full
// group; the reload brings these up to date.
void LuvoGroupDetailViewController::xmppManagerDidReceiveKickGroupMsg(const std::shared_ptr<LuvoXMPPKickGroupMsg>& msg)
{
    if (isMine(*msg))
        reload();
}

void LuvoGroupDetailViewController::xmppManagerDidReceiveQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuitGroupMsg>& msg)
{
    if (isMine(*msg))
        reload();
}

void LuvoGroupDetailViewController::xmppManagerDidReceiveApproveJoinGroupMsg(
    const std::shared_ptr<LuvoXMPPApproveJoinGroupMsg>& msg)
{
    // A message without a group cannot be matched, so it triggers a reload as well. For an
    // applicant the reload turns the reviewing button into the one that enters the chat.
    if (!msg->group || msg->group->groupID == groupID_)
        reload();
}
