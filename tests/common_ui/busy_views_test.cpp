/*
 * Checks the overlays that report on work: a timed toast, a loading view in its text, animated and
 * recording forms, and a progress view. The tests build a view on the fixture's root and step
 * virtual time with advance, so durations are checked to the millisecond without waiting. Going
 * away takes two steps for a HUD: the fade has to run, then drainMainQueue lets the deletion
 * happen. That is why a QPointer is taken early and read as null at the end.
 */
#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/ProgressView.h"
#include "Luvo/Common/ToastView.h"

#include "platform/notification_names.h"
#include "platform/uikit/touch.h"
#include "tests/common_ui/common_ui_fixture.h"

namespace {

using BusyViewTest = CommonUITest;

TEST_F(BusyViewTest, ToastGoesThreeSecondsAfterShowing)
{
    auto* toast = new ToastView(root, "Saved");
    QPointer<ProgressHUD> hud = toast->hud();
    ASSERT_TRUE(hud);
    EXPECT_TRUE(isViewHidden(hud)) << "added hidden";
    EXPECT_EQ(hud->tag(), ToastView::kTag);
    EXPECT_EQ(hud->mode(), ProgressHUD::ModeText);
    EXPECT_EQ(hud->detailsLabelText(), "Saved");
    EXPECT_EQ(hud->detailsLabelFont().pixelSize(), 16);
    EXPECT_EQ(hud->yOffset(), 140);
    // 284 is half the 568-point screen height, so the box sits 140 points below the middle, at y =
    // 424.
    EXPECT_EQ(viewCenter(hud->box()).y(), 284 + 140);

    toast->show();
    EXPECT_TRUE(hud->isShowing());
    // Stopping one millisecond short and then stepping the last one pins the moment of hiding; a
    // single long step would also pass for a toast that left too early.
    advance(ToastView::kDurationMs - 1);
    EXPECT_TRUE(hud->isShowing());
    advance(1);
    EXPECT_FALSE(hud->isShowing()) << "hiding";
    // isShowing turns false as the fade begins. The HUD is expected out of its parent after the
    // fade, and deleted after the main queue has run.
    advance(ProgressHUD::kAnimationDurationMs);
    EXPECT_EQ(superview(hud), nullptr) << "out of its parent";
    drainMainQueue();
    EXPECT_TRUE(hud.isNull()) << "nothing refers to it afterwards";
}

TEST_F(BusyViewTest, TouchingAToastHidesItAtOnce)
{
    auto* toast = new ToastView(root, "Offline");
    QPointer<ProgressHUD> hud = toast->hud();
    toast->show();
    // One second in, the toast's own time has not run out, so the hiding seen below can come from
    // the tap alone.
    advance(1000);
    Touch::tap(window, QPointF(20, 30)); // anywhere on the overlay
    EXPECT_FALSE(hud->isShowing());
    advance(ProgressHUD::kAnimationDurationMs);
    drainMainQueue();
    EXPECT_TRUE(hud.isNull());
}

TEST_F(BusyViewTest, ToastOfAScreenLeftEarlyStillGoes)
{
    auto* screen = new View(Screen::bounds());
    addSubview(root, screen);
    // Holds the screen past its removal from root, so that its subviews can still be read at the
    // end.
    Retained<View> keep(screen);
    auto* toast = new ToastView(screen, "Bye");
    QPointer<ProgressHUD> hud = toast->hud();
    toast->show();
    removeFromSuperview(screen); // the screen is left
    advance(ToastView::kDurationMs + ProgressHUD::kAnimationDurationMs);
    drainMainQueue();
    EXPECT_TRUE(hud.isNull());
    EXPECT_TRUE(subviews(screen).isEmpty());
}

TEST_F(BusyViewTest, TextLoadingViewSpinsBesideItsText)
{
    auto* loading = new LoadingView(root, "Loading...");
    QPointer<ProgressHUD> hud = loading->hud();
    EXPECT_TRUE(isViewHidden(hud));
    EXPECT_EQ(hud->mode(), ProgressHUD::ModeCustomView);
    EXPECT_EQ(hud->layoutMode(), ProgressHUD::LayoutHorizontal);
    EXPECT_EQ(hud->labelText(), "Loading...");
    ImageView* ring = loading->wimageView();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(viewFrame(ring).size(), QSizeF(24, 24));
    EXPECT_NE(ring->image(), nullptr) << "loading_circle";
    // The ring sits left of the label, 8 points apart, on one line.
    EXPECT_EQ(viewFrame(hud->label()).left() - viewFrame(ring).right(), 8);

    loading->show();
    EXPECT_TRUE(hud->isShowing());
    advance(350);
    EXPECT_NEAR(ring->currentRotation(), -M_PI, 1e-9) << "counter-clockwise, a turn per 0.7 s";
    // Back from the background the spin starts again.
    NotificationCenter::defaultCenter().post(kApplicationBecomeActive);
    // No time passes between the post and this check, so an angle of 0 shows that the half turn
    // already made was dropped. From there 175 ms, a quarter of 700, gives a quarter turn.
    EXPECT_TRUE(ring->hasAnimationForKey("rotationAnimation"));
    EXPECT_NEAR(ring->currentRotation(), 0, 1e-9);
    advance(175);
    EXPECT_NEAR(ring->currentRotation(), -M_PI / 2, 1e-9);

    loading->setText("Almost");
    EXPECT_EQ(hud->labelText(), "Almost");
    loading->hide();
    advance(ProgressHUD::kAnimationDurationMs);
    drainMainQueue();
    EXPECT_TRUE(hud.isNull());
    // The LoadingView outlives its HUD and is deleted by the test. Its observer has to go with it,
    // or a later post would reach a dead object.
    delete loading;
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(kApplicationBecomeActive), 0);
}

