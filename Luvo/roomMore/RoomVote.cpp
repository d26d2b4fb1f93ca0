#include "Luvo/roomMore/RoomVote.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/roomMore/VoteViewCell.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

namespace {

const QColor kButtonTitle(102, 102, 102);
constexpr QRectF kButtonFrame(265, 0, 50, 50);
constexpr QRectF kRefreshFrame(0, 0, 44, 36);
constexpr QRectF kLeftLineFrame(44, 0, 1, 36);
constexpr QRectF kTitleFrame(50, 0, 170, 36);
constexpr qreal kTitleFontSize = 18;
constexpr QRectF kRightLineFrame(225, 0, 1, 36);
constexpr QRectF kCloseFrame(226, 0, 44, 36);
constexpr QRectF kSeparatorFrame(0, 0, 270, 1);

constexpr qreal kRowHeight = VoteViewCell::kHeight;
constexpr qreal kHeaderHeight = 38;
const QColor kCanvassPink(248, 114, 188);
const QColor kLine(220, 220, 220);

Button* headerButton(const QRectF& frame, const QString& image, const QString& fallback)
{
    auto* button = new Button(frame);
    if (ImagePtr picture = Image::imageNamed(image))
        button->setImageForState(picture);
    else
        button->setTitleForState(fallback);
    button->setTitleColorForState(kButtonTitle);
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

QString RoomVote::failureText(int tagCode)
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

void RoomVote::didAttach()
{
    // The host's record has come: the host's contests are asked for.
    context()->state().watch(this, RoomState::Area::Host, [this] { requestPlayerInfo(); });
}

void RoomVote::leave()
{
    hideButtonTask_.cancel();
}

QWidget* RoomVote::stage() const
{
    return context() ? context()->slot(RoomContext::Slot::Stage) : nullptr;
}

void RoomVote::requestPlayerInfo()
{
    if (!stage() || viewWithTag(stage(), kButtonTag))
        return;
    auto param = std::make_shared<HttpRequestPlayerInfoParam>();
    param->playerId = context()->roomId();
    LuvoRequest::send(this, param, [this](const HttpResponsePlayerInfoResult& reply) {
        if (reply.matchInfo.isEmpty() || reply.voteIcon.isNull() || !stage() || viewWithTag(stage(), kButtonTag))
            return;
        auto* button = new Button(kButtonFrame);
        button->setObjectName(QStringLiteral("stageVoteBtn"));
        WebImage::setImageWithURL(button, reply.voteIcon);
        button->addTarget(this, [this](Button* sender) { open(sender); });
        setViewTag(button, kButtonTag);
        addSubview(stage(), button);
        context()->events().vote.voteButtonShown.post(button);
        if (!isBroadcasting())
            scheduleHideButton();
    });
}

void RoomVote::scheduleHideButton()
{
    hideButtonTask_.cancel();
    hideButtonTask_ = Clock::after(kHideButtonMs, this, [this] { hideButton(); });
}

void RoomVote::hideButton()
{
    hideButtonTask_.cancel();
    if (QWidget* button = stage() ? viewWithTag(stage(), kButtonTag) : nullptr)
        removeFromSuperview(button);
}

void RoomVote::open(Button* sender)
{
    // The stage button of a viewer waits while its panel shows and goes 30 s after it closes.
    hideButtonAfterPanel_ = false;
    if (sender && viewTag(sender) == kButtonTag && !isBroadcasting()) {
        hideButtonAfterPanel_ = true;
        hideButtonTask_.cancel();
    }
    if (context()->requireLogin()) {
        refreshPanel();
        return;
    }
    if (hideButtonAfterPanel_)
        scheduleHideButton();
}

void RoomVote::onCloseClicked()
{
    closePanel();
    if (hideButtonAfterPanel_)
        scheduleHideButton();
}

void RoomVote::refreshPanel()
{
    context()->showLoading(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestPlayerInfoParam>();
    const std::shared_ptr<MeInfo> me = context()->currentUser();
    param->userId = me ? me->userId : 0;
    param->playerId = context()->roomId();
    LuvoRequest::send(
        this, param,
        [this](const HttpResponsePlayerInfoResult& reply) {
            context()->hideLoading();
            if (!reply.matchInfo.isEmpty()) {
                closePanel();
                contests_ = recordsOf<CompetitionPlayerInfo>(reply.matchInfo);
                showPanel();
                return;
            }
            if (panel_) {
                closePanel();
                hideButton();
                context()->toast(localizedString(QStringLiteral("Match Already End")));
            } else {
                context()->toast(localizedString(QStringLiteral("not participate in match")));
            }
        },
        [this](const LuvoRequest::Failure& failure) {
            context()->hideLoading();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                context()->toast(localizedString(QStringLiteral("Loading Failed")));
        });
}

void RoomVote::showPanel()
{
    QWidget* overlay = context()->slot(RoomContext::Slot::Overlay);
    if (!overlay)
        return;
    const QRectF bounds = viewBounds(overlay);
    auto* dim = new View(bounds);
    dim->setObjectName(QStringLiteral("voteView"));
    setViewBackgroundColor(dim, LuvoPalette::kDimmingOverlay);
    addSubview(overlay, dim);
    dim->show();
    panel_ = dim;

    const int rows = int(contests_.size());
    const qreal h = rows < 3 ? rows * kRowHeight + kHeaderHeight : 278;
    auto* panel = new View(QRectF(25, (bounds.height() - h) / 2, 270, h));
    panel->setObjectName(QStringLiteral("votePanel"));
    addSubview(dim, panel);
    auto* background = new ImageView(viewBounds(panel));
    if (ImagePtr frame = Image::imageNamed(QStringLiteral("Elastic frame_bg")))
        background->setImage(frame->stretchableImageWithLeftCapWidthTopCapHeight(5, 38));
    setViewBackgroundColor(background, Qt::white);
    addSubview(panel, background);

    Button* refresh = headerButton(kRefreshFrame, QStringLiteral("renovate_icon"), QStringLiteral("⟳"));
    refresh->setObjectName(QStringLiteral("voteRefreshBtn"));
    refresh->addTarget(this, [this](Button*) { refreshPanel(); });
    addSubview(panel, refresh);
    auto* leftLine = new View(kLeftLineFrame);
    setViewBackgroundColor(leftLine, kLine);
    addSubview(panel, leftLine);
    auto* title = new Label(kTitleFrame);
    title->setText(context()->state().nickName);
    title->setTextColor(LuvoPalette::kDarkText);
    title->setTextAlignment(Qt::AlignHCenter);
    title->setFont(systemFontOfSize(kTitleFontSize));
    addSubview(panel, title);
    auto* rightLine = new View(kRightLineFrame);
    setViewBackgroundColor(rightLine, kLine);
    addSubview(panel, rightLine);
    Button* close = headerButton(kCloseFrame, QStringLiteral("close_icon"), QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("voteCloseBtn"));
    close->addTarget(this, [this](Button*) { onCloseClicked(); });
    addSubview(panel, close);

    QWidget* container = panel;
    qreal top = kHeaderHeight;
    if (rows >= 3) {
        auto* scroll = new ScrollView(QRectF(0, kHeaderHeight, 270, 240));
        scroll->setObjectName(QStringLiteral("voteScrollView"));
        setViewBackgroundColor(scroll, Qt::white);
        scroll->setContentSize(QSizeF(270, rows * kRowHeight));
        addSubview(panel, scroll);
        container = scroll;
        top = 0;
    }
    const bool own = isBroadcasting();
    for (int i = 0; i < rows; ++i) {
        const CompetitionPlayerInfo& record = *contests_.at(i);
        VoteViewCell* row = VoteViewCell::loadFromNib();
        setViewFrame(row, QRectF(0, top + kRowHeight * i, 270, kRowHeight));
        addSubview(container, row);
        row->layoutIfNeeded();
        row->matchTitleLabel()->setText(record.matchTitle);
        row->voteDetailLabel()->setText(luvo_tools_detail::localizedFormat("%d Votes", {record.ticketCount}));
        row->rankDetailLabel()->setText(record.playTitle + luvo_tools_detail::localizedFormat("No.%d", {record.rank}));
        styleVoteButton(row->voteBtn(), own || record.restCount < 1);
        setViewTag(row, i);
        setViewTag(row->voteBtn(), i);
        setViewTag(row->matchDetailBtn(), i);
        row->voteBtn()->addTarget(this, [this](Button* sender) { onVoteClicked(sender); });
        row->matchDetailBtn()->addTarget(this, [this](Button* sender) { onDetailsClicked(sender); });
        if (i > 0) {
            auto* separator = new View(kSeparatorFrame);
            setViewBackgroundColor(separator, kLine);
            addSubview(row, separator);
        }
    }
}

void RoomVote::closePanel()
{
    if (!panel_)
        return;
    removeFromSuperview(panel_);
    panel_ = nullptr;
    contests_.clear();
}

void RoomVote::onVoteClicked(Button* sender)
{
    const int index = viewTag(sender);
    if (index < 0 || index >= contests_.size())
        return;
    const std::shared_ptr<CompetitionPlayerInfo> record = contests_.at(index);
    if (isBroadcasting() || record->restCount <= 0) {
        context()->events().vote.canvassAsked.post(record->matchTitle);
        return;
    }
    context()->showLoading(QString());
    auto param = std::make_shared<HttpRequestVoteParam>();
    const std::shared_ptr<MeInfo> me = context()->currentUser();
    param->userId = me ? me->userId : 0;
    param->playId = record->playId;
    param->playerId = context()->roomId();
    QPointer<Button> button(sender);
    LuvoRequest::send(
        this, param,
        [this, record, button](const HttpResponseVoteResult& reply) {
            context()->hideLoading();
            record->ticketCount = reply.ticketCount;
            record->restCount = reply.restCount;
            if (auto* row = button ? qobject_cast<VoteViewCell*>(button->parentWidget()) : nullptr)
                row->voteDetailLabel()->setText(luvo_tools_detail::localizedFormat("%d Votes", {record->ticketCount}));
            if (record->restCount <= 0) {
                if (button)
                    styleVoteButton(button, true);
                context()->toast(localizedString(QStringLiteral("Vote Success, La Vote")));
            } else {
                context()->toast(localizedString(QStringLiteral("Vote Success")));
            }
        },
        [this](const LuvoRequest::Failure& failure) {
            context()->hideLoading();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                context()->toast(failureText(failure.isNoReply() ? 0 : failure.tagCode));
        });
}

void RoomVote::onDetailsClicked(Button* sender)
{
    const int index = viewTag(sender);
    if (index < 0 || index >= contests_.size())
        return;
    LuvoWebEntryPoints* web = context()->screenContext().web;
    if (ViewController* details =
            web ? web->makeCompetitionDetailsViewController(contests_.at(index)->matchId) : nullptr)
        context()->push(details);
}
