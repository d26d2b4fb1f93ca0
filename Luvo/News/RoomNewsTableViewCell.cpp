/*
 * Draws a news item into a table row and keeps its send mark in step with the post's state. The
 * views are built once in the constructor; a reused row is refilled through setHost and
 * updateWithObject. The latter sizes the post area, fills or creates the post view and ends in
 * updateSendState, which places the marks from the frames just set and so has to come last. A tap
 * on the failure mark leads through a notice to clickedConfirmButton, which sends the item again.
 */
#include "Luvo/News/RoomNewsTableViewCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/News/RoomNewsObject.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kHeadButtounFrame(10, 6, 34, 34);
constexpr QRectF kContentFrame(0, 0, 280, 60);
constexpr QRectF kIconFrame(20, 21, 21, 18);
constexpr QRectF kLabelFrame(50, 20, 100, 20);
constexpr qreal kLabelFontSize = 15;

} // namespace

RoomNewsTableViewCell::RoomNewsTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(Style::Default, reuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    setViewBackgroundColor(this, Qt::transparent);
    View* content = contentView();
    headButtoun_ = new Button(kHeadButtounFrame, content);
    headButtoun_->setObjectName(QStringLiteral("headButtoun"));
    ViewLayer::of(headButtoun_)->setCornerRadius(2);
    ViewLayer::of(headButtoun_)->setMasksToBounds(true);
    headButtoun_->addTarget(this, [this](Button*) { onHeadIconBtnClicked(); });
    contentView_ = new View(QRectF(), content);
    contentView_->setObjectName(QStringLiteral("newsContentView"));
    sendImageView_ = new ImageView(Image::imageNamed(QStringLiteral("fangjian-icon2")), content);
    sendImageView_->setObjectName(QStringLiteral("sendImageView"));
    setViewHidden(sendImageView_, true);
    errorButton_ = new Button(QRectF(), content);
    errorButton_->setObjectName(QStringLiteral("errorButton"));
    errorButton_->setImageForState(Image::imageNamed(QStringLiteral("fangjian-icon1")));
    // In the 34 by 34 button these insets leave 34 - 13 = 21 by 34 - 16 = 18 points, the size the
    // sending arrow has, so both marks stand at the same place beside the post.
    errorButton_->setImageEdgeInsets(EdgeInsets{8, 0, 8, 13});
    errorButton_->addTarget(this, [this](Button*) { onErrorBtnClicked(); });
    setViewHidden(errorButton_, true);
}

void RoomNewsTableViewCell::setHost(int userId, const QString& headIconUrl, int gender)
{
    hostUserId_ = userId;
    setViewTag(headButtoun_, userId);
    WebImage::setImageWithURL(headButtoun_, headIconUrl,
                              Image::imageNamed(gender == 1 ? QStringLiteral("man") : QStringLiteral("wommen")));
}

void RoomNewsTableViewCell::updateWithObject(const std::shared_ptr<RoomNewsObject>& item, LuvoNewsPostActions* actions)
{
    obj_ = item;
    actions_ = actions;
    if (!item)
        return;
    const QSizeF size = item->getContentSize();
    setViewFrame(contentView_, QRectF(viewFrame(headButtoun_).right() + 10, 5, size.width(), size.height()));
    // A reused row already holds a post view, which is refilled instead of stacking a second one
    // on it. Only the first subview is looked at, so nothing else may be added to this container
    // before it.
    const QList<QWidget*> held = subviews(contentView_);
    if (auto* news = held.isEmpty() ? nullptr : qobject_cast<LuvoNewsView*>(held.first())) {
        item->updateContentView(news);
        news->setActions(actions);
    } else if (LuvoNewsView* news = item->getContentView()) {
        news->setActions(actions);
        addSubview(contentView_, news);
    }
    updateSendState();
}

void RoomNewsTableViewCell::updateSendState()
{
    // The publish prompt has no post record to ask, so it counts as state 0 and both marks stay
    // hidden.
    const int state = obj_ && !obj_->isPublishObject() ? obj_->getState() : 0;
    const QRectF content = viewFrame(contentView_);
    const QRectF head = viewFrame(headButtoun_);
    setViewHidden(sendImageView_, state != 1);
    setViewHidden(errorButton_, state != 2);
    if (state == 1) {
        setViewFrame(sendImageView_, QRectF(content.right() + 10, head.top() + 8, 21, 18));
        moveSendMark();
    } else if (state == 2) {
        setViewFrame(errorButton_, QRectF(content.right() + 10, head.top(), 34, 34));
    }
}

// The arrow slides 10 points to the right over a second, again and again while the post is sent.
void RoomNewsTableViewCell::moveSendMark()
{
    // One chain of slides at a time: a reload during a slide calls this again, and a second chain
    // would fight over the same frame.
    if (moving_)
        return;
    moving_ = true;
    // For a post 220 wide the avatar ends at 44, the post runs from 54 to 274, and the arrow
    // slides from 284 to 294.
    const QRectF start(viewFrame(contentView_).right() + 10, viewFrame(headButtoun_).top() + 8, 21, 18);
    setViewFrame(sendImageView_, start);
    QPointer<RoomNewsTableViewCell> self(this);
    ViewAnimation::animateWithDuration(
        1000, [this, start] { setViewFrame(sendImageView_, start.translated(10, 0)); },
        [self](bool) {
            // The row can be destroyed while the slide runs, so the completion holds it weakly.
            if (!self)
                return;
            self->moving_ = false;
            // The item is read afresh because the row may show another one by now. A hidden row
            // ends the chain here, and the next updateSendState in state 1 starts it again.
            if (self->obj_ && self->obj_->getState() == 1 && self->isVisible())
                self->moveSendMark();
        });
}

void RoomNewsTableViewCell::onHeadIconBtnClicked()
{
    if (actions_)
        actions_->openNameCard(hostUserId_);
}

void RoomNewsTableViewCell::onErrorBtnClicked()
{
    if (!obj_ || obj_->getState() != 2)
        return;
    auto* content = new View(kContentFrame);
    auto* icon = new ImageView(kIconFrame, content);
    icon->setImage(Image::imageNamed(QStringLiteral("fangjian-icon4")));
    auto* label = new Label(kLabelFrame, content);
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextColor(LuvoPalette::kCaptionText);
    label->setText(localizedString(QStringLiteral("Failed to send")));
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("resendNoticeView"));
    noticeView_->setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        window(), QString(), content, localizedString(QStringLiteral("Cancel")),
        localizedString(QStringLiteral("Chongfa")), 0, this);
    noticeView_->showNoticeView();
}

void RoomNewsTableViewCell::clickedCancelButton()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
}

void RoomNewsTableViewCell::clickedConfirmButton()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    // The state is asked again, as it may have changed while the notice was open, and upload()
    // expects a failed item here.
    if (obj_ && obj_->getState() == 2)
        obj_->upload();
}
