// The HD viewer's views on the landscape screen: the video with the gift stage and the comment
// container over it, the navigation bar (HDNavBar), the bottom bar (compose, comments switch, gift
// button) and the first-use guide.
#include "Luvo/HDRoom/HDVideoViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "platform/media/video_view.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/swipe_gesture.h"

namespace {

constexpr qreal kLabelFontSize = 18;

constexpr qreal kBarHeight = 44;

// A picture of the guide: a dark card with the text and an arrow pointing where to look.
QWidget* makeGuideCard(const QString& text, const QRectF& frame, QWidget* parent, const char* name)
{
    auto* card = new View(frame, parent);
    card->setObjectName(QString::fromLatin1(name));
    setViewBackgroundColor(card, LuvoPalette::kBubbleShade);
    auto* label = new Label(QRectF(20, 0, frame.width() - 40, frame.height()), card);
    label->setText(text);
    label->setTextColor(Qt::white);
    label->setFont(boldSystemFontOfSize(kLabelFontSize));
    label->setNumberOfLines(0);
    label->setTextAlignment(Qt::AlignCenter);
    return card;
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
    navBar_ = new HDNavBar(*this, root);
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
    setViewBackgroundColor(bottomBar_, LuvoPalette::kBarShade);
    btnGift_ = HDNavBar::makeButton("giftButton", QRectF(screen.width() - 68, 0, 55, kBarHeight),
                                    localizedString(QStringLiteral("gift")), bottomBar_);
    btnGift_->setTitleColorForState(LuvoPalette::kPrice);
    btnGift_->addTarget(this, [this](Button*) { onBtnGiftSend(); });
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
