// Contest voting and the feature box's entries to the room's extras.
#include "Luvo/RoomStageCorners.h"
#include "Luvo/VideoChatViewController.h"

#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoCompetitionDetailsViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/VoteViewCell.h"
#include "Luvo/roomMore/RoomExtras.h"

#include "platform/string_table.h"

#include "platform/uikit/navigation_controller.h"

#include "platform/diagnostics.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

RoomExtrasHost* VideoChatViewController::extrasHost()
{
    return extras_;
}

void VideoChatViewController::onFansBtnClicked()
{
    extras_->openFans();
}

void VideoChatViewController::onVODBtnClicked()
{
    extras_->openSongs();
}

void VideoChatViewController::onLuckyDrawBtnClicked()
{
    extras_->openLuckyDraw();
}

QObject* VideoChatViewController::luckyDrawViewController() const
{
    return extras_ ? extras_->luckyDrawViewController() : nullptr;
}

// --- Contest voting ------------------------------------------------------------------------------

namespace {

constexpr qreal kVoteRowHeight = VoteViewCell::kHeight;
constexpr qreal kVoteHeaderHeight = 38;
const QColor kCanvassPink(248, 114, 188);

// The share sheet's delegate while canvassing: the targets themselves belong to the room's sharing.
class CanvassShareDelegate : public QObject, public LXActivityDelegate {
public:
    explicit CanvassShareDelegate(VideoChatViewController* room) : QObject(room), room_(room) {}
    void didClickOnImageIndex(int imageIndex) override
    {
        if (room_)
            room_->didClickOnImageIndex(imageIndex);
    }

private:
    QPointer<VideoChatViewController> room_;
};

Button* headerButton(const QRectF& frame, const QString& image, const QString& fallback)
{
    auto* button = new Button(frame);
    if (ImagePtr picture = Image::imageNamed(image))
        button->setImageForState(picture);
    else
        button->setTitleForState(fallback);
    button->setTitleColorForState(QColor(102, 102, 102));
    button->setImageEdgeInsets(EdgeInsets{8, 13, 8, 12});
    return button;
}

void styleVoteButton(Button* button, bool canvass)
{
    const QString title = localizedString(canvass ? QStringLiteral("La Vote") : QStringLiteral("Do Vote"));
    const QColor color = canvass ? kCanvassPink : QColor(Qt::white);
    for (int state : {int(ControlStateNormal), int(ControlStateHighlighted)}) {
        button->setTitleForState(title, state);
        button->setTitleColorForState(color, state);
    }
    const QString base = canvass ? QStringLiteral("vote_btn_1_") : QStringLiteral("vote_btn_2_");
    button->setBackgroundImageForState(Image::imageNamed(base + QStringLiteral("normal")), ControlStateNormal);
    button->setBackgroundImageForState(Image::imageNamed(base + QStringLiteral("pressed")), ControlStateHighlighted);
    // The pictures may be missing from the package: the colours carry the same meaning.
    ViewLayer* layer = ViewLayer::of(button);
    layer->setBackgroundColor(canvass ? QColor(Qt::white) : kCanvassPink);
    layer->setBorderWidth(1);
    layer->setBorderColor(kCanvassPink);
}

} // namespace

QString VideoChatViewController::voteFailureText(int tagCode)
{
    switch (tagCode) {
    case 2230008: return localizedString(QStringLiteral("Match Not Start"));
    case 2230009: return localizedString(QStringLiteral("Match Already End"));
    case 2230010: return localizedString(QStringLiteral("Match Already Vote"));
    case 2230011: return localizedString(QStringLiteral("Match Vote Reach Limits"));
    case 2230012: return localizedString(QStringLiteral("Match Vote Bind Phone Limits"));
    default: return localizedString(QStringLiteral("Vote Failed"));
    }
}

void VideoChatViewController::scheduleHideVoteBtn()
{
    hideVoteBtnTask_.cancel();
    hideVoteBtnTask_ = Clock::after(kHideVoteBtnMs, this, [this] { hideVoteBtn(); });
}

void VideoChatViewController::requestPlayerInfo()
{
    if (!stageView() || viewWithTag(stageView(), kVoteBtnTag))
        return;
    auto param = std::make_shared<HttpRequestPlayerInfoParam>();
    param->playerId = roomID();
    LuvoRequest::send(this, param, [this](const HttpResponsePlayerInfoResult& reply) {
        if (reply.matchInfo.isEmpty() || reply.voteIcon.isNull() || !stageView() ||
            viewWithTag(stageView(), kVoteBtnTag))
            return;
        auto* button = new Button(QRectF(265, kStageVoteBtnTop, 50, 50));
        button->setObjectName(QStringLiteral("stageVoteBtn"));
        WebImage::setImageWithURL(button, reply.voteIcon);
        button->addTarget(this, [this](Button* sender) { onVoteBtnClicked(sender); });
        setViewTag(button, kVoteBtnTag);
        addSubview(stageView(), button);
        placeAboveSeatsStrip(button, kStageVoteBtnTop, seatsStripTop(), kStageVoteBtnGap);
        if (!isLiveChatMode())
            scheduleHideVoteBtn();
    });
}

