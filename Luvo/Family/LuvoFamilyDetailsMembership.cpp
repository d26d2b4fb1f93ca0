// The family home page's user half: the relation to the family on the bar's right side, join and
// quit, the medal panel and the medal purchase.
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoProfileNotifications.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/Family/LuvoFamilyDetailsViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

namespace {

const QColor kMedalCaptionText(130, 130, 130);

// The height of 0 is only a start; showBuyFamilyMedalView sets the real one once the price rows
// are laid out.
constexpr QRectF kContentFrame(0, 0, 280, 0);
constexpr QRectF kMedalTitleFrame(0, 0, 280, 38);
constexpr QRectF kCaptionFrame(10, 48, 48, 21);
constexpr qreal kButtonTitleFontSize = 15;

constexpr int kTagCodeInAFamily = 8050005;
constexpr int kTagCodeAppliedAlready = 8050006;
constexpr int kTagCodeMoneyShort = 8210011;
constexpr int kMemberStateApplied = 1;
constexpr int kMemberStateMember = 3;
constexpr int kGradePermanent = 2;
constexpr int kFamilyMedalType = 1;
// 24 * 60 * 60 * 1000. Dividing a medal's leftTime by it drops the unfinished day: 216000000 is
// two and a half days and is shown as 2.
constexpr qint64 kDayMs = 86400000;

// The price line; prices are 64-bit, which the format's integer placeholder does not take.
QString medalPriceText(qint64 price)
{
    // A localized text may carry either placeholder, so both are handled; one with neither is
    // returned without a number.
    QString text = localizedString(QStringLiteral("Price：%ldVevAv"));
    const QString number = QString::number(price);
    return text.contains(QLatin1String("%ld")) ? text.replace(QLatin1String("%ld"), number)
                                               : text.replace(QLatin1String("%d"), number);
}

} // namespace

// Null covers both a page without a data source and a family without a medal, so callers need just
// one check.
std::shared_ptr<MedalInfo> LuvoFamilyDetailsViewController::familyMedal() const
{
    return source_ ? source_->familyInfo()->medalInfo : nullptr;
}

bool LuvoFamilyDetailsViewController::isMember() const
{
    // All three have to hold: the relation is known, it concerns this family, and the membership
    // is complete. A pending request here, or membership elsewhere, does not count.
    return myFamilyInfo_ && myFamilyInfo_->familyId == familyId_ && myFamilyInfo_->memberState == kMemberStateMember;
}

bool LuvoFamilyDetailsViewController::isBarItemEnabled() const
{
    // The cast only serves to reach the navigation item from a const method; nothing is changed
    // through it. With no item on the bar the result is false.
    BarButtonItem* item = const_cast<LuvoFamilyDetailsViewController*>(this)->navigationItem()->rightBarButtonItem();
    return item && item->isEnabled();
}

void LuvoFamilyDetailsViewController::setBarItem(BarItem item)
{
    barItem_ = item;
    switch (item) {
    case BarItem::Join:
        setRightBarItemAction(localizedString(QStringLiteral("Join the Family")), [this] { onJoinFamilyBtnClicked(); });
        break;
    case BarItem::Quit:
        setRightBarItemImageImage([this] { onQuitFamilyBtnClicked(); }, QStringLiteral("navigationbar_2"),
                                  QStringLiteral("navigationbar_2_pressed"));
        break;
    case BarItem::None: dismissRightBarItem(); break;
    }
}

void LuvoFamilyDetailsViewController::requestMyFamilyInfo()
{
    // Without a login there is no relation to ask for, so the page offers Join; the tap handler
    // checks the login again before anything is sent.
    if (!context().app || !context().app->isUserLogined()) {
        setBarItem(BarItem::Join);
        return;
    }
    // Disabled until the answer, so a tap cannot act on a relation that is about to change.
    setRightBarItemEnable(false);
    requestMyFamilyRelation(this, [this](const std::shared_ptr<UserFamilyInfo>& mine) {
        // A failed request leaves the item as it was, usable again.
        setRightBarItemEnable(true);
        if (!mine)
            return;
        myFamilyInfo_ = mine;
        // On the page of family 7, state 3 in family 9 and state 1 in family 7 both give Join.
        // State 3 in family 7 gives no item for grade 2 and Quit for other grades.
        if (mine->familyId != familyId_ || mine->memberState != kMemberStateMember)
            setBarItem(BarItem::Join);
        else if (mine->memberGrade == kGradePermanent)
            setBarItem(BarItem::None);
        else
            setBarItem(BarItem::Quit);
        // familyMedal() stays null until the family's own record has arrived, so the user's medals
        // are requested here only if that record came first.
        if (familyMedal())
            requestMyMedalInfo();
    });
}

