// The HD viewer's views on the landscape screen: the video with the gift stage and the comment
// container over it, the navigation bar (back, host name, audience count, video-type button with its
// drop-down, carrier button, follow and notice toggles), the bottom bar (compose, comments switch,
// gift button) and the first-use guide. Pictures the package lacks are drawn in code.
#include "Luvo/HDRoom/HDVideoViewController.h"

#include "Luvo/Room/VideoChatViewController.h"

#include "platform/media/video_view.h"
#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/swipe_gesture.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal kBarHeight = 44;
constexpr qreal kDownRowHeight = 48;
constexpr int kDownRows = 3;
constexpr qreal kDownWidth = 110;
const QColor kBarColor(0, 0, 0, 150);
const QColor kNumberGrey(218, 218, 218);

// One row of the video-type drop-down.
class DownTableViewCell : public TableViewCell {
public:
    static inline const QString kIdentifier = QStringLiteral("DownTableViewCell");

    DownTableViewCell() : TableViewCell(Style::Default, kIdentifier)
    {
        setSelectionStyle(SelectionStyle::None);
        setViewBackgroundColor(this, Qt::transparent);
        setViewBackgroundColor(contentView(), QColor(40, 40, 40, 230));
        textLabel()->setTextColor(Qt::white);
        textLabel()->setFont(systemFontOfSize(14));
        textLabel()->setTextAlignment(Qt::AlignCenter);
    }
    int index = 0;
};

Button* makeButton(const char* name, const QRectF& frame, const QString& title, QWidget* parent)
{
    auto* button = new Button(frame, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setTitleForState(title);
    button->setTitleColorForState(Qt::white);
    button->setTitleFont(systemFontOfSize(14));
    return button;
}

// A picture of the guide: a dark card with the text and an arrow pointing where to look.
QWidget* makeGuideCard(const QString& text, const QRectF& frame, QWidget* parent, const char* name)
{
    auto* card = new View(frame, parent);
    card->setObjectName(QString::fromLatin1(name));
    setViewBackgroundColor(card, QColor(0, 0, 0, 170));
    auto* label = new Label(QRectF(20, 0, frame.width() - 40, frame.height()), card);
    label->setText(text);
    label->setTextColor(Qt::white);
    label->setFont(boldSystemFontOfSize(18));
    label->setNumberOfLines(0);
    label->setTextAlignment(Qt::AlignCenter);
    return card;
}

// The audience icon of the navigation bar: a small figure in grey.
ImagePtr peopleIcon()
{
    if (ImagePtr named = Image::imageNamed(QStringLiteral("room_Navigation-Bar_people_icon")))
        return named;
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(kNumberGrey);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(7, 1, 10, 10));
    painter.drawRoundedRect(QRectF(3, 13, 18, 10), 5, 5);
    painter.end();
    return Image::create(image, 2);
}

} // namespace

void HDVideoViewController::buildViews()
{
    QWidget* root = view();
    const QRectF screen = getNormalScreen();

    videoView_ = new VideoView(root);
    videoView_->setObjectName(QStringLiteral("hdVideoView"));
    setViewFrame(videoView_, screen);
    setUserInteractionEnabled(videoView_, false);
    stageView_ = new View(screen, root);
    stageView_->setObjectName(QStringLiteral("hdStageView"));
    setUserInteractionEnabled(stageView_, false);
    subtitleView_ = new View(screen, root);
    subtitleView_->setObjectName(QStringLiteral("subtitleView"));
    setUserInteractionEnabled(subtitleView_, false);

    buildBottomBar(root);
    buildNavBar(root);
    buildGuide(root);
    buildSubtitleViews();

    // The bottom bar starts where the navigation bar's state puts it.
    const qreal barY = bShowNavBar_ ? screen.height() - kBarHeight : screen.height();
    setViewFrame(bottomBar_, QRectF(0, barY, screen.width(), kBarHeight));
    setViewHidden(btnMask_, true);
    if (guideView_) {
        // While the guide shows, the mask over it takes the taps that advance it.
        bringSubviewToFront(root, guideView_);
        setViewHidden(btnMask_, false);
        bringSubviewToFront(root, btnMask_);
        bringSubviewToFront(root, composeBar_);
        setViewHidden(guideView_, true);
    }

    // A tap anywhere the controls leave free reaches the root view; swipes are watched on it too.
    root->installEventFilter(this);
    new SwipeGestureRecognizer(
        root, SwipeGestureRecognizer::Right | SwipeGestureRecognizer::Left | SwipeGestureRecognizer::Down,
        [this](SwipeGestureRecognizer* swipe) {
            switch (swipe->direction()) {
            case SwipeGestureRecognizer::Left: handleLeftSwipGesture(); break;
            case SwipeGestureRecognizer::Right: handleRightSwipGesture(); break;
            case SwipeGestureRecognizer::Down: handleDownSwipGesture(); break;
            default: break;
            }
        });
}

