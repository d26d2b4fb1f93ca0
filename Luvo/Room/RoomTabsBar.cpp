#include "Luvo/Room/RoomTabsBar.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LianMai/RoomLianMai.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomFeature/RoomState.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kArrowFrame(0, 34, 40, 2);
constexpr QRectF kBadgeFrame(50, 2, 20, 14);
constexpr qreal kBadgeFontSize = 10;
const QColor kBadgeBackground(240, 60, 60);

constexpr qint64 kSlideMs = 250;
// The feature-box tab's marks, at the title's top right.
const QRectF kDotMarkFrame(58, 5, 7.5, 8.5);
const QRectF kNewTagFrame(50, 2, 26, 12);

} // namespace

RoomTabsBar::RoomTabsBar(RoomTabsBarPort& room, QWidget* parent, const QRectF& frame) : room_(room)
{
    auto* tabs = new View(frame);
    tabs->setObjectName(QStringLiteral("roomTabs"));
    setViewBackgroundColor(tabs, Qt::white);
    addSubview(parent, tabs);
    bar_ = tabs;
    const qreal height = frame.height();
    const auto tab = [&](const char* name, int index, const char* title) {
        auto* button = new Button(QRectF(index * 80, 0, 80, height), tabs);
        button->setObjectName(QLatin1String(name));
        button->setTitleForState(localizedString(title));
        button->setTitleColorForState(LuvoPalette::kPanelText);
        button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
        button->setTitleColorForState(LuvoPalette::kAccent, ControlStateHighlighted);
        return button;
    };
    LuvoBaseViewController* owner = &room_.screen();
    publicChatBtn_ = tab("publicChatBtn", 0, "公聊");
    publicChatBtn_->setSelected(true);
    publicChatBtn_->addTarget(owner, [this](Button*) { openPublicChat(); });
    privateChatBtn_ = tab("privateChatBtn", 1, "私聊");
    privateChatBtn_->addTarget(owner, [this](Button*) { openPrivateChat(); });
    audienceBtn_ = tab("audienceBtn", 2, "观众");
    magicBoxButton_ = tab("magicBoxButton", 3, "更多");
    audienceBtn_->addTarget(owner, [this](Button*) { onAudienceBtnClicked(); });
    magicBoxButton_->addTarget(owner, [this](Button*) { onMagicBoxBtnClicked(); });
    // The feature-box tab's marks: a dot that blinks while something waits in the box unseen, and
    // the "new" mark while an entry of the box is new.
    auto* dot = new ImageView(kDotMarkFrame, magicBoxButton_);
    dot->setObjectName(QStringLiteral("imgDotMark"));
    QImage clear(2, 2, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    dot->setAnimationImages({Image::imageNamed(QStringLiteral("news1_bg.png")), Image::create(clear)});
    dot->setAnimationDuration(1000);
    setViewHidden(dot, true);
    imgDotMark_ = dot;
    auto* newTag = new ImageView(kNewTagFrame, magicBoxButton_);
    newTag->setObjectName(QStringLiteral("imgNewTag"));
    newTag->setImage(Image::imageNamed(QStringLiteral("new_tag.png")));
    setViewHidden(newTag, true);
    imgNewTag_ = newTag;
}

bool RoomTabsBar::isChatSelected() const
{
    return (publicChatBtn_ && publicChatBtn_->isSelected()) || (privateChatBtn_ && privateChatBtn_->isSelected());
}

bool RoomTabsBar::isFeatureBoxSelected() const
{
    return magicBoxButton_ && magicBoxButton_->isSelected();
}

// --- The marker and the choice ----------------------------------------------------------------------

void RoomTabsBar::buildMarker()
{
    auto* arrow = new View(kArrowFrame, bar_);
    arrow->setObjectName(QStringLiteral("publicChatBtnArrow"));
    setViewBackgroundColor(arrow, LuvoPalette::kAccent);
    publicChatBtnArrow_ = arrow;
    moveTabMarker(publicChatBtn_);
}

qreal RoomTabsBar::markerCentreX(Button* button)
{
    const QRectF frame = viewFrame(button);
    const qreal inset = button->contentEdgeInsets().left;
    return frame.center().x() + (inset != 0 ? inset / 2 : 0);
}

void RoomTabsBar::moveTabMarker(Button* button)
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

void RoomTabsBar::setSelectedTab(Button* tab)
{
    for (Button* button :
         {publicChatBtn_.data(), privateChatBtn_.data(), audienceBtn_.data(), magicBoxButton_.data()}) {
        if (button)
            button->setSelected(button == tab);
    }
}

void RoomTabsBar::selectTab(Button* tab)
{
    setSelectedTab(tab);
    moveTabMarker(tab);
}

void RoomTabsBar::tabChanged(Button* tab)
{
    RoomBottomBar* bottomBar = room_.bottomBar();
    Button* privateToggle = bottomBar ? bottomBar->privateBtn() : nullptr;
    if (!privateToggle)
        return; // the controls are not built yet
    // The public and private tabs: the chat field comes back.
    if (tab == publicChatBtn_)
        privateToggle->setSelected(false);
    else if (tab == privateChatBtn_ && room_.roomState().selMsgToIndex > 0)
        privateToggle->setSelected(true);
    moveTabMarker(tab);
    updatePrivateBadge();
    bottomBar->showHideBottomPanel(true);
    bottomBar->hidePopupViews();
}

// --- The chat tabs ----------------------------------------------------------------------------------------

void RoomTabsBar::openPublicChat()
{
    if (RoomAudience* audience = room_.audience())
        audience->clearAudienceTableView();
    room_.chat()->setPrivateChatShowing(false);
    setViewHidden(room_.audienceView(), true);
    setViewHidden(room_.featureBoxView(), true);
    setSelectedTab(publicChatBtn_);
    tabChanged(publicChatBtn_);
}

void RoomTabsBar::openPrivateChat()
{
    if (RoomAudience* audience = room_.audience())
        audience->clearAudienceTableView();
    setViewHidden(room_.audienceView(), true);
    setViewHidden(room_.featureBoxView(), true);
    room_.chat()->setPrivateChatShowing(true);
    setSelectedTab(privateChatBtn_);
    tabChanged(privateChatBtn_);
}

// --- The audience and feature-box tabs ------------------------------------------------------------------

void RoomTabsBar::onAudienceBtnClicked()
{
    if (audienceBtn_->isSelected())
        return;
    selectTab(audienceBtn_);
    RoomChatPages* chat = room_.chat();
    chat->setPrivateChatShowing(false);
    setViewHidden(chat->publicView(), true);
    setViewHidden(chat->privateView(), true);
    setViewHidden(room_.audienceView(), false);
    setViewHidden(room_.featureBoxView(), true);
    room_.bottomBar()->hidePopupViews();
    room_.bottomBar()->showHideBottomPanel(false);
    room_.audience()->open();
}

void RoomTabsBar::onMagicBoxBtnClicked()
{
    RoomLianMai* lianMai = room_.lianMai();
    if (magicBoxButton_->isSelected() && !(lianMai && lianMai->isLianMaiRequest()))
        return;
    setFeatureBoxDot(false);
    setViewHidden(imgNewTag_, true);
    if (room_.audience())
        room_.audience()->clearAudienceTableView();
    selectTab(magicBoxButton_);
    RoomChatPages* chat = room_.chat();
    chat->setPrivateChatShowing(false);
    setViewHidden(chat->publicView(), true);
    setViewHidden(chat->privateView(), true);
    setViewHidden(room_.audienceView(), true);
    setViewHidden(room_.featureBoxView(), false);
    // In the queue mode the list under the box is asked for afresh each time the box opens.
    if (lianMai)
        lianMai->featureBoxOpened();
    room_.bottomBar()->hidePopupViews();
    room_.bottomBar()->showHideBottomPanel(false);
}

// --- Marks and badge ------------------------------------------------------------------------------------

void RoomTabsBar::setFeatureBoxDot(bool blinking)
{
    if (!imgDotMark_)
        return;
    setViewHidden(imgDotMark_, !blinking);
    if (blinking)
        imgDotMark_->startAnimating();
    else
        imgDotMark_->stopAnimating();
}

void RoomTabsBar::showNewTag()
{
    if (imgNewTag_)
        setViewHidden(imgNewTag_, false);
}

void RoomTabsBar::updatePrivateBadge()
{
    if (!privateChatBtn_)
        return;
    if (!privateBadge_) {
        auto* badge = new Label(kBadgeFrame, privateChatBtn_);
        badge->setObjectName(QStringLiteral("privateBadge"));
        badge->setTextColor(Qt::white);
        badge->setTextAlignment(Qt::AlignCenter);
        badge->setFont(systemFontOfSize(kBadgeFontSize));
        setViewBackgroundColor(badge, kBadgeBackground);
        ViewLayer::of(badge)->setCornerRadius(7);
        privateBadge_ = badge;
    }
    const int unread = room_.chat()->newPrivateMsgCount();
    privateBadge_->setText(QString::number(unread));
    setViewHidden(privateBadge_, unread == 0);
}

// --- HD mode ---------------------------------------------------------------------------------------------

qreal RoomTabsBar::useHDMode(qreal height)
{
    // Three tabs in one row: public chat, audience, feature box; no private chat.
    QRectF bar = viewFrame(bar_);
    const qreal grow = bar.height() - height;
    bar.setHeight(height);
    setViewFrame(bar_, bar);
    const auto place = [height](Button* tab, qreal left, qreal right) {
        if (tab)
            setViewFrame(tab, QRectF(left, 0, right - left, height));
    };
    place(publicChatBtn_, 0, 106);
    place(audienceBtn_, 106, 214);
    place(magicBoxButton_, 214, 320);
    if (magicBoxButton_)
        magicBoxButton_->setContentEdgeInsets({});
    for (QWidget* mark : {static_cast<QWidget*>(imgDotMark_.data()), static_cast<QWidget*>(imgNewTag_.data())}) {
        if (mark)
            setViewFrame(mark, viewFrame(mark).translated(-8, 0));
    }
    if (publicChatBtn_) {
        const QString chat = localizedString(QStringLiteral("Chat"));
        for (int state : {int(ControlStateNormal), int(ControlStateHighlighted), int(ControlStateSelected)})
            publicChatBtn_->setTitleForState(chat, state);
    }
    if (privateChatBtn_)
        setViewHidden(privateChatBtn_, true);
    if (publicChatBtnArrow_) {
        QRectF arrow = viewFrame(publicChatBtnArrow_);
        arrow.moveBottom(height);
        setViewFrame(publicChatBtnArrow_, arrow);
        if (publicChatBtn_ && publicChatBtn_->isSelected()) {
            arrow.moveCenter(QPointF(markerCentreX(publicChatBtn_), arrow.center().y()));
            setViewFrame(publicChatBtnArrow_, arrow);
        }
    }
    return grow;
}