void LuvoFamilyDetailsViewController::requestMyMedalInfo()
{
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    source_->requestMyMedals(
        [this](const std::optional<QList<std::shared_ptr<MedalInfo>>>& medals, LuvoRequest::Ending ended) {
            hideLoadingView();
            if (!medals) {
                if (!ended.tokenRefused) // else the invalid-login alert speaks
                    showToastView(localizedString(QStringLiteral("Loading Failed")));
                return;
            }
            // Stored before the panel is drawn, because showMyMedalView reads this list. The table
            // is reloaded last, after the panel may have moved the views around it.
            myMedalInfoArray_ = *medals;
            showMyMedalView();
            tableView_->reloadData();
        });
}

// Can be called again after each medal reply: the panel is placed once, and its content is
// refreshed on later calls. Users who are not full members, and families without a medal, get no
// panel.
void LuvoFamilyDetailsViewController::showMyMedalView()
{
    const std::shared_ptr<MedalInfo> medal = familyMedal();
    if (!isMember() || !medal)
        return;
    // The flag keeps the layout from being shifted twice. If the rankings end at 300 and the panel
    // is 60 high, the panel goes to 310, ends at 370, and the hosts move down to 380.
    if (!isAddedMedalView_) {
        QRectF panel = viewFrame(medalPanel_);
        panel.moveTopLeft(QPointF(0, viewFrame(rankView_).bottom() + 10));
        setViewFrame(medalPanel_, panel);
        addSubview(topView_, medalPanel_);
        setViewHidden(medalPanel_, false);
        QRectF actors = viewFrame(actorView_);
        actors.moveTop(panel.bottom() + 10);
        setViewFrame(actorView_, actors);
        isAddedMedalView_ = true;
    }
    medalPanel_->fitBadge(medal->medalTitle);
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    const bool host = me && me->isActor();
    // Permanent members and hosts skip this branch and are shown the family's medal as permanently
    // valid, whatever medals the list holds.
    if (myFamilyInfo_->memberGrade != kGradePermanent && !host) {
        if (myMedalInfoArray_.isEmpty()) {
            medalPanel_->showMedal({medal->medalTitle, false,
                                    localizedString(QStringLiteral("You don't have family medal")),
                                    localizedString(QStringLiteral("Buy"))});
            return;
        }
        // Only the first medal of the list is considered; it is taken as the one being worn.
        const std::shared_ptr<MedalInfo>& worn = myMedalInfoArray_.first();
        // A first medal of another kind leaves the panel as it was.
        if (worn->medalType == kFamilyMedalType)
            medalPanel_->showMedal(
                {worn->medalTitle, true,
                 luvo_tools_detail::localizedFormat("Medal leftTime %d", {int(worn->leftTime / kDayMs)}),
                 localizedString(QStringLiteral("Renewal"))});
        return;
    }
    // The last text is empty because a permanent medal is neither bought nor renewed.
    medalPanel_->showMedal({medal->medalTitle, true, localizedString(QStringLiteral("Permanent valid")), QString()});
}

// --- Join and quit -------------------------------------------------------------------------------

void LuvoFamilyDetailsViewController::onJoinFamilyBtnClicked()
{
    if (!isUserLogined())
        return;
    // Without a pending request the join goes out at once, also when the relation could not be
    // loaded; the server's code then settles the case. A pending request for this family gets a
    // toast, and one for another family needs a confirmation first.
    if (!myFamilyInfo_ || myFamilyInfo_->memberState != kMemberStateApplied) {
        requestJoinFamily();
        return;
    }
    if (myFamilyInfo_->familyId == familyId_) {
        showToastView(localizedString(QStringLiteral("Already send Join Request")));
        return;
    }
    // Nothing is sent yet: the tag brings the confirm tap to clickedConfirmButton, which then
    // calls requestJoinFamily.
    showNoticeView(
        localizedString(QStringLiteral("Request to Join Family")),
        luvo_tools_detail::localizedFormat("Are you sure to cancel previous request?", {myFamilyInfo_->familyName}),
        localizedString(QStringLiteral("Confirm Request")), kJoinInsteadTag, false);
}

