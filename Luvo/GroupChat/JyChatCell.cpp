#include "Luvo/GroupChat/JyChatCell.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layer_move.h"
#include "platform/uikit/long_press_gesture.h"

#include <QMouseEvent>

namespace {

constexpr QRectF kNameFrame(50, 4, 220, 15);
constexpr qreal kNameFontSize = 12;

} // namespace

JyChatCell::JyChatCell(const QString& identifier) : TableViewCell(Style::Default, identifier)
{
    setSelectionStyle(SelectionStyle::None);
}

void JyChatCell::cellDidLoad()
{
    setViewBackgroundColor(contentView(), LuvoPalette::kScreenBackground);
    setViewBackgroundColor(this, LuvoPalette::kScreenBackground);
}

void JyChatCell::cellDidLoadAndAction(QObject* target, RecordAction action)
{
    target_ = target;
    retryAction_ = std::move(action);
    cellDidLoad();
}

void JyChatCell::cellDidLoadAndRetryActionAndPlayAction(QObject* target, RecordAction retry, RecordAction play)
{
    target_ = target;
    retryAction_ = std::move(retry);
    playAction_ = std::move(play);
    cellDidLoad();
}

void JyChatCell::willDisplay()
{
    if (const JyChatRecordPtr r = record())
        r->setOnCell(true);
}

void JyChatCell::didEndDisplay()
{
    if (const JyChatRecordPtr r = record())
        r->setOnCell(false);
}

Button* JyChatCell::makeRetryButton(const QPointF& at, QWidget* parent)
{
    auto* retry = new Button(QRectF(at, QSizeF(24, 24)), parent);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setImageForState(Image::imageNamed(QStringLiteral("ChattingRetry")));
    retry->addTarget(this, [this](Button*) { sendRetry(); });
    setViewHidden(retry, true);
    return retry;
}

ImageView* JyChatCell::makeSendingIndicator(const QPointF& at, QWidget* parent)
{
    auto* indicator = new ImageView(QRectF(at, QSizeF(20, 20)), parent);
    indicator->setObjectName(QStringLiteral("sendingIndicator"));
    indicator->setImage(Image::imageNamed(QStringLiteral("ChattingSending")));
    setViewHidden(indicator, true);
    return indicator;
}

Label* JyChatCell::makeNameLabel()
{
    auto* name = new Label(kNameFrame, contentView());
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setFont(systemFontOfSize(kNameFontSize));
    name->setTextColor(LuvoPalette::kNoteText);
    return name;
}

Button* JyChatCell::makePortrait(const QRectF& frame)
{
    portrait_ = new Button(frame, contentView());
    portrait_->setObjectName(QStringLiteral("portrait"));
    ViewLayer::of(portrait_)->setCornerRadius(3);
    ViewLayer::of(portrait_)->setMasksToBounds(true);
    portrait_->addTarget(this, [this](Button*) {
        callOptional(delegate(), [this](JyChatCellDelegate& d) { d.onChatCellPortraitTapped(portraitUserId()); });
    });
    return portrait_;
}

int JyChatCell::portraitUserId() const
{
    const JyChatRecordPtr r = record();
    return r ? r->userId() : 0;
}

void JyChatCell::sendRetry()
{
    const JyChatRecordPtr r = record();
    if (target_ && retryAction_ && r)
        retryAction_(r);
}

void JyChatCell::sendPlay()
{
    const JyChatRecordPtr r = record();
    if (target_ && playAction_ && r)
        playAction_(r);
}

JyTouchArea::JyTouchArea(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    new LongPressGestureRecognizer(this, [this] {
        if (onLongPress)
            onLongPress();
    });
}

void JyTouchArea::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void JyTouchArea::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const qint64 now = Clock::now();
    if (lastTap_ >= 0 && now - lastTap_ <= kDoubleTapMs) {
        lastTap_ = -1;
        if (onDoubleTap)
            onDoubleTap();
        return;
    }
    lastTap_ = now;
}

JyCurrentUserLook JyCurrentUserLook::read()
{
    JyCurrentUserLook look;
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    if (const std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr) {
        look.portrait = me->portrait_path_128;
        look.gender = me->gender == 1 ? 1 : 0;
        look.userId = me->userId;
    }
    return look;
}

ImagePtr defaultIconOf(const std::vector<ImagePtr>& icons, int gender)
{
    return gender >= 0 && gender < int(icons.size()) ? icons[gender] : nullptr;
}

namespace {

void slideOnce(QPointer<QWidget> indicator, QPointF from)
{
    LayerMove::move(indicator, from, from - QPointF(10, 0), 1000, [indicator, from](bool finished) {
        if (finished && indicator && !indicator->isHidden())
            slideOnce(indicator, from);
    });
}

} // namespace

void startSendingSlide(QWidget* indicator, const QRectF& start)
{
    LayerMove::removeAllMoves(indicator);
    setViewFrame(indicator, start);
    setViewHidden(indicator, false);
    slideOnce(indicator, start.topLeft());
}

void stopSendingSlide(QWidget* indicator)
{
    LayerMove::removeAllMoves(indicator);
    setViewHidden(indicator, true);
}

ImagePtr chatBubble(const QString& name)
{
    const ImagePtr image = Image::imageNamed(name);
    return image ? image->stretchableImageWithLeftCapWidthTopCapHeight(15, 25) : nullptr;
}