// Built without a text, the view has no HUD: it puts a screen-sized container straight on the
// parent and starts its frames in the constructor, with no call to show.
TEST_F(BusyViewTest, FrameAnimationShowsAtOnceAndIgnoresText)
{
    LoadingView loading(root);
    QPointer<View> container = loading.animationView();
    ASSERT_TRUE(container);
    EXPECT_EQ(superview(container), root);
    EXPECT_EQ(viewFrame(container), Screen::bounds());
    auto* image = qobject_cast<ImageView*>(subviews(container).value(0));
    ASSERT_NE(image, nullptr);
    // W 320, H 548 (the application frame): x = 160 - 30, y = (548 - 44) / 2 - 30.
    EXPECT_EQ(viewFrame(image), QRectF(130, 222, 60, 60));
    EXPECT_EQ(image->animationImages().size(), 16u);
    EXPECT_EQ(image->animationDuration(), 2000);
    EXPECT_TRUE(image->isAnimating());
    const ImagePtr first = image->currentImage();
    // 2000 ms over 16 frames is 125 ms a frame, so this step lands exactly on the second one.
    advance(125);
    EXPECT_NE(image->currentImage(), first) << "the second of sixteen frames";
    loading.setText("ignored");
    EXPECT_EQ(loading.hud(), nullptr);
    // No advance follows: the container has no fade to wait for and is gone once the queue has
    // run.
    loading.hide();
    drainMainQueue();
    EXPECT_TRUE(container.isNull());
}

TEST_F(BusyViewTest, RecordingOverlayStatusesAndLabelPlaces)
{
    struct Case {
        int status;
        bool image, spinning, frames;
    };
    // The status picks what the icon does: 1 spins a picture, 2 plays frames, 6 shows a still
    // picture and 3 leaves the icon empty.
    const Case cases[] = {
        {1, true, true, false},
        {2, false, false, true},
        {6, true, false, false},
        {3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LoadingView recording(root, "Slide up", "to cancel", c.status);
        View* container = recording.animationView();
        ASSERT_NE(container, nullptr);
        EXPECT_TRUE(clipsToBounds(container));
        auto* background = qobject_cast<ImageView*>(subviews(container).value(0));
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(viewFrame(background), QRectF(96, 219, 128, 130)) << "(568 - 130) / 2";
        auto* icon = qobject_cast<ImageView*>(subviews(background).value(0));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(viewFrame(icon), QRectF(34, 20, 60, 60));
        EXPECT_EQ(icon->image() != nullptr, c.image);
        EXPECT_EQ(icon->hasAnimationForKey("rotationAnimation"), c.spinning);
        EXPECT_EQ(icon->isAnimating(), c.frames);
        if (c.frames) {
            EXPECT_EQ(icon->animationImages().size(), 8u);
            EXPECT_EQ(icon->animationDuration(), 3000);
        }
        EXPECT_EQ(viewFrame(recording.titleLabel()), QRectF(0, 90, 128, 15));
        EXPECT_EQ(viewFrame(recording.detailsLabel()), QRectF(0, 105, 128, 15));
        EXPECT_EQ(recording.titleLabel()->font().pixelSize(), 11);
        recording.hide();
    }
    // With an empty title the details take the title's row at 90. Once both have text they are
    // stacked 15 points apart, at 90 and 105, and clearing both leaves those places as they are.
    LoadingView recording(root, "", "Too short", 6);
    EXPECT_EQ(viewFrame(recording.detailsLabel()).top(), 90) << "only details: moved up";
    recording.updateTitleTextAndDetailsText("Again", "Too short");
    EXPECT_EQ(viewFrame(recording.titleLabel()).top(), 90);
    EXPECT_EQ(viewFrame(recording.detailsLabel()).top(), 105);
    recording.updateTitleTextAndDetailsText("", "");
    EXPECT_EQ(viewFrame(recording.detailsLabel()).top(), 105) << "both empty: nothing moves";
}

TEST_F(BusyViewTest, ProgressViewShowsTextAndABar)
{
    ProgressView progress(root);
    QPointer<ProgressHUD> hud = progress.hud();
    EXPECT_TRUE(isViewHidden(hud));
    ProgressBar* bar = progress.getProgressView();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(viewFrame(bar), QRectF(0, 15, 150, 9));
    EXPECT_EQ(viewFrame(hud->customView()).size(), QSizeF(150, 40));
    EXPECT_EQ(bar->progress(), 0);
    progress.show("Uploading");
    EXPECT_TRUE(hud->isShowing());
    EXPECT_EQ(hud->labelText(), "Uploading");
    bar->setProgress(0.5);
    progress.hide();
    advance(ProgressHUD::kAnimationDurationMs);
    drainMainQueue();
    EXPECT_TRUE(hud.isNull());
}

} // namespace
