// The HD viewer's flying comments: the board they fly across (HDSubtitleBoard), the compose bar and
// the comments switch.
#include "Luvo/Common/ToastView.h"
#include "Luvo/HDRoom/HDVideoViewController.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/colors.h"

namespace {

const QColor kComposeBarBackground(0, 0, 0, 160);
constexpr QRectF kComposeButtonFrame(10, 7, 90, 30);
constexpr QRectF kSwitchButtonFrame(110, 7, 70, 30);

// With the compose bar 44 high, the board starts right where an open bar ends and covers y 44 to
// 244, so flying comments pass below the bar.
constexpr qreal kBoardTop = 44;
constexpr qreal kBoardHeight = 200;
constexpr qreal kComposeBarHeight = 44;
constexpr qint64 kSlideMs = 250;
constexpr int kToastOffsetComposing = -75;
constexpr int kToastOffset = 70;

// Serves as both the field's placeholder and the toast for overlong text. The 20 is written into
// the string while the checks use kMaxSubtitleLength, so the two have to change together.
QString limitText()
{
    return localizedString(QStringLiteral("弹幕最多20个字哦~"));
}

} // namespace

// Runs from buildViews after buildBottomBar, because the compose and switch buttons are children
// of bottomBar_. The stacking and the mask's visibility set here are adjusted afterwards by
// buildViews when there is a guide.
void HDVideoViewController::buildSubtitleViews()
{
    QWidget* root = view();
    const qreal width = root->width();

    subtitles_ = new HDSubtitleBoard(subtitleView_ ? subtitleView_.data() : root, root);
    subtitles_->layout(QRectF(0, kBoardTop, width, kBoardHeight));

    // The full-screen mask behind the compose bar: a tap closes the bar (or, while the first-use
    // guide shows, moves the guide on).
    btnMask_ = new Button(QRectF(0, 0, width, root->height()), root);
    btnMask_->setObjectName(QStringLiteral("composeMask"));
    // guideView_ is tested at each tap, not when the button is built, so one mask serves the guide
    // first and the compose bar once the guide has been deleted.
    btnMask_->addTarget(this, [this](Button*) {
        if (guideView_)
            onBtnMaskonGuide();
        else
            onBtnBack();
    });
    btnMask_->hide();

    composeBar_ = new QWidget(root);
    composeBar_->setObjectName(QStringLiteral("composeBar"));
    setViewBackgroundColor(composeBar_, kComposeBarBackground);
    // Parked just above the top edge, at y -44, which is the exact position isComposeBarHide()
    // tests for.
    setViewFrame(composeBar_, QRectF(0, -kComposeBarHeight, width, kComposeBarHeight));
    auto* fieldBackground = new QWidget(composeBar_);
    // The field ends at width - 80 and the send button starts at width - 70. On a view 667 wide
    // the field spans 10 to 587 and the button 597 to 657.
    setViewFrame(fieldBackground, QRectF(10, 7, width - 90, 30));
    setViewBackgroundColor(fieldBackground, Qt::white);
    ViewLayer::of(fieldBackground)->setCornerRadius(3);
    ViewLayer::of(fieldBackground)->setMasksToBounds(true);
    tf_ = new TextField(fieldBackground);
    tf_->setObjectName(QStringLiteral("composeField"));
    setViewFrame(tf_, QRectF(5, 0, fieldBackground->width() - 10, 30));
    tf_->setPlaceholder(limitText());
    tf_->setDelegate(this);
    btnSend_ = new Button(QRectF(width - 70, 7, 60, 30), composeBar_);
    btnSend_->setObjectName(QStringLiteral("sendSubtitle"));
    btnSend_->setTitleForState(localizedString(QStringLiteral("Send")));
    btnSend_->setTitleColorForState(Qt::white);
    ViewLayer::of(btnSend_)->setBorderWidth(1);
    ViewLayer::of(btnSend_)->setBorderColor(Qt::white);
    ViewLayer::of(btnSend_)->setCornerRadius(3);
    ViewLayer::of(btnSend_)->setMasksToBounds(true);
    btnSend_->addTarget(this, [this](Button*) { onBtnSend(); });

    // The bottom bar's comment controls.
    btnCompose_ = new Button(kComposeButtonFrame, bottomBar_);
    btnCompose_->setObjectName(QStringLiteral("composeSubtitle"));
    btnCompose_->setTitleForState(localizedString(QStringLiteral("发送弹幕")));
    btnCompose_->setTitleColorForState(Qt::white);
    btnCompose_->addTarget(this, [this](Button*) { onBtnCompose(); });
    btnSwitch_ = new Button(kSwitchButtonFrame, bottomBar_);
    btnSwitch_->setObjectName(QStringLiteral("subtitleSwitch"));
    btnSwitch_->setTitleColorForState(Qt::white);
    btnSwitch_->addTarget(this, [this](Button* sender) { onBtnSwitch(sender); });
    // Brings the title and the board's visibility in line through the same path as a tap. The null
    // sender leaves the bars' hide timer alone.
    onBtnSwitch(nullptr);
}

// --- Compose bar ------------------------------------------------------------------------------------