void VideoChatViewController::hideVoteBtn()
{
    hideVoteBtnTask_.cancel();
    if (QWidget* button = stageView() ? viewWithTag(stageView(), kVoteBtnTag) : nullptr)
        removeFromSuperview(button);
}

void VideoChatViewController::onVoteBtnClicked()
{
    onVoteBtnClicked(nullptr);
}

void VideoChatViewController::onVoteBtnClicked(Button* sender)
{
    toHideVoteBtnClicked_ = false;
    if (sender && viewTag(sender) == kVoteBtnTag && !isLiveChatMode()) {
        toHideVoteBtnClicked_ = true;
        hideVoteBtnTask_.cancel();
    }
    if (isUserLogined()) {
        refreshVoteView();
        return;
    }
    showHideLoginPanel(true);
    if (toHideVoteBtnClicked_)
        scheduleHideVoteBtn();
}

void VideoChatViewController::onCloseVoteViewBtnClicked(Button*)
{
    closeVoteView();
    if (toHideVoteBtnClicked_)
        scheduleHideVoteBtn();
}

void VideoChatViewController::refreshVoteView()
{
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestPlayerInfoParam>();
    param->userId = myUserId();
    param->playerId = roomID();
    LuvoRequest::send(
        this, param,
        [this](const HttpResponsePlayerInfoResult& reply) {
            hideLoadingView();
            if (!reply.matchInfo.isEmpty()) {
                closeVoteView();
                playerInfoArray_ = recordsOf<CompetitionPlayerInfo>(reply.matchInfo);
                showVoteView();
                return;
            }
            if (voteView_) {
                closeVoteView();
                hideVoteBtn();
                showToastView(localizedString(QStringLiteral("Match Already End")));
            } else {
                showToastView(localizedString(QStringLiteral("not participate in match")));
            }
        },
        [this](const LuvoRequest::Failure&) {
            hideLoadingView();
            showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

void VideoChatViewController::showVoteView()
{
    const QRectF bounds = viewBounds(view());
    auto* dim = new View(bounds);
    dim->setObjectName(QStringLiteral("voteView"));
    setViewBackgroundColor(dim, QColor(0, 0, 0, 128));
    addSubview(view(), dim);
    voteView_ = dim;

    const int rows = int(playerInfoArray_.size());
    const qreal h = rows < 3 ? rows * kVoteRowHeight + kVoteHeaderHeight : 278;
    auto* panel = new View(QRectF(25, (bounds.height() - h) / 2, 270, h));
    panel->setObjectName(QStringLiteral("votePanel"));
    addSubview(dim, panel);
    auto* background = new ImageView(viewBounds(panel));
    if (ImagePtr frame = Image::imageNamed(QStringLiteral("Elastic frame_bg")))
        background->setImage(frame->stretchableImageWithLeftCapWidthTopCapHeight(5, 38));
    setViewBackgroundColor(background, Qt::white);
    addSubview(panel, background);

    const QColor line(220, 220, 220);
    Button* refresh = headerButton(QRectF(0, 0, 44, 36), QStringLiteral("renovate_icon"), QStringLiteral("⟳"));
    refresh->setObjectName(QStringLiteral("voteRefreshBtn"));
    refresh->addTarget(this, [this](Button*) { refreshVoteView(); });
    addSubview(panel, refresh);
    auto* leftLine = new View(QRectF(44, 0, 1, 36));
    setViewBackgroundColor(leftLine, line);
    addSubview(panel, leftLine);
    auto* title = new Label(QRectF(50, 0, 170, 36));
    title->setText(nickName());
    title->setTextColor(QColor(71, 71, 71));
    title->setTextAlignment(Qt::AlignHCenter);
    title->setFont(systemFontOfSize(18));
    addSubview(panel, title);
    auto* rightLine = new View(QRectF(225, 0, 1, 36));
    setViewBackgroundColor(rightLine, line);
    addSubview(panel, rightLine);
    Button* close = headerButton(QRectF(226, 0, 44, 36), QStringLiteral("close_icon"), QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("voteCloseBtn"));
    close->addTarget(this, [this](Button* sender) { onCloseVoteViewBtnClicked(sender); });
    addSubview(panel, close);

    QWidget* container = panel;
    qreal top = kVoteHeaderHeight;
    if (rows >= 3) {
        auto* scroll = new ScrollView(QRectF(0, kVoteHeaderHeight, 270, 240));
        scroll->setObjectName(QStringLiteral("voteScrollView"));
        setViewBackgroundColor(scroll, Qt::white);
        scroll->setContentSize(QSizeF(270, rows * kVoteRowHeight));
        addSubview(panel, scroll);
        container = scroll;
        top = 0;
    }
    const bool own = isLiveChatMode();
    for (int i = 0; i < rows; ++i) {
        const CompetitionPlayerInfo& record = *playerInfoArray_.at(i);
        VoteViewCell* row = VoteViewCell::loadFromNib();
        setViewFrame(row, QRectF(0, top + kVoteRowHeight * i, 270, kVoteRowHeight));
        addSubview(container, row);
        row->layoutIfNeeded();
        row->matchTitleLabel()->setText(record.matchTitle);
        row->voteDetailLabel()->setText(luvo_tools_detail::localizedFormat("%d Votes", {record.ticketCount}));
        row->rankDetailLabel()->setText(record.playTitle + luvo_tools_detail::localizedFormat("No.%d", {record.rank}));
        styleVoteButton(row->voteBtn(), own || record.restCount < 1);
        setViewTag(row, i);
        setViewTag(row->voteBtn(), i);
        setViewTag(row->matchDetailBtn(), i);
        row->voteBtn()->addTarget(this, [this](Button* sender) { onMatchVoteBtnClicked(sender); });
        row->matchDetailBtn()->addTarget(this, [this](Button* sender) { onMatchDetailsBtnClicked(sender); });
        if (i > 0) {
            auto* separator = new View(QRectF(0, 0, 270, 1));
            setViewBackgroundColor(separator, line);
            addSubview(row, separator);
        }
    }
}

void VideoChatViewController::closeVoteView()
{
    if (!voteView_)
        return;
    removeFromSuperview(voteView_);
    voteView_ = nullptr;
    playerInfoArray_.clear();
}

void VideoChatViewController::onMatchVoteBtnClicked(Button* sender)
{
    const int index = viewTag(sender);
    if (index < 0 || index >= playerInfoArray_.size())
        return;
    const std::shared_ptr<CompetitionPlayerInfo> record = playerInfoArray_.at(index);
    if (isLiveChatMode() || record->restCount <= 0) {
        // Canvass: share the room instead.
        matchTitle_ = record->matchTitle;
        const QString title = localizedString(isLiveChatMode() ? QStringLiteral("Match Share Title for Own")
                                                               : QStringLiteral("Match Share Title"));
        QPointer<VideoChatViewController> self(this);
        getGiftIconPathAsync(headIconUrl(), [self, title](const QString& path) {
            if (!self)
                return;
            WebImage::imageWithContentsOfFileAsync(self, path, [self, title](const ImagePtr& picture) {
                self->screenShotImage_ = picture ? picture : Image::imageNamed(QStringLiteral("banner-2.jpg"));
                auto* delegate = new CanvassShareDelegate(self);
                auto* sheet = new LXActivity(title, delegate, localizedString(QStringLiteral("Cancel")));
                sheet->setObjectName(QStringLiteral("canvassShareSheet"));
                sheet->showInView(self->view());
            });
        });
        return;
    }
    showLoadingView(QString());
    auto param = std::make_shared<HttpRequestVoteParam>();
    param->userId = myUserId();
    param->playId = record->playId;
    param->playerId = roomID();
    QPointer<Button> button(sender);
    LuvoRequest::send(
        this, param,
        [this, record, button](const HttpResponseVoteResult& reply) {
            hideLoadingView();
            record->ticketCount = reply.ticketCount;
            record->restCount = reply.restCount;
            if (auto* row = button ? qobject_cast<VoteViewCell*>(button->parentWidget()) : nullptr)
                row->voteDetailLabel()->setText(luvo_tools_detail::localizedFormat("%d Votes", {record->ticketCount}));
            if (record->restCount <= 0) {
                if (button)
                    styleVoteButton(button, true);
                showToastView(localizedString(QStringLiteral("Vote Success, La Vote")));
            } else {
                showToastView(localizedString(QStringLiteral("Vote Success")));
            }
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            showToastView(voteFailureText(failure.isNoReply() ? 0 : failure.tagCode));
        });
}

void VideoChatViewController::onMatchDetailsBtnClicked(Button* sender)
{
    const int index = viewTag(sender);
    if (index < 0 || index >= playerInfoArray_.size())
        return;
    auto info = std::make_shared<CompetitionInfo>();
    info->matchId = playerInfoArray_.at(index)->matchId;
    if (NavigationController* nav = navigationController())
        nav->pushViewController(new LuvoCompetitionDetailsViewController(info), true);
}