void HDVideoViewController::buildBottomBar(QWidget* root)
{
    const QRectF screen = getNormalScreen();
    bottomBar_ = new View(QRectF(0, screen.height() - kBarHeight, screen.width(), kBarHeight), root);
    bottomBar_->setObjectName(QStringLiteral("bottomBar"));
    setViewBackgroundColor(bottomBar_, kBarColor);
    btnGift_ = makeButton("giftButton", QRectF(screen.width() - 68, 0, 55, kBarHeight),
                          localizedString(QStringLiteral("gift")), bottomBar_);
    btnGift_->setTitleColorForState(QColor(248, 136, 23));
    btnGift_->addTarget(this, [this](Button*) { onBtnGiftSend(); });
}

void HDVideoViewController::buildNavBar(QWidget* root)
{
    const QRectF screen = getNormalScreen();
    navBarView_ = new View(QRectF(0, 0, screen.width(), kBarHeight), root);
    navBarView_->setObjectName(QStringLiteral("hdNavBar"));
    setViewBackgroundColor(navBarView_, kBarColor);

    backButton_ = makeButton("hdBackButton", QRectF(0, 0, 44, kBarHeight), QStringLiteral("‹"), navBarView_);
    backButton_->setTitleFont(boldSystemFontOfSize(28));
    backButton_->addTarget(this, [this](Button* sender) { onBackButtonTaped(sender); });

    roomNameLabel_ = new Label(QRectF(50, 11, 200, 22), navBarView_);
    roomNameLabel_->setObjectName(QStringLiteral("roomNameLabel"));
    roomNameLabel_->setTextColor(Qt::white);
    roomNameLabel_->setFont(systemFontOfSize(18));
    peopleImageView_ = new ImageView(QRectF(0, 0, 12, 12), navBarView_);
    peopleImageView_->setObjectName(QStringLiteral("peopleImageView"));
    peopleImageView_->setImage(peopleIcon());
    setViewHidden(peopleImageView_, true);
    roomNumLabel_ = new Label(QRectF(0, 0, 80, 22), navBarView_);
    roomNumLabel_->setObjectName(QStringLiteral("roomNumLabel"));
    roomNumLabel_->setTextColor(kNumberGrey);
    roomNumLabel_->setFont(systemFontOfSize(14));
    setViewHidden(roomNumLabel_, true);

    const qreal videoX = screen.width() - 250;
    videoButton_ = makeButton("hdVideoButton", QRectF(videoX, 7, kDownWidth, 30),
                              localizedString(QStringLiteral("HD Video mode")), navBarView_);
    ViewLayer::of(videoButton_)->setBorderWidth(1);
    ViewLayer::of(videoButton_)->setBorderColor(Qt::white);
    ViewLayer::of(videoButton_)->setCornerRadius(3);
    videoButton_->addTarget(this, [this](Button*) { onVideoBtnClicked(); });
    downImageView_ = new ImageView(QRectF(kDownWidth - 18, 11, 10, 8), videoButton_);
    downImageView_->setObjectName(QStringLiteral("hdDownImageView"));
    downImageView_->setImage(Image::imageNamed(QStringLiteral("room_Navigation-Bar_hd_arrow-down_icon")));
    setUserInteractionEnabled(downImageView_, false);

    unicomBtn_ = makeButton("hdUnicomBtn", QRectF(screen.width() - 135, 7, 30, 30), QStringLiteral("U"), navBarView_);
    unicomBtn_->addTarget(this, [this](Button*) { onUnicomBtnClicked(); });
    setViewHidden(unicomBtn_, true);
    toggleFollow_ = makeButton("followToggle", QRectF(screen.width() - 100, 7, 44, 30),
                               localizedString(QStringLiteral("关注")), navBarView_);
    toggleFollow_->addTarget(this, [this](Button*) { onToggleFollow(); });
    toggleSubscribe_ = makeButton("subscribeToggle", QRectF(screen.width() - 62, 7, 60, 30),
                                  localizedString(QStringLiteral("开播通知")), navBarView_);
    toggleSubscribe_->addTarget(this, [this](Button*) { onToggleSubscribe(); });
    setFollowed(false);
    setSubscribed(false);
    roomState().watch(this, RoomState::Area::Follow, [this] { showFollowState(); });
    roomState().watch(this, RoomState::Area::Subscription, [this] { showSubscriptionState(); });

    // The drop-down hangs below the video-type button; its table slides down inside it.
    downView_ = new View(QRectF(videoX, kBarHeight, kDownWidth, kDownRowHeight * kDownRows), root);
    downView_->setObjectName(QStringLiteral("hdDownView"));
    ViewLayer::of(downView_)->setMasksToBounds(true);
    downTableView_ = new TableView(QRectF(0, -kDownRowHeight * kDownRows, kDownWidth, kDownRowHeight * kDownRows));
    downTableView_->setObjectName(QStringLiteral("hdDownTableView"));
    downTableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    downTableView_->setScrollEnabled(false);
    downTableView_->setDataSource(this);
    downTableView_->setDelegate(this);
    addSubview(downView_, downTableView_);
    downTableView_->reloadData();
    setViewHidden(downTableView_, true);
    setViewHidden(downView_, true);
}

