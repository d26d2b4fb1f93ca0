// The room's tabs, the audience tab, background taps, the video-type drop-down, the chat page's
// gift and chat choices, kicks, and what a tap in the chat opens. The bottom bar (the chat input):
// Luvo/RoomBottomBar/, the room's side of it in VideoChatViewControllerBottomBar.cpp.
#include "Luvo/VideoChatViewController.h"

#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/DownTableViewCell.h"
#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/News/RewardView.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "Luvo/RoomAudience/JyRoomMenu.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomFrameHandlers.h"
#include "Luvo/RoomGifts/LuvoGiftStarView.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "native/src/engine/mengine.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"
#include "platform/user_defaults.h"

#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>

namespace {

constexpr qint64 kSlideMs = 250;
constexpr int kActionBackgroundTap = 58;
const QColor kBlue(96, 184, 234);
const char kKickUserKey[] = "kickUserId";
const char kKickTimeKey[] = "kickTime";

} // namespace

// What the video-type drop-down asks of the room, so that the room itself stays free of the
// table's protocols.
class VideoChatViewController::ControlsBridge : public QObject, public TableViewDataSource, public TableViewDelegate {
public:
    explicit ControlsBridge(VideoChatViewController& room) : room_(room) {}

    // --- The video-type drop-down ---------------------------------------------------------------
    int tableViewNumberOfRowsInSection(TableView*, int) override { return downRowCount(); }
    qreal tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) override
    {
        return DownTableViewCell::kRowHeight;
    }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        return downCell(table, path.row);
    }
    void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& path) override
    {
        room_.chooseVideoTypeRow(path.row);
    }

    int downRowCount() const
    {
        return (!room_.videoUrl().isEmpty() || room_.isBuyTicketRoom()) && room_.roomMode() >= 1 ? 3 : 2;
    }
    TableViewCell* downCell(TableView* table, int row)
    {
        auto* cell = static_cast<DownTableViewCell*>(
            table->dequeueReusableCellWithIdentifier(QStringLiteral("DownTableViewCell")));
        if (!cell) {
            cell = new DownTableViewCell(QStringLiteral("DownTableViewCell"));
            cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        }
        static const char* const three[] = {textKey("HD Video mode"), textKey("Normal Video mode"),
                                            textKey("Audio mode")};
        static const char* const two[] = {textKey("Video mode"), textKey("Audio mode")};
        const bool threeRows = downRowCount() == 3;
        cell->setObjectName(QStringLiteral("downRow%1").arg(row));
        cell->setIndex(threeRows ? row + 1 : row + 2);
        cell->titleLabel()->setText(localizedString(QString::fromLatin1(threeRows ? three[row] : two[row])));
        cell->setPressed(cell->isSelected());
        return cell;
    }

private:
    VideoChatViewController& room_;
};

// Background taps reach the room's own view when no control took them.
class BackgroundTapFilter : public QObject {
public:
    BackgroundTapFilter(QWidget* view, std::function<void()> tapped)
        : QObject(view), view_(view), tapped_(std::move(tapped))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_ && event->type() == QEvent::MouseButtonPress && tapped_)
            tapped_();
        return false;
    }

private:
    QWidget* view_;
    std::function<void()> tapped_;
};

// --- Building -------------------------------------------------------------------------------------

void VideoChatViewController::buildControls()
{
    controlsBridge_ = std::make_shared<ControlsBridge>(*this);
    QWidget* panel = bottomPanel_;
    // Raised by the keyboard or the emoticon panel, the bar rides over the chat pages and the
    // feature box, not under them.
    insertSubviewAboveSubview(view(), panel, privateChatWebView_);

    // The tabs' marker.
    auto* arrow = new View(QRectF(0, 34, 40, 2), tabsBar_);
    arrow->setObjectName(QStringLiteral("publicChatBtnArrow"));
    setViewBackgroundColor(arrow, kBlue);
    publicChatBtnArrow_ = arrow;
    moveTabMarker(publicChatBtn_);
    // The bar's emoticon panel waits below the screen, over the room's views built so far.
    if (QWidget* emotions = bottomBar_->emotionPannel())
        bringSubviewToFront(view(), emotions);

    // The video-type drop-down as a table of its own.
    if (downView_) {
        for (QWidget* child : downView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            setViewHidden(child, true);
        setViewFrame(downView_, QRectF(194, viewFrame(navBar_).bottom(), 120, 3 * DownTableViewCell::kRowHeight));
        auto* down =
            new TableView(QRectF(0, 0, 120, 3 * DownTableViewCell::kRowHeight), TableView::Style::Plain, downView_);
        down->setObjectName(QStringLiteral("downTableView"));
        down->setSeparatorStyle(TableView::SeparatorStyle::None);
        down->setDataSource(controlsBridge_.get());
        down->setDelegate(controlsBridge_.get());
        downTableView_ = down;
    }

    new BackgroundTapFilter(view(), [this] { touchesBegan(); });
}

// --- Background taps ------------------------------------------------------------------------------------

void VideoChatViewController::touchesBegan()
{
    if (loadingView() || RewardView::isRewardViewRunning())
        return; // a reward panel over the stage takes its own taps
    if (loginPanel_) {
        showHideLoginPanel(false);
        return;
    }
    if (bShowGuideView_)
        return;
    if (LuvoGiftStarView* star = giftStarImageView(); star && !isViewHidden(star)) {
        setViewHidden(star, true);
        return;
    }
    if (bottomBar_->hidePopupViews())
        return;
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionBackgroundTap, this);
    showHideBackBtn();
}

