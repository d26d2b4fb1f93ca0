// The room's services beside its channel: following the host and the live-start notice, the shop
// link, and the carrier's free-data stream address.
#include "Luvo/Room/LuvoBaseVideoViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include "platform/notification_center.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/navigation_controller.h"

#include <QPointer>

namespace {

// Result codes of the notice requests that still tell the state.
constexpr int kTagAlreadySubscribed = 3170104;
constexpr int kTagNotSubscribed = 3180102;
// Result codes of the free-data lookup that ask for fresh carrier information.
constexpr int kTagUnicomRecheckPlan = 20040005;
constexpr int kTagUnicomLookUpNumber = 20040004;

// Keeps the local count in step after the server has accepted a follow (+1) or an unfollow (-1).
// Without a user record there is nothing to adjust.
void changeFollowCount(const std::shared_ptr<MeInfo>& me, int delta)
{
    if (me)
        me->followCount += delta;
}

} // namespace

// --- Follow and live-start notice -------------------------------------------------------------

void LuvoBaseVideoViewController::checkFollow()
{
    // An unset gate lets the check through. These early returns change no flag, so a call made too
    // early, for example before login, can simply be repeated later.
    if (roomState_.followChecked || bFollowChecking_ || (followCheckGate_ && !followCheckGate_()) ||
        !context().isLoggedIn())
        return;
    auto param = std::make_shared<HttpRequestCheckFollowParam>();
    param->followedId = roomID_;
    // Set before sending, so a second call meanwhile stops at the guard above. Both callbacks
    // clear it, and a failure leaves followChecked false so that the check can be repeated.
    bFollowChecking_ = true;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseCheckFollowResult& reply) {
            bFollowChecking_ = false;
            // A viewer who does not follow may be prompted.
            roomState_.followChecked = true;
            // A count of 0 means not followed and any other count means followed. Both fields are
            // written before markChanged(), so a reader of the Follow area sees them together.
            roomState_.followed = reply.count != 0;
            roomState_.markChanged(RoomState::Area::Follow);
        },
        [this](const LuvoRequest::Failure&) { bFollowChecking_ = false; });
}

void LuvoBaseVideoViewController::checkSubscription()
{
    // The same guard as in checkFollow(), but with its own pair of flags, so the two checks can be
    // under way side by side.
    if (bSubscriptionChecked_ || bSubscriptionChecking_ || (followCheckGate_ && !followCheckGate_()) ||
        !context().isLoggedIn())
        return;
    auto param = std::make_shared<HttpRequestCheckNotificationParam>();
    param->roomId = roomID_;
    bSubscriptionChecking_ = true;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseCheckNotificationResult& reply) {
            bSubscriptionChecking_ = false;
            bSubscriptionChecked_ = true;
            // Only the value 1 changes the state. Any other reply still counts as checked but
            // leaves the subscribed flag as it was and marks nothing.
            if (reply.isSubscribed == 1) {
                roomState_.subscribed = true;
                roomState_.markChanged(RoomState::Area::Subscription);
            }
        },
        [this](const LuvoRequest::Failure&) { bSubscriptionChecking_ = false; });
}

void LuvoBaseVideoViewController::follow(bool needSubscribingPrompt)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(QString());
    auto param = std::make_shared<HttpRequestFollowUserParam>();
    param->followedIds = QString::number(roomID_);
    LuvoRequest::send(
        this, param,
        [this, needSubscribingPrompt](const HttpResponseResult&) {
            hideLoadingView();
            changeFollowCount(context().user(), +1);
            // The room's own followed flag is not set here. receiveFollowNotification() reads
            // these same keys and sets it when userId matches the room.
            NotificationCenter::defaultCenter().post(
                kFollowStatusChangedNotification, {{QStringLiteral("userId"), roomID_},
                                                   {QStringLiteral("followed"), true},
                                                   {QStringLiteral("needSubscribingPrompt"), needSubscribingPrompt}});
            // When a prompt was asked for, the success toast is left out and the flag travels in
            // the notification for its receivers.
            if (!needSubscribingPrompt)
                showToastView(localizedString(QStringLiteral("Follow success")));
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Follow failed")));
        });
}