bool HDVideoViewController::isComposeBarHide() const
{
    // Compared exactly, as in isComposing(): at y -20 both tests are false. Before the bar exists
    // this one is false too, so left and right swipes do nothing.
    return composeBar_ && composeBar_->y() == -composeBar_->height();
}

bool HDVideoViewController::isComposing() const
{
    return !composeBar_ || composeBar_->y() == 0;
}

// A bar already at its target returns early, and then the text is not cleared either, whatever
// clear says.
void HDVideoViewController::showHideComposeBarClearText(bool show, bool clear)
{
    if (!composeBar_)
        return;
    const int targetY = show ? 0 : -composeBar_->height();
    if (composeBar_->y() == targetY)
        return;
    if (show) {
        btnMask_->show();
        // The mask goes up first and the bar after it; the other way round the mask would cover
        // the field and take its taps.
        btnMask_->raise();
        composeBar_->raise();
    } else {
        btnMask_->hide();
        tf_->resignFirstResponder();
    }
    QPointer<QWidget> bar = composeBar_;
    QPointer<TextField> field = tf_;
    // The text is cleared only when the slide has ended, and the field is checked because it may
    // be gone by then.
    ViewAnimation::animateWithDuration(
        kSlideMs, [bar, targetY] { setViewFrame(bar, QRectF(bar->x(), targetY, bar->width(), bar->height())); },
        [field, clear](bool) {
            if (clear && field)
                field->setText(QString());
        });
}

void HDVideoViewController::onBtnCompose()
{
    setNavBarVisiable(false);
    if (!isUserLogined())
        return;
    openComposeBar();
}

// The compose bar shown, its text kept, the field taking the keys once the bar is in.
void HDVideoViewController::openComposeBar()
{
    showHideComposeBarClearText(true, false);
    QPointer<TextField> field = tf_;
    Dispatch::main(this, [field] {
        if (field)
            field->becomeFirstResponder();
    });
}

// Closing this way keeps the draft, so the next opening shows it again.
void HDVideoViewController::onBtnBack()
{
    setNavBarVisiable(false);
    showHideComposeBarClearText(false, false);
}

bool HDVideoViewController::textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField,
                                                                                    TextRange range,
                                                                                    const QString& string)
{
    if (string.isEmpty())
        return true; // deleting is always allowed
    const QString now = textField->text();
    // The range is forced inside the current text, start first since the length depends on it.
    // With 5 characters, location 3 and length 10 become 3 and 2.
    const int from = std::clamp(range.location, 0, int(now.size()));
    const int length = std::clamp(range.length, 0, int(now.size()) - from);
    // Measures the text as it would be after the edit, so replacing a selection counts correctly.
    // With a limit of 20 and 19 characters typed, pasting 2 over 1 selected gives 20 and passes;
    // inserting 2 gives 21 and is refused.
    return QString(now).replace(from, length, string).size() <= kMaxSubtitleLength;
}

bool HDVideoViewController::textFieldShouldReturn(TextField*)
{
    onBtnSend();
    return true;
}

void HDVideoViewController::onBtnSend()
{
    const QString text = tf_ ? tf_->text() : QString();
    if (text.isEmpty())
        return;
    // Overlong text is refused with a toast and stays in the field; it is not cut.
    if (text.size() > kMaxSubtitleLength) {
        showToastView(limitText());
        return;
    }
    // The field and the bar stay until the comment comes back from the server.
    sendMsg(RoomFrames::subtitle(text));
}

void HDVideoViewController::onReceiveSubtitle(const QVariantMap& frame)
{
    // The id 0 stands for no user here: a frame without sUserId also reads as 0 and would
    // otherwise count as one's own.
    const bool mine = frame.value(QStringLiteral("sUserId")).toInt() == myUserId() && myUserId() != 0;
    if (mine) {
        setNavBarVisiable(false);
        showHideComposeBarClearText(false, true);
    }
    // Comments are added even while the switch is off, since the switch changes only the board's
    // visibility.
    subtitles_->add(frame.value(QStringLiteral("content")).toString(), mine);
}

// --- Switch and toasts ------------------------------------------------------------------------------

void HDVideoViewController::onBtnSwitch(QObject* sender)
{
    if (sender)
        cancelScheduledNavbar();
    // Selected means comments are shown. The board and the title both follow the new state, the
    // opposite of wasSelected.
    const bool wasSelected = btnSwitch_->isSelected();
    subtitles_->view()->setVisible(!wasSelected);
    btnSwitch_->setSelected(!wasSelected);
    const QString title =
        localizedString(btnSwitch_->isSelected() ? QStringLiteral("弹幕开") : QStringLiteral("弹幕关"));
    btnSwitch_->setTitleForState(title, ControlStateNormal);
    btnSwitch_->setTitleForState(title, ControlStateSelected);
}

void HDVideoViewController::showToastView(const QString& text)
{
    auto* toast = new ToastView(view(), text);
    // The offset depends on whether the field has the keyboard focus at this moment; tf_ is tested
    // first so that a toast can also be shown before the field is built.
    toast->setYOffset(tf_ && tf_->isFirstResponder() ? kToastOffsetComposing : kToastOffset);
    toast->show();
}