// --- Tabs -------------------------------------------------------------------------------------------

qreal VideoChatViewController::markerCentreX(Button* button)
{
    const QRectF frame = viewFrame(button);
    const qreal inset = button->contentEdgeInsets().left;
    return frame.center().x() + (inset != 0 ? inset / 2 : 0);
}

void VideoChatViewController::moveTabMarker(Button* button)
{
    if (!publicChatBtnArrow_ || !button)
        return;
    const qreal x = markerCentreX(button);
    ViewAnimation::animateWithDuration(kSlideMs, [this, x] {
        QRectF frame = viewFrame(publicChatBtnArrow_);
        frame.moveCenter(QPointF(x, frame.center().y()));
        setViewFrame(publicChatBtnArrow_, frame);
    });
}

void VideoChatViewController::selectTab(Button* tab)
{
    for (Button* button :
         {publicChatBtn_.data(), privateChatBtn_.data(), audienceBtn_.data(), magicBoxButton_.data()}) {
        if (button)
            button->setSelected(button == tab);
    }
    moveTabMarker(tab);
}

void VideoChatViewController::tabChanged(Button* tab)
{
    Button* privateToggle = bottomBar_ ? bottomBar_->privateBtn() : nullptr;
    if (!privateToggle)
        return; // the controls are not built yet
    // The public and private tabs: the chat field comes back.
    if (tab == publicChatBtn_)
        privateToggle->setSelected(false);
    else if (tab == privateChatBtn_ && roomState().selMsgToIndex > 0)
        privateToggle->setSelected(true);
    moveTabMarker(tab);
    updatePrivateBadge();
    bottomBar_->showHideBottomPanel(true);
    bottomBar_->hidePopupViews();
}

void VideoChatViewController::onAudienceBtnClicked()
{
    if (audienceBtn_->isSelected())
        return;
    selectTab(audienceBtn_);
    chat_->setPrivateChatShowing(false);
    setViewHidden(chatWebView_, true);
    setViewHidden(privateChatWebView_, true);
    setViewHidden(audienceView_, false);
    setViewHidden(magicPannel_, true);
    bottomBar_->hidePopupViews();
    bottomBar_->showHideBottomPanel(false);
    audience_->open();
}

void VideoChatViewController::onMagicBoxBtnClicked()
{
    if (magicBoxButton_->isSelected() && !(lianMai_ && lianMai_->isLianMaiRequest()))
        return;
    setFeatureBoxDot(false);
    setViewHidden(imgNewTag_, true);
    clearAudienceTableView();
    selectTab(magicBoxButton_);
    chat_->setPrivateChatShowing(false);
    setViewHidden(chatWebView_, true);
    setViewHidden(privateChatWebView_, true);
    setViewHidden(audienceView_, true);
    setViewHidden(magicPannel_, false);
    // In the queue mode the list under the box is asked for afresh each time the box opens.
    if (lianMai_)
        lianMai_->featureBoxOpened();
    bottomBar_->hidePopupViews();
    bottomBar_->showHideBottomPanel(false);
}

void VideoChatViewController::setFeatureBoxDot(bool blinking)
{
    if (!imgDotMark_)
        return;
    setViewHidden(imgDotMark_, !blinking);
    if (blinking)
        imgDotMark_->startAnimating();
    else
        imgDotMark_->stopAnimating();
}

void VideoChatViewController::clearAudienceTableView()
{
    if (audience_)
        audience_->clearAudienceTableView();
}

void VideoChatViewController::onAddMoneyBtnClicked()
{
    if (isUserLogined()) {
        showRechargeView();
        return;
    }
    bottomBar_->giftBtn()->setSelected(false);
    showHideGiftPanel(false);
}

// --- Recipients -------------------------------------------------------------------------------------