void LuvoBaseVideoViewController::unFollow()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(QString());
    auto param = std::make_shared<HttpRequestUnFollowUserParam>();
    param->canceledId = QString::number(roomID_);
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseResult&) {
            hideLoadingView();
            changeFollowCount(context().user(), -1);
            // needSubscribingPrompt is absent here; a receiver that reads it from the map as a
            // bool gets false.
            NotificationCenter::defaultCenter().post(
                kFollowStatusChangedNotification,
                {{QStringLiteral("userId"), roomID_}, {QStringLiteral("followed"), false}});
            showToastView(localizedString(QStringLiteral("Cancel follow success")));
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Cancel follow failed")));
        });
}

void LuvoBaseVideoViewController::receiveFollowNotification(const QVariantMap& userInfo)
{
    // Notifications about other users are ignored. A missing userId reads as 0, so it matches only
    // a room whose id is 0.
    if (userInfo.value(QStringLiteral("userId")).toInt() != roomID_)
        return;
    roomState_.followed = userInfo.value(QStringLiteral("followed")).toBool();
    roomState_.markChanged(RoomState::Area::Follow);
}

void LuvoBaseVideoViewController::subscribeOnlineNotification()
{
    changeSubscription(true);
}

void LuvoBaseVideoViewController::cancelOnlineNotification()
{
    changeSubscription(false);
}

// Both directions share one path: the texts and resulting states are chosen first, then one pair
// of callbacks serves either request. Subscribing answered with 3170104 shows the "already" text
// and sets subscribed to true; cancelling answered with 3180102 sets it to false.
void LuvoBaseVideoViewController::changeSubscription(bool subscribe)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(QString());
    // Each outcome: the toast, and the button's state (none when the button is left alone).
    struct Outcome {
        const char* toast;
        std::optional<bool> subscribed;
    };
    const Outcome success = subscribe ? Outcome{textKey("Subscribe room Notification success launch"), true}
                                      : Outcome{textKey("Cancel subscribe room Notification success launch"), false};
    const Outcome already = subscribe ? Outcome{textKey("Subscribe to notice that the room has been launched"), true}
                                      : Outcome{textKey("The rooms are not subscribed to launch notifications"), false};
    // A failed change means the old state stands: a failed subscribe leaves false, a failed cancel
    // leaves true.
    const Outcome failed = subscribe ? Outcome{textKey("Subscribe room Notification failed launch"), false}
                                     : Outcome{"Cancel subscribe room Notification failed launch", true};
    const int alreadyCode = subscribe ? kTagAlreadySubscribed : kTagNotSubscribed;
    auto show = [this](const Outcome& outcome, bool tell = true) {
        hideLoadingView();
        if (tell)
            showToastView(localizedString(QString::fromLatin1(outcome.toast)));
        if (outcome.subscribed) {
            roomState_.subscribed = *outcome.subscribed;
            roomState_.markChanged(RoomState::Area::Subscription);
        }
    };
    // Captured by value, because the reply can arrive after this method has returned and its
    // locals are gone.
    auto onFailure = [show, already, failed, alreadyCode](const LuvoRequest::Failure& failure) {
        // Without a reply the server's state is unknown, so the failure text is shown and the
        // button stays as it is. A refused token suppresses only the toast; the state of the
        // chosen outcome is still applied.
        if (failure.isNoReply())
            show({failed.toast, std::nullopt});
        else // a refused token: the invalid-login alert speaks
            show(failure.tagCode == alreadyCode ? already : failed, !LuvoRequest::isTokenRefused(failure));
    };
    auto onSuccess = [show, success](const HttpResponseResult&) { show(success); };
    if (subscribe) {
        auto param = std::make_shared<HttpRequestSubscribeNotificationParam>();
        param->roomId = roomID_;
        LuvoRequest::send(this, param, onSuccess, onFailure);
    } else {
        auto param = std::make_shared<HttpRequestCancelNotificationParam>();
        param->roomId = roomID_;
        LuvoRequest::send(this, param, onSuccess, onFailure);
    }
}

// --- Shop ----------------------------------------------------------------------------------------