void HDVideoViewController::buildGuide(QWidget* root)
{
    const QRectF screen = getNormalScreen();
    guideView_ = new View(screen, root);
    guideView_->setObjectName(QStringLiteral("hdGuideView"));
    modeGuideImageView_ = makeGuideCard(QStringLiteral("点右上角的“高清”\n可换回普通模式或音频模式"), screen,
                                        guideView_, "modeGuideImageView");
    swipeGuideImageView_ = makeGuideCard(QStringLiteral("← 左滑打开礼物面板\n右滑快捷送礼 →\n↓ 下滑发送弹幕"), screen,
                                         guideView_, "swipeGuideImageView");
    setViewHidden(swipeGuideImageView_, true);
}

// --- Navigation bar text ----------------------------------------------------------------------------

void HDVideoViewController::upDateNavbarViewWithNickNameAndRoomAudienceCount(const QString& nickName, int count)
{
    if (!roomNameLabel_)
        return;
    roomNameLabel_->setText(nickName);
    const qreal w = textWidth(nickName, systemFontOfSize(18));
    const QRectF label = viewFrame(roomNameLabel_);
    setViewFrame(roomNameLabel_, QRectF(label.x(), label.y(), std::ceil(w), label.height()));
    if (count == 0) {
        setViewHidden(peopleImageView_, true);
        setViewHidden(roomNumLabel_, true);
        return;
    }
    const qreal right = std::floor(label.x() + w);
    setViewFrame(peopleImageView_, QRectF(right + 17, label.y() + 5, 12, 12));
    setViewHidden(peopleImageView_, false);
    setViewFrame(roomNumLabel_, QRectF(right + 32, label.y() + 1, 80, 22));
    roomNumLabel_->setText(QString::number(count));
    setViewHidden(roomNumLabel_, false);
}

// --- Video-type drop-down ---------------------------------------------------------------------------

int HDVideoViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return kDownRows;
}

qreal HDVideoViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kDownRowHeight;
}

TableViewCell* HDVideoViewController::tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    static const char* const titles[kDownRows] = {textKey("HD Video mode"), textKey("Normal Video mode"),
                                                  textKey("Audio mode")};
    auto* cell =
        static_cast<DownTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(DownTableViewCell::kIdentifier));
    if (!cell)
        cell = new DownTableViewCell;
    const int row = std::clamp(indexPath.row, 0, kDownRows - 1);
    cell->index = row + 1;
    cell->setObjectName(QStringLiteral("hdVideoTypeRow%1").arg(row));
    cell->textLabel()->setText(localizedString(QString::fromLatin1(titles[row])));
    return cell;
}

void HDVideoViewController::tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    if (indexPath.row == 0) {
        showHideNavbar(); // already HD: only the bars go
        return;
    }
    endHDMode(indexPath.row);
}