void LuvoFamilyDetailsViewController::requestJoinFamily()
{
    // Keeps a second tap from sending another join while this one is under way; the reply enables
    // the item again whatever its code.
    setRightBarItemEnable(false);
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    source_->requestJoin([this](int code) {
        setRightBarItemEnable(true);
        hideLoadingView();
        if (code == kTagCodeSuccess) {
            // Records the new request locally, so the next tap on Join finds it pending without
            // asking the server. The bar keeps offering Join, since state 1 is not yet membership.
            auto pending = std::make_shared<UserFamilyInfo>();
            pending->familyId = familyId_;
            // Still empty if the family's record has not arrived.
            pending->familyName = source_->familyInfo()->familyName;
            pending->memberState = kMemberStateApplied;
            pending->memberGrade = myFamilyInfo_ ? myFamilyInfo_->memberGrade : 0;
            myFamilyInfo_ = pending;
            showToastView(localizedString(QStringLiteral("Request to Join Family Success")));
        } else if (code == kTagCodeInAFamily) {
            // The name comes from the last known relation and is left empty when none was loaded.
            showToastView(luvo_tools_detail::localizedFormat("Already Join a Family",
                                                             {myFamilyInfo_ ? myFamilyInfo_->familyName : QString()}));
        } else if (code == kTagCodeAppliedAlready) {
            showToastView(localizedString(QStringLiteral("Already Apply a Family")));
        } else if (code != kTagCodeTokenInvalid) { // a refused token: the invalid-login alert speaks
            showToastView(localizedString(QStringLiteral("Request to Join Family Failed")));
        }
    });
}

void LuvoFamilyDetailsViewController::onQuitFamilyBtnClicked()
{
    auto* sheet = new LuvoActionSheet({}, this, localizedString(QStringLiteral("Cancel")),
                                      localizedString(QStringLiteral("Quit the Family")), {}, {});
    sheet->setObjectName(QStringLiteral("quitSheet"));
    sheet->showActionSheet();
}

void LuvoFamilyDetailsViewController::actionSheetClickedButtonAtIndex(LuvoActionSheet*, int buttonIndex)
{
    // Index 0 is the quit button; any other index leaves the membership untouched.
    if (buttonIndex != 0)
        return;
    const QString name = source_->familyInfo()->familyName;
    // Picks the wording that also speaks of the medal. It relies on the medals already loaded, so
    // with an empty list the plain question is used.
    const bool wearsFamilyMedal =
        !myMedalInfoArray_.isEmpty() && myMedalInfoArray_.first()->medalType == kFamilyMedalType;
    const QString content =
        wearsFamilyMedal
            ? luvo_tools_detail::localizedFormat("Are you sure quit %@ family and immediately failure", {name})
            : luvo_tools_detail::localizedFormat("Are you sure quit %@ family", {name});
    // Quitting takes two steps, the sheet and then this notice; only its confirm tap, recognised
    // by kQuitTag, sends the request.
    showNoticeView(localizedString(QStringLiteral("Quit the Family")), content, localizedString(QStringLiteral("Quit")),
                   kQuitTag, true);
}

void LuvoFamilyDetailsViewController::requestQuitFamily()
{
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    source_->requestQuit([this](int code) {
        hideLoadingView();
        if (code != kTagCodeSuccess) {
            if (code != kTagCodeTokenInvalid) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Quit Family Failed")));
            return;
        }
        // Tells listeners that the user's medals may have changed, and is posted while the page is
        // still there.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kUserMedalUpdatedNotification));
        // The page leaves at once: the toast goes on the window.
        showToastViewOnRootView(localizedString(QStringLiteral("You have been quit the family")));
        // Comes last because it closes the page; nothing of this object should be used after it.
        onBackButtonTaped(nullptr);
    });
}

// --- The medal purchase ---------------------------------------------------------------------------

void LuvoFamilyDetailsViewController::onMedalBuyBtnClicked()
{
    const std::shared_ptr<MedalInfo> medal = familyMedal();
    // The purchase view is built around a first price, so it is not opened for a medal that has
    // none.
    if (medal && !LuvoFamilyHomeDataSource::pricesOf(*medal).isEmpty())
        showBuyFamilyMedalView();
}