void LuvoBaseVideoViewController::gotoShop()
{
    // The id is taken before leaving the room. The shop page then goes onto the selected tab's
    // navigation stack, not on top of the room.
    const int roomId = roomID_;
    onBackButtonTaped(nullptr);
    LuvoEntryPoints* app = context().app;
    NavigationController* tab = app ? app->selectedTabNavController() : nullptr;
    if (!tab)
        return;
    QString base = Settings::string(QStringLiteral("mobile_web_url"));
    // Trailing slashes are cut so that the joined address has a single slash before "shop". A
    // setting ending in "/" or "//" gives the same result.
    while (base.endsWith(u'/'))
        base.chop(1);
    tab->pushViewController(new LuvoWebViewController(localizedString(QStringLiteral("商城")),
                                                      QStringLiteral("%1/shop/?referrerId=%2").arg(base).arg(roomId)),
                            true);
}

// --- Carrier free-data stream address --------------------------------------------------------

bool LuvoBaseVideoViewController::styleCarrierPlanButton(Button* button)
{
    LuvoWebEntryPoints* web = LuvoWebEntryPoints::shared();
    const std::shared_ptr<UnicomOrderInfo> plan = web ? web->unicomInfo() : nullptr;
    // Without a carrier plan, or with a network state other than 2, the button keeps its look and
    // the result is false.
    if (!plan || !plan->isUnicom || LuvoTools::checkNetworkState() != 2)
        return false;
    const QString picture = plan->State() == 2   ? QStringLiteral("unicom_benyueyouxiao@2x.png")
                            : plan->State() == 1 ? QStringLiteral("unicom_baoyue@2x.png")
                                                 : QStringLiteral("unicom_lijidinggou@2x.png");
    // A missing picture or a null button skips only the styling; the result below is still worked
    // out.
    if (ImagePtr image = Image::imageNamed(picture); image && button)
        button->setImageForState(image);
    // The result does not follow the picture alone: states 1 and 2 give true whatever is3G says,
    // while another state, such as 3, gives true only with is3G.
    return plan->is3G || plan->State() == 1 || plan->State() == 2;
}

void LuvoBaseVideoViewController::getUnicomFreeVideoUrl(std::function<void(bool playable)> done)
{
    // Reports through done, either at once when no lookup is needed or after the reply. When the
    // reply turns out to be stale, done is not called at all, so a caller must not depend on it
    // for cleaning up.
    LuvoWebEntryPoints* app = context().web;
    std::shared_ptr<UnicomOrderInfo> unicom = app ? app->unicomInfo() : nullptr;
    if (!unicom || !unicom->isUnicom || LuvoTools::checkNetworkState() != 2) {
        done(true);
        return;
    }
    if (unicom->State() == UnicomOrderInfo::kStateNoNumber)
        app->updateUnicomInfo(unicom->usermob(), {}); // not waited for
    // States outside 1 to 3 play the address as it stands; 1, 2 and 3 go on to the lookup.
    const int state = unicom->State();
    if (state < 1 || state > 3) {
        done(true);
        return;
    }
    auto param = std::make_shared<HttpGetUnicomFreeFlowAccessUrl>();
    param->usermob = unicom->usermob();
    param->roomId = roomID_;
    param->openLimit = 0;
    param->flowUrl = {roomState_.videoUrl};
    // Taken now and compared when the reply comes: a lookup sent at generation 5 and answered at 6
    // is dropped.
    const int generation = streamGeneration_;
    // A reply for a stream the room has moved on from (or left) is dropped.
    const auto current = [this, generation] { return !bExit_ && streamGeneration_ == generation; };
    LuvoRequest::sendForUnicom(
        this, param,
        [this, current, done](const HttpResponseResult&, const QVariantMap& reply) {
            if (!current())
                return;
            const QVariantList urls = reply.value(QStringLiteral("freeurl")).toList();
            if (!urls.isEmpty()) {
                // A null or empty first address is no address: nothing is played over the chargeable
                // connection, as with every other failed lookup.
                const QString url = urls.first().toString();
                if (url.isEmpty()) {
                    done(false);
                    return;
                }
                roomState_.videoUrl = url;
            }
            bUnicomFreeMode_ = true;
            done(true);
        },
        [current, done, app = context().web](const LuvoRequest::Failure& failure) {
            if (!current())
                return;
            // Both codes start a refresh of the carrier data, but this attempt is not retried: it
            // still ends with false.
            if (failure.tagCode == kTagUnicomRecheckPlan && app && app->unicomInfo())
                app->updateUnicomInfo(app->unicomInfo()->usermob(), {});
            else if (failure.tagCode == kTagUnicomLookUpNumber && app)
                app->updateUnicomMob();
            done(false);
        });
}