void VideoChatViewController::sendGiftAndName(int userId, const QString& nickname)
{
    gifts_->addUserToGiftList(userId, nickname);
    onPublicChatBtnClicked();
    bottomBar_->openGiftPanel();
}

void VideoChatViewController::chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate)
{
    bottomBar_->addUserToMsgList(userId, nickname);
    if (isPrivate)
        onPrivateChatBtnClicked();
    bottomBar_->chatTextField()->becomeFirstResponder();
}

// --- Audience table and kicks -----------------------------------------------------------------------

void VideoChatViewController::confirmKick(int userId, const QString& nickname, int minutes)
{
    kickTime_ = minutes;
    AlertView* alert =
        showAlertViewWithTitle(luvo_tools_detail::localizedFormat("Are you sure kick %@?", {nickname}), QString(), this,
                               localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("确定"))});
    if (!alert)
        return;
    alert->setTag(userId);
    // The alert's data, not its tag, says it is a kick: a user id may equal a fixed alert tag.
    alert->setUserData(QVariantMap{{QLatin1String(kKickUserKey), userId}, {QLatin1String(kKickTimeKey), minutes}});
}

bool VideoChatViewController::kickConfirmed(AlertView* alert, int buttonIndex)
{
    const QVariantMap data = alert->userData().toMap();
    if (!data.contains(QLatin1String(kKickUserKey)))
        return false;
    if (buttonIndex == 1) {
        sendMsg(RoomFrames::kickSomeone(data.value(QLatin1String(kKickUserKey)).toInt(),
                                        data.value(QLatin1String(kKickTimeKey)).toInt()));
        onPublicChatBtnClicked();
    }
    return true;
}

// --- Video-type drop-down -----------------------------------------------------------------------------

void VideoChatViewController::onVideoBtnClicked()
{
    if (videoButton_->isSelected()) {
        // Open: the table slides up out of its container, then both go.
        setDropDownArrow(false);
        QPointer<VideoChatViewController> self(this);
        ViewAnimation::animateWithDuration(
            kSlideMs,
            [this] {
                QRectF table = viewFrame(downTableView_);
                table.moveTop(-table.height());
                setViewFrame(downTableView_, table);
            },
            [self](bool) {
                if (!self || self->videoButton_->isSelected())
                    return; // opened again meanwhile
                setViewHidden(self->downTableView_, true);
                setViewHidden(self->downView_, true);
            });
    } else {
        setDropDownArrow(true);
        const qreal height = controlsBridge_->downRowCount() * DownTableViewCell::kRowHeight;
        setViewHidden(downView_, false);
        setViewHidden(downTableView_, false);
        bringSubviewToFront(view(), downView_);
        setViewFrame(downView_, QRectF(viewFrame(downView_).left(), viewFrame(navBar_).bottom(), 120, height));
        setViewFrame(downTableView_, QRectF(0, -height, 120, height));
        downTableView_->reloadData();
        ViewAnimation::animateWithDuration(kSlideMs,
                                           [this, height] { setViewFrame(downTableView_, QRectF(0, 0, 120, height)); });
    }
    videoButton_->setSelected(!videoButton_->isSelected());
}

void VideoChatViewController::chooseVideoTypeRow(int row)
{
    const bool threeRows = controlsBridge_->downRowCount() == 3;
    const int type = threeRows ? row : row + 1;
    if (type != selectedVideoType_)
        changeVideoMode(type);
    videoButton_->setSelected(false);
    setDropDownArrow(false);
    setViewHidden(downView_, true);
}

// --- Chat page taps: the user menu and the links ------------------------------------------------------

void VideoChatViewController::onUserClicked(int userId, const QString& nickname, bool isMys)
{
    audience_->showMenu(userId, nickname, isMys);
}

QString VideoChatViewController::shopUrl(int roomId)
{
    QString base = Settings::string(QStringLiteral("mobile_web_url"));
    while (base.endsWith(u'/'))
        base.chop(1);
    return QStringLiteral("%1/shop/?referrerId=%2").arg(base).arg(roomId);
}

void VideoChatViewController::onChatLinkClicked(int link)
{
    switch (link) {
    case 0: onAddMoneyBtnClicked(); break;
    case 1:
        showHideLoginPanel(false);
        showRegisterView();
        break;
    case 2: showLoginView(); break;
    case 3: {
        LuvoEntryPoints* app = appDelegate();
        NavigationController* nav = app ? app->navController() : navigationController();
        if (nav)
            nav->pushViewController(
                new LuvoWebViewController(localizedString(QStringLiteral("商城")), shopUrl(roomID())), true);
        break;
    }
    case 4: buyTicketButtonClicked(); break;
    case 5: actions_->onShareBtnClicked(); break;
    default: break;
    }
}