void LuvoFamilyDetailsViewController::showBuyFamilyMedalView()
{
    const std::shared_ptr<MedalInfo> medal = familyMedal();
    // An open notice is left alone here, whereas showNoticeView would replace it. noticeView_
    // therefore has to be reset by hideNoticeView before this view can open again.
    if (!medal || noticeView_)
        return;
    const QList<std::shared_ptr<MedalPrice>> prices = LuvoFamilyHomeDataSource::pricesOf(*medal);
    auto* content = new View(kContentFrame);
    setViewBackgroundColor(content, Qt::transparent);
    // Adds each label to the content and returns it, so that the following rows can be placed from
    // its frame.
    auto label = [content](const QRectF& frame, qreal size, const QColor& colour, const QString& text) {
        auto* l = new Label(frame);
        l->setFont(systemFontOfSize(size));
        l->setTextColor(colour);
        l->setText(text);
        setViewBackgroundColor(l, Qt::transparent);
        addSubview(content, l);
        return l;
    };
    Label* bar = label(kMedalTitleFrame, 20, LuvoPalette::kDarkText, localizedString(QStringLiteral("Family medal")));
    bar->setTextAlignment(Qt::AlignCenter);
    setViewBackgroundColor(bar, LuvoPalette::kTitleBand);
    Label* caption = label(kCaptionFrame, 16, kMedalCaptionText, localizedString(QStringLiteral("Medal")));
    // Starts at the caption's right edge, 10 + 48 = 58, and 13 points below the 38-point title
    // band. The image and the title share this frame, and the title is added later so that it lies
    // on top.
    const QRectF titleFrame(viewFrame(caption).right(), 38 + 13, LuvoFamilyMedalPanel::badgeWidth(medal->medalTitle),
                            15);
    auto* medalImage = new ImageView(titleFrame);
    medalImage->setImage(Image::imageNamed(QStringLiteral("family_medal")));
    addSubview(content, medalImage);
    Label* title = label(titleFrame, 10, LuvoFamilyMedalPanel::kLitTitleColour, localizedString(medal->medalTitle));
    title->setTextAlignment(Qt::AlignCenter);
    Label* period = label(QRectF(10, viewFrame(caption).bottom(), 80, 21), 16, kMedalCaptionText,
                          localizedString(QStringLiteral("The period of validity")));
    // Rounds up to full rows of four: 4 prices need one row, 5 need two.
    const int rows = int((prices.size() + 3) / 4);
    auto* grid = new View(QRectF(0, viewFrame(period).bottom(), 280, 39 * rows));
    addSubview(content, grid);
    periodButtons_.clear();
    for (int k = 0; k < prices.size(); ++k) {
        // Button 5 falls in column 1 of row 1, so it is placed at x = 10 + 61 = 71 and y = 5 + 39
        // = 44. The fourth column ends at 249, inside the 280-point width.
        auto* button = new Button(QRectF(10 + 61 * (k % 4), 5 + 39 * (k / 4), 56, 34));
        button->setObjectName(QStringLiteral("period%1").arg(k));
        button->setTitleForState(luvo_tools_detail::localizedFormat("%d months", {prices.at(k)->period}));
        button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
        button->setTitleColorForState(LuvoPalette::kSecondaryText);
        button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
        button->setBackgroundImageForState(Image::imageNamed(QStringLiteral("family_alert_unselected")));
        // A pressed button keeps the unselected picture, so it does not look chosen before the tap
        // is complete.
        button->setBackgroundImageForState(Image::imageNamed(QStringLiteral("family_alert_unselected")),
                                           ControlStateHighlighted);
        button->setBackgroundImageForState(Image::imageNamed(QStringLiteral("family_alert_selected")),
                                           ControlStateSelected);
        // The tag is the index into the price list. The tap and confirm handlers read it back, so
        // buttons and prices have to stay in the same order.
        setViewTag(button, k);
        button->addTarget(this, [this](Button* sender) { onPeriodBtnClicked(sender); });
        addSubview(grid, button);
        periodButtons_ << button;
    }
    // value(0) gives null for an empty list, where at(0) would be out of range. Prices are sorted
    // by period, so the preselected button is the shortest one.
    selPeriodBtn_ = periodButtons_.value(0);
    if (selPeriodBtn_)
        selPeriodBtn_->setSelected(true);
    priceLabel_ = label(QRectF(10, viewFrame(grid).bottom() + 5, 240, 21), 16, kMedalCaptionText,
                        medalPriceText(prices.value(0) ? prices.at(0)->price : 0));
    priceLabel_->setObjectName(QStringLiteral("priceLabel"));
    QRectF frame = viewFrame(content);
    frame.setHeight(viewFrame(priceLabel_).bottom() + 10);
    setViewFrame(content, frame);

    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("buyMedalNotice"));
    noticeView_->setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        view(), {}, content, localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Buy")), 0,
        this);
    // Marks the notice as a purchase, which makes clickedConfirmButton read the selected period.
    noticeView_->setTag(kBuyMedalTag);
    noticeView_->showNoticeView();
}

