/*
 * Offers three different indicators, one for each constructor: a HUD with a turning ring, a
 * full-size container with a frame animation, and a voice recording box with an icon and two lines
 * of text. The members a constructor sets decide what the other methods do. show and setText act
 * on the HUD alone, updateTitleTextAndDetailsText on the recording box alone, and hide on
 * whichever one is there.
 */
#include "Luvo/Common/LoadingView.h"

#include "platform/notification_center.h"
#include "platform/notification_names.h"

#include <cmath>

namespace {

constexpr qreal kLabelFontSize = 11;
constexpr QRectF kRingFrame(0, 0, 24, 24);
constexpr QRectF kIconFrame(34, 20, 60, 60);

constexpr char kSpinKey[] = "rotationAnimation";
constexpr qint64 kSpinTurnMs = 700;
constexpr qint64 kFramesCycleMs = 2000;
constexpr qint64 kLoadingIconTurnMs = 500;
constexpr qint64 kInputtingCycleMs = 3000;
constexpr qreal kRecordingBoxWidth = 128;
constexpr qreal kRecordingBoxHeight = 130;
constexpr qreal kLabelTop = 90;
constexpr qreal kLabelHeight = 15;

// Both ends are included: 1 to 16 gives sixteen images, with the number put in place of %1.
std::vector<ImagePtr> frames(const QString& pattern, int first, int last)
{
    std::vector<ImagePtr> images;
    for (int i = first; i <= last; ++i)
        images.push_back(Image::imageNamed(pattern.arg(i)));
    return images;
}

Label* recordingLabel()
{
    auto* label = new Label;
    label->setTextColor(Qt::white);
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

LoadingView::LoadingView(QWidget* parent, const QString& text)
{
    auto* hud = new ProgressHUD(parent);
    hud->setLabelText(text);
    hud->setRemoveFromSuperViewOnHide(true);
    auto* ring = new ImageView(kRingFrame);
    ring->setImage(Image::imageNamed(QStringLiteral("loading_circle")));
    hud->setCustomView(ring);
    hud->setMode(ProgressHUD::ModeCustomView);
    hud->setLayoutMode(ProgressHUD::LayoutHorizontal);
    // Must be set before addSpin, which uses it without a check.
    wimageView_ = ring;
    addSpin();
    addSubview(parent, hud);
    // The HUD is already in its parent but stays out of sight until show is called.
    setViewHidden(hud, true);
    hud_ = hud;
    // The tab controller posts this on every tab change too; the ring starts over.
    NotificationCenter::defaultCenter().addObserver(this, kApplicationBecomeActive, [this](const Notification&) {
        // The ring may be gone while this object still lives. The old turn is removed under its
        // key before a new one is added.
        if (wimageView_) {
            wimageView_->removeAnimationForKey(kSpinKey);
            addSpin();
        }
    });
}

LoadingView::LoadingView(QWidget* parent)
{
    auto* container = new View(viewBounds(parent));
    addSubview(parent, container);
    auto* image = new ImageView;
    image->setAnimationImages(frames(QStringLiteral("loading_%1"), 1, 16));
    image->setAnimationDuration(kFramesCycleMs);
    image->setAnimationRepeatCount(0);
    const QRectF app = Screen::applicationFrame();
    // Centres a 60 by 60 image across the width and in the height less 44: an area of 320 by 460
    // gives x 130 and y 208 - 30 = 178.
    setViewFrame(image, {app.width() / 2 - 30, (app.height() - 44) / 2 - 30, 60, 60});
    addSubview(container, image);
    // Runs from construction on; show has no effect on this kind, as it has no HUD.
    image->startAnimating();
    animationView_ = container;
}

LoadingView::LoadingView(QWidget* parent, const QString& title, const QString& details, int status)
{
    auto* container = new View(viewBounds(parent));
    setClipsToBounds(container, true);
    addSubview(parent, container);
    const qreal parentHeight = viewBounds(parent).height();
    // Centred in height only: a parent 480 high gives y 175. The fixed left edge of 96 centres the
    // box of 128 on a width of 320.
    auto* background = new ImageView(
        QRectF(96, std::round((parentHeight - kRecordingBoxHeight) / 2), kRecordingBoxWidth, kRecordingBoxHeight));
    background->setImage(Image::imageNamed(QStringLiteral("voice_icon_bg")));
    addSubview(container, background);

    auto* icon = new ImageView(kIconFrame);
    // Any other status leaves the icon without an image, while the box and its texts still appear.
    if (status == kRecordingLoading) {
        icon->setImage(Image::imageNamed(QStringLiteral("voice_icon_loading")));
        icon->addRotationAnimation(kSpinKey, 2 * M_PI, kLoadingIconTurnMs);
    } else if (status == kRecordingInputting) {
        icon->setAnimationImages(frames(QStringLiteral("voice_icon_inputting_%1"), 0, 7));
        icon->setAnimationDuration(kInputtingCycleMs);
        icon->setAnimationRepeatCount(0);
        icon->startAnimating();
    } else if (status == kRecordingTryAgain) {
        icon->setImage(Image::imageNamed(QStringLiteral("voice_icon_tryAgain")));
    }
    addSubview(background, icon);

    // Gives 20 + 60 + 10 = 90, the same as kLabelTop, which later updates use. A change to the
    // icon's frame has to be matched there, or the texts jump away from this place.
    const qreal top = std::trunc(viewFrame(icon).bottom()) + 10;
    auto* titleLabel = recordingLabel();
    setViewFrame(titleLabel, {0, top, kRecordingBoxWidth, kLabelHeight});
    auto* detailsLabel = recordingLabel();
    setViewFrame(detailsLabel, {0, top + kLabelHeight, kRecordingBoxWidth, kLabelHeight});
    addSubview(background, titleLabel);
    addSubview(background, detailsLabel);
    animationView_ = container;
    titleLabel_ = titleLabel;
    detailsLabel_ = detailsLabel;
    // Comes after the label members are set, since it returns at once without them.
    updateTitleTextAndDetailsText(title, details);
}

LoadingView::~LoadingView()
{
    if (wimageView_)
        wimageView_->removeAnimationForKey(kSpinKey);
    // The handler captures this object, so it must not stay registered after the object is gone.
    NotificationCenter::defaultCenter().removeObserver(this, kApplicationBecomeActive);
}

void LoadingView::addSpin()
{
    // One counter-clockwise turn every 0.7 s, adding up, for ever.
    wimageView_->addRotationAnimation(kSpinKey, -2 * M_PI, kSpinTurnMs);
}

void LoadingView::show()
{
    if (hud_)
        hud_->show(true);
}

void LoadingView::hide()
{
    // The animated kinds are taken out of the parent at once, and show can't bring them back; only
    // the HUD goes through its own hide.
    if (animationView_) {
        removeFromSuperview(animationView_);
        return;
    }
    if (hud_)
        hud_->hide(true);
}

void LoadingView::setText(const QString& text)
{
    if (hud_)
        hud_->setLabelText(text);
}

void LoadingView::updateTitleTextAndDetailsText(const QString& title, const QString& details)
{
    if (!titleLabel_ || !detailsLabel_)
        return;
    titleLabel_->setText(title);
    detailsLabel_->setText(details);
    // Only the vertical places move: texts that are there stack from y 90.
    auto moveTo = [](Label* label, qreal y) {
        QRectF frame = viewFrame(label);
        frame.moveTop(y);
        setViewFrame(label, frame);
    };
    // With both texts the title sits at 90 and the details at 105; details alone move up to 90. An
    // empty label keeps its old place, which doesn't show because it has no text.
    const bool hasTitle = !title.isEmpty();
    const bool hasDetails = !details.isEmpty();
    if (hasTitle && hasDetails) {
        moveTo(titleLabel_, kLabelTop);
        moveTo(detailsLabel_, kLabelTop + kLabelHeight);
    } else if (hasTitle) {
        moveTo(titleLabel_, kLabelTop);
    } else if (hasDetails) {
        moveTo(detailsLabel_, kLabelTop);
    }
}