void LuvoFamilyDetailsViewController::onPeriodBtnClicked(Button* sender)
{
    // Tapping the chosen period again changes nothing, so the group cannot end up with no
    // selection.
    if (!sender || sender == selPeriodBtn_)
        return;
    if (selPeriodBtn_)
        selPeriodBtn_->setSelected(false);
    sender->setSelected(true);
    selPeriodBtn_ = sender;
    const std::shared_ptr<MedalInfo> medal = familyMedal();
    // The prices are read afresh because the family's record may have been replaced since the
    // buttons were made; the index is checked against the new list for the same reason.
    const QList<std::shared_ptr<MedalPrice>> prices =
        medal ? LuvoFamilyHomeDataSource::pricesOf(*medal) : QList<std::shared_ptr<MedalPrice>>{};
    const int index = viewTag(sender);
    if (index >= 0 && index < prices.size() && priceLabel_)
        priceLabel_->setText(medalPriceText(prices.at(index)->price));
}

void LuvoFamilyDetailsViewController::requestBuyFamilyMedalWithPeriod(int period, int medalId)
{
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    source_->requestBuyMedal(period, medalId, [this](int code, qint64 showMoney) {
        hideLoadingView();
        if (code == kTagCodeSuccess) {
            // Asks for the medals again so that the panel shows the new time left; the server's
            // list is used, not a local guess.
            requestMyMedalInfo();
            // The reply already carries the new balance, so the user's record is updated without
            // another request. With no record loaded this is skipped.
            if (const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr)
                me->money = showMoney;
            showToastView(localizedString(QStringLiteral("Successed buy family medal")));
        } else if (code == kTagCodeMoneyShort) {
            // Offers the recharge screen instead of an error; kRechargeTag leads the confirm tap
            // there.
            showNoticeView({}, localizedString(QStringLiteral("NotEnoughMoney")),
                           localizedString(QStringLiteral("充值")), kRechargeTag, false);
        } else if (code != kTagCodeTokenInvalid) { // a refused token: the invalid-login alert speaks
            showToastView(localizedString(QStringLiteral("Failed buy family medal")));
        }
    });
}

// --- Notices -------------------------------------------------------------------------------------

void LuvoFamilyDetailsViewController::showNoticeView(const QString& title, const QString& content,
                                                     const QString& confirmTitle, int tag, bool isWarning)
{
    // One notice at a time: noticeView_ and its tag describe the one on screen, and the confirm
    // handler trusts them to match.
    hideNoticeView();
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("familyNotice%1").arg(tag));
    noticeView_->setIsWarning(isWarning);
    noticeView_->setClickBackgroundToCancel(true);
    noticeView_->showPlainTextNoticeView(view(), title, content, localizedString(QStringLiteral("Cancel")),
                                         confirmTitle, 0, this);
    // The tag is the only record of which question was asked, so each new kind of notice needs its
    // own value and a case in clickedConfirmButton.
    noticeView_->setTag(tag);
}

void LuvoFamilyDetailsViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    // Cleared even if the view lives on for a while, so a late confirm tap finds no notice and the
    // purchase view may open again.
    noticeView_ = nullptr;
}

void LuvoFamilyDetailsViewController::clickedConfirmButton()
{
    if (!noticeView_)
        return;
    // The tag and the period are read before hideNoticeView, which clears noticeView_ and
    // dismisses the content that holds the period buttons.
    const int tag = noticeView_->tag();
    // Stays 0 when nothing is selected or the index no longer fits the prices, and the purchase
    // below is then not sent.
    int period = 0;
    if (tag == kBuyMedalTag && selPeriodBtn_ && familyMedal()) {
        const QList<std::shared_ptr<MedalPrice>> prices = LuvoFamilyHomeDataSource::pricesOf(*familyMedal());
        const int index = viewTag(selPeriodBtn_);
        if (index >= 0 && index < prices.size())
            period = prices.at(index)->period;
    }
    // Returns before the notice is hidden, so after logging in the user can confirm the recharge
    // again.
    if (tag == kRechargeTag && (!context().app || !context().app->isUserLogined())) {
        // The login screen opens over the notice.
        showLoginView();
        return;
    }
    // Hidden before the action starts, because an action may end in a new notice of its own, as a
    // purchase does when the money is short.
    hideNoticeView();
    switch (tag) {
    case kJoinInsteadTag: requestJoinFamily(); break;
    case kQuitTag: requestQuitFamily(); break;
    case kRechargeTag: showRechargeView(); break;
    case kBuyMedalTag:
        // A period above 0 can only come from the block above, which ran with a non-null family
        // medal; that is why medalId is read here without a further check.
        if (period > 0)
            requestBuyFamilyMedalWithPeriod(period, familyMedal()->medalId);
        break;
    default: break;
    }
}
