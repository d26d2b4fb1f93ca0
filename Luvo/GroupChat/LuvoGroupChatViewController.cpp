/*
 * Runs the chat screen of one group: a list of rows above an input bar, with a more box and an
 * emoticon panel that slide in from below. The rows live in the data source, whose hooks call back
 * here; the screen then reloads the list and scrolls it. eViewStatus_ tells what holds the bottom
 * of the screen, and numbered slides let just the latest animation settle it. Once the user is out
 * of the group the screen turns read-only: the list moves to the root view and the bar goes.
 */
#include "Luvo/GroupChat/LuvoGroupChatViewController.h"

#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/rich_text_label.h"
#include "platform/window.h"

#include <QSet>

#include <cmath>

namespace {

const QColor kSendButtonBackground(255, 90, 120);
// Shared by the voice and the keyboard button, which take turns in this one place.
constexpr QRectF kVoiceButtonFrame(5, 7, 30, 30);
// Ends at x = 236, 5 short of the emoticon button. The record button takes the same frame, as it
// replaces the text area while voice input is chosen.
constexpr QRectF kWhiteAreaFrame(40, 5, 196, 34);
// In whiteArea_'s coordinates: 6 + 184 = 190 leaves a margin of 6 in its width of 196.
constexpr QRectF kTextFieldFrame(6, 2, 184, 30);
constexpr QRectF kSendEmotionButtonFrame(241, 7, 30, 30);
constexpr QRectF kSendMoreButtonFrame(279, 7, 36, 30);
constexpr QRectF kSendButtonFrame(277, 7, 40, 30);
// How far the emoticon and more buttons move left (and the text narrows) while the send button
// shows at the bar's right end.
constexpr qreal kSendButtonRoom = 40;
constexpr int kFontSize = 30;

// The content, the bar and the panels are laid out at this fixed width; just their heights follow
// the view.
constexpr qreal kWidth = 320;

Button* inputBarButton(const QRectF& frame, QWidget* parent, const QString& name)
{
    auto* button = new Button(frame, parent);
    button->setObjectName(name);
    return button;
}

// The chat screen whose group counts as viewed. A screen rebuilt in another's place takes over
// before the old one goes, so the old one's closing does not reset the new one's group.
QPointer<LuvoGroupChatViewController>& viewingScreen()
{
    // A QPointer turns null when its screen is deleted, so a comparison with `this` never meets a
    // stale address.
    static QPointer<LuvoGroupChatViewController> screen;
    return screen;
}

} // namespace

// `group` must not be null: viewDidLoad() reads it unchecked. The views and the data source are
// not made here, which is why the destructor tests voice_ and dataSource_ first.
LuvoGroupChatViewController::LuvoGroupChatViewController(std::shared_ptr<LuvoXMPPGroupObject> group, QObject* parent)
    : LuvoBaseViewController(parent), groupObject_(std::move(group))
{}

LuvoGroupChatViewController::~LuvoGroupChatViewController()
{
    if (voice_)
        voice_->abort();
    // Must come before the delete below, as the service is reached through the data source. The
    // QPointer still names this screen here, since it is cleared just when the QObject part is
    // destroyed.
    if (dataSource_ && viewingScreen() == this)
        dataSource_->messages().setViewingGroup(0);
    delete dataSource_.data(); // before the views its hooks reach
    // The observers' blocks capture `this`, so they may not outlive the screen.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- Opening ----------------------------------------------------------------------------------------

void LuvoGroupChatViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(groupObject_->name);
    const qreal height = viewBounds(view()).height();
    // Holds the list and the bar, so that both follow when setSlideHeight() shortens it. The more
    // box and the emoticon panel are its siblings on the root view, not its children.
    viewForSlideUse_ = new View(QRectF(0, 0, kWidth, height), view());
    viewForSlideUse_->setObjectName(QStringLiteral("chatContent"));
    chattingView_ = new JyChatView(QRectF(0, 0, kWidth, height - kBarHeight), viewForSlideUse_);
    chattingView_->setObjectName(QStringLiteral("chattingView"));
    buildInputBar();

    // Waits hidden just below the visible area, its top at y = height, so that onBtnSendMore() can
    // slide it up from there.
    magicBox_ = new JyMagicPannel(QRectF(0, height, kWidth, kMoreBoxHeight), view());
    magicBox_->setObjectName(QStringLiteral("moreBox"));
    setViewBackgroundColor(magicBox_, LuvoPalette::kTrayBackground);
    magicBox_
        ->addButtonWithTitleAndIconAndTargetAndAction(localizedString(QStringLiteral("Image")),
                                                      QStringLiteral("Select_A_Picture.png"), this,
                                                      [this](Button*) { onSelectAPicture(); })
        ->setObjectName(QStringLiteral("choosePictureButton"));
    magicBox_
        ->addButtonWithTitleAndIconAndTargetAndAction(localizedString(QStringLiteral("TakePhoto")),
                                                      QStringLiteral("Take_A_Photo.png"), this,
                                                      [this](Button*) { onTakeAPhoto(); })
        ->setObjectName(QStringLiteral("takePhotoButton"));
    setViewHidden(magicBox_, true);

    emotionPannel_ = new LuvoEmojPanel(QRectF(0, height, kWidth, LuvoEmojPanel::kHeight), view());
    emotionPannel_->setObjectName(QStringLiteral("emotionPanel"));
    emotionPannel_->setDelegate(this);
    setViewHidden(emotionPannel_, true);

    chattingView_->setCvdelegate(this);
    // A group of status 1 gets no button for its details. The status is read again in
    // measureContentArea(), where anything other than 0 makes the screen read-only.
    if (groupObject_->status != 1)
        setRightBarItemImageImage([this] { onRightBarBtn(); }, QStringLiteral("navigationbar_6"),
                                  QStringLiteral("navigationbar_6_pressed"));
    // A child of this screen, yet the destructor deletes it by hand: QObject deletes children
    // after this class's members are gone, which is too late for hooks that use them.
    dataSource_ = new LuvoGroupChatDataSource(groupObject_->groupID, LuvoXMPPManager::sharedInstance(), this);
    chattingView_->setRows(dataSource_->sharedRows());
    // The hooks are set before the first page is asked for, so that its answer finds them in
    // place.
    bindDataSource();
    requestMoreRecords(0);
    viewingScreen() = this;
    dataSource_->messages().setViewingGroup(groupObject_->groupID);
    // The list stays out of sight until showPage() has laid out the first page and scrolled it to
    // its newest row.
    setViewHidden(chattingView_, true);
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kApplicationBecomeActive),
                                                    [this](const Notification&) { onApplicationBecomeActive(); });
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    // Comes last because it may call readOnly(), which needs the list, the text field and the
    // voice input built.
    measureContentArea();
}

// Builds the bar at the lower edge of viewForSlideUse_ in its typing state: the text field shows,
// while the record, keyboard and send buttons are hidden. The content view and the list must exist
// already, since the voice input is given the list.
void LuvoGroupChatViewController::buildInputBar()
{
    const qreal height = viewBounds(viewForSlideUse_).height();
    bottomView_ = new View(QRectF(0, height - kBarHeight, kWidth, kBarHeight), viewForSlideUse_);
    bottomView_->setObjectName(QStringLiteral("inputBar"));
    setViewBackgroundColor(bottomView_, LuvoPalette::kBarBackground);
    auto* line = new View(QRectF(0, 0, kWidth, 0.6), bottomView_);
    setViewBackgroundColor(line, LuvoPalette::kHairline);

    btnVoice_ = inputBarButton(kVoiceButtonFrame, bottomView_, QStringLiteral("voiceButton"));
    btnVoice_->setImageForState(Image::imageNamed(QStringLiteral("chat_voice")));
    btnVoice_->addTarget(this, [this](Button*) { onBtnVoice(); });
    btnText_ = inputBarButton(kVoiceButtonFrame, bottomView_, QStringLiteral("textButton"));
    btnText_->setImageForState(Image::imageNamed(QStringLiteral("chat_keyboard")));
    btnText_->addTarget(this, [this](Button*) { onBtnText(); });
    setViewHidden(btnText_, true);

    whiteArea_ = new View(kWhiteAreaFrame, bottomView_);
    ViewLayer* frame = ViewLayer::of(whiteArea_);
    frame->setBackgroundColor(Qt::white);
    frame->setBorderColor(LuvoPalette::kControlBorder);
    frame->setBorderWidth(0.6);
    frame->setCornerRadius(4);
    // A child of whiteArea_, so hiding that area for voice input hides the field too. The border
    // is drawn by the area's layer, hence the field's own is switched off.
    tf_ = new TextField(kTextFieldFrame, whiteArea_);
    tf_->setObjectName(QStringLiteral("chatInput"));
    tf_->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    tf_->setDelegate(this);

    btnRecording_ = new LuvoRecordButton(kWhiteAreaFrame, bottomView_);
    btnRecording_->setObjectName(QStringLiteral("recordButton"));
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        btnRecording_, QStringLiteral("ChattingRecordingBtn_n.png"), QStringLiteral("ChattingRecordingBtn_p.png"));
    btnRecording_->setTitleForState(localizedString(QStringLiteral("按住说话")));
    btnRecording_->setTitleColorForState(LuvoPalette::kStrongText);
    // Needs the record button and the list at construction. isReadOnly reads the status at the
    // moment it is called, so a group that ends later is noticed.
    voice_ = new LuvoGroupChatVoiceInput(this, chattingView_, btnRecording_);
    voice_->isReadOnly = [this] { return eViewStatus_ == GroupChatViewReadOnly; };
    voice_->onRecorded = [this](const QString& wav, double seconds) { sendRecording(wav, seconds); };
    setViewHidden(btnRecording_, true);

    btnSendEmotion_ = inputBarButton(kSendEmotionButtonFrame, bottomView_, QStringLiteral("emotionButton"));
    btnSendEmotion_->setImageForState(Image::imageNamed(QStringLiteral("chat_emotion")));
    btnSendEmotion_->addTarget(this, [this](Button*) { onBtnSendEmotion(); });
    btnSendMore_ = inputBarButton(kSendMoreButtonFrame, bottomView_, QStringLiteral("moreButton"));
    btnSendMore_->setImageForState(Image::imageNamed(QStringLiteral("chat_more")));
    btnSendMore_->addTarget(this, [this](Button*) { onBtnSendMore(); });
    btnSend_ = inputBarButton(kSendButtonFrame, bottomView_, QStringLiteral("sendButton"));
    btnSend_->setTitleForState(localizedString(QStringLiteral("Send")));
    btnSend_->setTitleColorForState(Qt::white);
    // Drawn by the button's layer: a style sheet's background never shows on the toolkit's buttons.
    setViewBackgroundColor(btnSend_, kSendButtonBackground);
    ViewLayer::of(btnSend_)->setCornerRadius(4);
    btnSend_->addTarget(this, [this](Button*) { onBtnSend(); });
    setSendButtonShown(false);
}

// Frames are computed from the constants, not from the current frames, so repeated calls do not
// add up. With the send button shown, the more button goes from x = 279 to 239 and ends at 275, 2
// short of the send button; the emoticon button goes to 201, and the text area ends at 196 instead
// of 236.
void LuvoGroupChatViewController::setSendButtonShown(bool shown)
{
    // The send button takes the bar's right end: the emoticon and more buttons and the text make
    // room for it, so that every control of the bar stays in reach.
    setViewHidden(btnSend_, !shown);
    const qreal room = shown ? kSendButtonRoom : 0;
    setViewFrame(btnSendMore_, kSendMoreButtonFrame.translated(-room, 0));
    setViewFrame(btnSendEmotion_, kSendEmotionButtonFrame.translated(-room, 0));
    setViewFrame(whiteArea_, kWhiteAreaFrame.adjusted(0, 0, -room, 0));
    setViewFrame(tf_, kTextFieldFrame.adjusted(0, 0, -room, 0));
    setViewFrame(btnRecording_, kWhiteAreaFrame.adjusted(0, 0, -room, 0));
}

void LuvoGroupChatViewController::viewWillLayoutSubviews()
{
    measureContentArea();
}

// Lays the screen out for the view's present height. A negative heightBackupForViewForSlideUse_
// means not measured yet: the first call with the views built sets the layout and applies the
// group's status. Later calls act just on a changed height, so it can run on every layout pass.
void LuvoGroupChatViewController::measureContentArea()
{
    const qreal height = viewBounds(view()).height();
    if (heightBackupForViewForSlideUse_ >= 0) {
        // The view is sized again once it shows under the navigation bar.
        if (height == heightBackupForViewForSlideUse_)
            return;
        // With the keyboard or a panel up, or during a slide, the new height is just stored.
        // resetViewWithAnimation() reads the view's height afresh when the bar comes down.
        heightBackupForViewForSlideUse_ = height;
        if (eViewStatus_ == GroupChatViewReadOnly)
            setViewFrame(chattingView_, QRectF(0, 0, kWidth, height));
        else if (eViewStatus_ == GroupChatViewNormal)
            setSlideHeight(height);
        return;
    }
    if (!viewForSlideUse_)
        return;
    heightBackupForViewForSlideUse_ = height;
    setSlideHeight(height);
    // Runs once, at the first measurement. A group that ends later reaches readOnly() through
    // onGroupGone() instead.
    if (groupObject_->status != 0)
        readOnly();
}

// Makes the content `height` tall from the top, so that the bar's lower edge lies at `height`. In
// a view 504 high with a keyboard of 216, a call with 288 puts the bar right above the keyboard.
// Called from an animation block, it moves the views along with that animation.
void LuvoGroupChatViewController::setSlideHeight(qreal height)
{
    if (!viewForSlideUse_)
        return;
    setViewFrame(viewForSlideUse_, QRectF(0, 0, kWidth, height));
    // After readOnly() the list hangs on the root view at full height, and its frame is no longer
    // set here.
    if (chattingView_ && superview(chattingView_) == viewForSlideUse_) {
        setViewFrame(chattingView_, QRectF(0, 0, kWidth, height - kBarHeight));
        // A taller list shows what lies above its rows rather than a blank under the newest one:
        // the rows come down with the bar.
        const qreal lowest = chattingView_->maximumContentOffset().y();
        // Scrolls with animation just when an animation block encloses this call; a plain resize
        // moves the rows at once.
        if (chattingView_->contentOffset().y() > lowest)
            chattingView_->setContentOffset(QPointF(chattingView_->contentOffset().x(), lowest),
                                            ViewAnimation::enclosingDurationMs() > 0);
    }
    if (bottomView_)
        setViewFrame(bottomView_, QRectF(0, height - kBarHeight, kWidth, kBarHeight));
}

void LuvoGroupChatViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    // The height may have changed since the last measurement, and the keyboard's slide is computed
    // from the stored one.
    measureContentArea();
    if (dataSource_)
        dataSource_->refreshMembersFromService();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kKeyboardWillShowNotification),
                       [this](const Notification& n) { keyboardWillShow(n); });
    center.addObserver(this, QLatin1String(kKeyboardWillHideNotification),
                       [this](const Notification& n) { keyboardWillHide(n); });
}

// Takes off the two keyboard observers by name, so a keyboard raised on another screen does not
// move this bar. The observer for the application becoming active was set in viewDidLoad() and
// stays.
void LuvoGroupChatViewController::viewDidDisappear(bool animated)
{
    LuvoBaseViewController::viewDidDisappear(animated);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, QLatin1String(kKeyboardWillShowNotification));
    center.removeObserver(this, QLatin1String(kKeyboardWillHideNotification));
}

// ---- History pages ------------------------------------------------------------------------------------

void LuvoGroupChatViewController::bindDataSource()
{
    // The hooks capture `this` without a guard. That holds because the destructor deletes the data
    // source before anything they touch.
    dataSource_->onPage = [this](int count, bool first) { showPage(count, first); };
    dataSource_->onPageTimeout = [this](bool first) { onPageTimeout(first); };
    dataSource_->onGap = [this] { rebuild(); };
    dataSource_->onEntered = [this] { hideLoadingView(); };
    dataSource_->onGroupGone = [this](bool destroyed) { onGroupGone(destroyed); };
    dataSource_->onQuitted = [this] { onQuitted(); };
}

void LuvoGroupChatViewController::requestMoreRecords(double time)
{
    dataSource_->fetchPage(time);
}

void LuvoGroupChatViewController::showPage(int count, bool first)
{
    // The page's messages are already in the shared rows here; what remains is to draw them
    // without a visible jump. A first page shows its newest row, an older one keeps the rows being
    // read in place.
    hideLoadingView();
    // Measured before the header may go, so its height is part of the difference (the page's rows
    // are placed by the reload).
    const qreal before = chattingView_->contentSize().height();
    // A page of fewer than 20 messages is taken as the start of the history, so the header for
    // more goes.
    chattingView_->setMoreRecords(count >= LuvoGroupChatDataSource::kPageSize);
    if (first) {
        chattingView_->reloadData();
        // Scrolled while still hidden, so the list first appears at its newest row.
        chattingView_->showLatestCell(false);
        setViewHidden(chattingView_, false);
    } else {
        chattingView_->reloadData();
        // The older rows go in above, so the offset grows by what the content gained: from 1000 to
        // 1600 high moves it by 600, and the rows in view stay where they were.
        chattingView_->increaseOffset(chattingView_->contentSize().height() - before);
    }
}

void LuvoGroupChatViewController::onPageTimeout(bool first)
{
    chattingView_->setMoreRecords(false);
    showToastView(localizedString(QStringLiteral("Loading Failed")));
    // Without a first page there is no chat to write into, so the bar is switched off. A failed
    // older page leaves the bar usable.
    if (first) {
        hideLoadingView();
        inputDisabled_ = true;
        setUserInteractionEnabled(bottomView_, false);
        return;
    }
    // The header has gone: close its gap without a jump.
    const qreal gap = JyChatView::kMoreRecordsHeaderHeight;
    chattingView_->setContentOffset(chattingView_->contentOffset() + QPointF(0, gap));
    chattingView_->setContentOffset(chattingView_->contentOffset() - QPointF(0, gap), true);
}

// The store holds a gap before this message: a fresh screen reads the history again, in this
// screen's place, under the screens above it.
void LuvoGroupChatViewController::rebuild()
{
    // Shares the group object but gets rows and a data source of its own, so it starts again from
    // the newest page.
    auto* fresh = new LuvoGroupChatViewController(groupObject_);
    fresh->setHidesBottomBarWhenPushed(true);
    // The fresh screen registers itself in viewDidLoad(), which may run later than this screen's
    // end; the handover here covers the time between.
    if (viewingScreen() == this)
        viewingScreen() = fresh;
    removeSelfFromNavigation(fresh);
}

// Takes this screen out of the middle of the navigation stack, or swaps it for `replacement`. A
// stack changes just at its top, so the screens above are popped and pushed back in their old
// order, without animation. From [A, this, B, C], a replacement R gives [A, R, B, C], and nullptr
// gives [A, B, C]. Nothing happens if this screen is not in the stack.
void LuvoGroupChatViewController::removeSelfFromNavigation(ViewController* replacement)
{
    LuvoEntryPoints* app = context().app;
    NavigationController* nav = app ? app->navController() : navigationController();
    if (!nav)
        nav = navigationController();
    if (!nav)
        return;
    // A copy taken before the pops: `above` is cut from it and keeps the order, bottom to top,
    // that the pushes need.
    std::vector<ViewController*> stack = nav->viewControllers();
    auto self = std::find(stack.begin(), stack.end(), this);
    if (self == stack.end())
        return;
    std::vector<ViewController*> above(self + 1, stack.end());
    for (size_t i = 0; i < above.size(); ++i)
        nav->popViewController(false)->setParent(this); // kept while this screen is popped
    nav->popViewController(false);
    if (replacement)
        nav->pushViewController(replacement, false);
    // Until this loop releases them, the screens above are children of this one, so this object
    // has to live to the end of the method.
    for (ViewController* screen : above) {
        screen->setParent(nullptr);
        nav->pushViewController(screen, false);
    }
}

// Without a login on return to the foreground, the loading view covers the chat; onEntered or
// showPage() takes it down again.
void LuvoGroupChatViewController::onApplicationBecomeActive()
{
    if (!dataSource_->manager()->isLogin())
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
}

// Just a failure goes on to the base class. After a successful login the group has still to be
// entered, and it is onEntered that ends the loading view.
void LuvoGroupChatViewController::autoLoginDidCompleted(bool succeeded)
{
    if (!succeeded)
        LuvoBaseViewController::autoLoginDidCompleted(succeeded);
}

// ---- Text -----------------------------------------------------------------------------------------------

bool LuvoGroupChatViewController::textFieldShouldReturn(TextField*)
{
    sendTextMessage();
    return true;
}

void LuvoGroupChatViewController::onBtnSend()
{
    if (!inputBlocked())
        sendTextMessage();
}

void LuvoGroupChatViewController::sendTextMessage()
{
    const QString typed = tf_->text();
    if (typed.isEmpty())
        return;
    tf_->setText(QString());
    // The bad words are filtered from the text as typed, before the emoticons take their network
    // form. sendText() adds the row at once, so the reload below already shows it as sending.
    dataSource_->sendText(LuvoEmoticons::textToNetwork(LuvoTools::filterBadWords(typed)));
    chattingView_->reloadData();
    chattingView_->showLatestCell(true);
}

void LuvoGroupChatViewController::onEmotionCode(const QString& code)
{
    if (inputBlocked())
        return;
    // The code goes to the end of the text, wherever the cursor stands. The keyboard is down while
    // the panel shows, so the field is changed without taking the focus.
    tf_->setText(tf_->text().isEmpty() ? code : tf_->text() + code);
}

// ---- Input bar ------------------------------------------------------------------------------------------

void LuvoGroupChatViewController::onBtnText()
{
    if (inputBlocked())
        return;
    setViewHidden(btnText_, true);
    setViewHidden(btnVoice_, false);
    setViewHidden(whiteArea_, false);
    setViewHidden(btnRecording_, true);
    // Comes after the text area is visible again. The focus raises the keyboard, and
    // keyboardWillShow() then lifts the bar.
    tf_->becomeFirstResponder();
}

void LuvoGroupChatViewController::onBtnVoice()
{
    if (inputBlocked())
        return;
    setViewHidden(btnText_, false);
    setViewHidden(btnVoice_, true);
    setViewHidden(whiteArea_, true);
    setViewHidden(btnRecording_, false);
    // Giving up the focus sends the keyboard away, and keyboardWillHide() brings the bar down.
    tf_->resignFirstResponder();
}

// Opens the emoticon panel, or closes it when it is already up. Opening returns the bar to typing,
// since the codes go into the text field, and takes the place of the keyboard or the more box.
void LuvoGroupChatViewController::onBtnSendEmotion()
{
    if (inputBlocked())
        return;
    if (eViewStatus_ == GroupChatViewEmotionPanel) {
        resetViewWithAnimation();
        return;
    }
    // Set before the focus is given up: resetViewWithAnimation() does nothing while animating, so
    // the keyboard's hiding does not start a slide down against this one.
    eViewStatus_ = GroupChatViewAnimating;
    setViewHidden(btnRecording_, true);
    setViewHidden(whiteArea_, false);
    setViewHidden(btnText_, true);
    setViewHidden(btnVoice_, false);
    setViewHidden(emotionPannel_, false);
    setViewHidden(magicBox_, true);
    setSendButtonShown(true);
    tf_->resignFirstResponder();
    eViewStatus_ = GroupChatViewAnimating; // the keyboard's hiding may have reset it
    // Taken after the focus is given up, so a slide started by the keyboard's hiding has an older
    // number, and its end handler leaves the bar alone.
    const int slide = beginSlide();
    const qreal full = viewBounds(view()).height();
    const qreal panel = viewBounds(emotionPannel_).height();
    // The first block captures locals by reference and so has to run within this call. The second
    // runs later: it holds the slide number by value and the screen by a QPointer, which is null
    // if the screen has gone.
    ViewAnimation::animateWithDuration(
        kSlideMs,
        [&] {
            setSlideHeight(full - panel);
            // The panel's top meets the bar's lower edge: 504 high with a panel of 216 puts both
            // at y = 288.
            setViewFrame(emotionPannel_, QRectF(0, full - panel, kWidth, panel));
        },
        [self = QPointer(this), slide](bool) {
            if (self && self->isLatestSlide(slide)) {
                // The list is shorter now: its newest row shows above the panel, as after the keyboard.
                self->chattingView_->showLatestCell(false);
                self->eViewStatus_ = GroupChatViewEmotionPanel;
            }
        });
    chattingView_->showLatestCell(true);
}

// Raises the more box in place of the keyboard or the emoticon panel. Unlike the emoticon button,
// a second tap does nothing; dragging the list closes the box. The choice between typing and voice
// is left as it is, and the send button goes, which gives the bar's right end back to the more
// button.
void LuvoGroupChatViewController::onBtnSendMore()
{
    if (inputBlocked() || eViewStatus_ == GroupChatViewMoreBox)
        return;
    eViewStatus_ = GroupChatViewAnimating;
    setViewHidden(magicBox_, false);
    setSendButtonShown(false);
    setViewHidden(emotionPannel_, true);
    tf_->resignFirstResponder();
    eViewStatus_ = GroupChatViewAnimating; // the keyboard's hiding may have reset it
    const int slide = beginSlide();
    const qreal full = viewBounds(view()).height();
    ViewAnimation::animateWithDuration(
        kSlideMs,
        [&] {
            setSlideHeight(full - kMoreBoxHeight);
            setViewFrame(magicBox_, QRectF(0, full - kMoreBoxHeight, kWidth, kMoreBoxHeight));
        },
        [self = QPointer(this), slide](bool) {
            if (self && self->isLatestSlide(slide)) {
                self->chattingView_->showLatestCell(false);
                self->eViewStatus_ = GroupChatViewMoreBox;
            }
        });
    chattingView_->showLatestCell(true);
}

// Lifts the bar with the keyboard, whoever raised it. Both panels vanish at once rather than slide
// out, as the keyboard comes up over their place.
void LuvoGroupChatViewController::keyboardWillShow(const Notification& notification)
{
    if (eViewStatus_ == GroupChatViewReadOnly)
        return;
    eViewStatus_ = GroupChatViewAnimating;
    setViewHidden(magicBox_, true);
    setViewHidden(emotionPannel_, true);
    setSendButtonShown(true);
    const QRectF end = notification.userInfo.value(QLatin1String(kKeyboardFrameEndUserInfoKey)).toRectF();
    const double seconds = notification.userInfo.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble();
    // The notification gives seconds and the animation takes milliseconds: 0.25 becomes 250, so
    // the bar keeps pace with the keyboard.
    pullUpViewWithAnimationHeight(qint64(seconds * 1000), end.height(), GroupChatViewKeyboard);
}

// Shortens the content by `height`, the part covered at the bottom, and takes `finalStatus` when
// the slide ends, unless a later slide has begun. `beforeAnimation` may be empty. The target comes
// from the stored full height, so a slide from an already raised bar does not subtract twice.
void LuvoGroupChatViewController::pullUpViewWithAnimationHeight(qint64 durationMs, qreal height, int finalStatus,
                                                                std::function<void()> beforeAnimation)
{
    chattingView_->showLatestCell(false);
    if (beforeAnimation)
        beforeAnimation();
    const qreal target = heightBackupForViewForSlideUse_ - height;
    const int slide = beginSlide();
    ViewAnimation::animateWithDuration(
        durationMs, [&] { setSlideHeight(target); },
        [self = QPointer(this), finalStatus, slide](bool) {
            if (!self || !self->isLatestSlide(slide))
                return;
            self->chattingView_->showLatestCell(false);
            self->eViewStatus_ = finalStatus;
        });
}

void LuvoGroupChatViewController::keyboardWillHide(const Notification&)
{
    // A read-only screen has no bar left to bring down.
    if (eViewStatus_ != GroupChatViewReadOnly)
        resetViewWithAnimation();
}

// Slides the content back to full height and both panels below the edge. It does nothing when the
// bar is already down, the screen is read-only, or another slide is running, so callers need not
// check the status.
void LuvoGroupChatViewController::resetViewWithAnimation()
{
    if (eViewStatus_ == GroupChatViewNormal || eViewStatus_ == GroupChatViewAnimating ||
        eViewStatus_ == GroupChatViewReadOnly)
        return;
    eViewStatus_ = GroupChatViewAnimating;
    const int slide = beginSlide();
    const qreal full = viewBounds(view()).height();
    ViewAnimation::animateWithDuration(
        kSlideMs,
        [&] {
            setSlideHeight(full);
            setViewFrame(emotionPannel_, QRectF(0, full, kWidth, viewBounds(emotionPannel_).height()));
            setViewFrame(magicBox_, QRectF(0, full, kWidth, kMoreBoxHeight));
        },
        [self = QPointer(this), slide](bool) {
            // A later slide (the more box raised as the keyboard went) owns the bar now.
            if (!self || !self->isLatestSlide(slide))
                return;
            // Settled just at the end, so the panels stay visible while they slide out. Typing or
            // voice input remains as chosen.
            self->eViewStatus_ = GroupChatViewNormal;
            setViewHidden(self->emotionPannel_, true);
            setViewHidden(self->magicBox_, true);
            self->setSendButtonShown(false);
        });
}

// With the keyboard up, giving up the focus is enough: its hiding leads to
// resetViewWithAnimation(). An open panel sends no such notification, so it is closed directly.
void LuvoGroupChatViewController::dragingBegan()
{
    if (tf_ && tf_->isFirstResponder())
        tf_->resignFirstResponder();
    else
        resetViewWithAnimation();
}

// ---- Navigation bar ---------------------------------------------------------------------------------------

bool LuvoGroupChatViewController::navigationBlocked() const
{
    // Also refuses taps while the root view takes no touches, as the navigation bar's buttons do
    // not ask that view themselves. view() is not const, hence the cast.
    return inputBlocked() || !isUserInteractionEnabled(const_cast<LuvoGroupChatViewController*>(this)->view());
}

void LuvoGroupChatViewController::onBackButtonTaped(QObject* sender)
{
    if (!navigationBlocked())
        LuvoBaseViewController::onBackButtonTaped(sender);
}

// Shows the group's details without stacking a second detail screen over one below this chat. For
// group 7, [detail 7, chat] goes back to the detail; [detail 5, chat] has both replaced by a new
// detail 7; with no detail below, a new one is pushed over the chat.
void LuvoGroupChatViewController::onRightBarBtn()
{
    if (navigationBlocked())
        return;
    tf_->resignFirstResponder();
    NavigationController* nav = navigationController();
    LuvoEntryPoints* app = context().app;
    if (!nav || !app)
        return;
    // Copied out because the loop below may pop this very screen; after that it works with locals
    // alone.
    const int group = groupObject_->groupID;
    for (ViewController* screen : nav->viewControllers()) {
        if (screen == this)
            break;
        auto* detail = qobject_cast<LuvoGroupDetailViewController*>(screen);
        if (!detail)
            continue;
        if (detail->groupID() == group) {
            nav->popToViewController(detail, true);
            return;
        }
        // Pops this chat and then the other group's detail, before the new one goes in. The return
        // matters too: the search must not go on over a changed stack.
        nav->popToViewController(detail, false);
        nav->popViewController(false);
        if (ViewController* fresh = app->makeGroupDetailViewController(group))
            nav->pushViewController(fresh, false);
        return;
    }
    if (ViewController* fresh = app->makeGroupDetailViewController(group))
        (app->navController() ? app->navController() : nav)->pushViewController(fresh, true);
}

// ---- Removed, dissolved, quit ------------------------------------------------------------------------------

void LuvoGroupChatViewController::readOnly()
{
    // Set first, because giving up the focus below may report the keyboard's hiding, and the
    // keyboard handlers leave the layout alone just in this state.
    eViewStatus_ = GroupChatViewReadOnly;
    voice_->abort();
    dismissPicker();
    tf_->resignFirstResponder();
    // Clears the panels and whatever else lies directly on the root view. The bar is not among
    // these; it goes with viewForSlideUse_ below.
    for (QWidget* child : subviews(view())) {
        if (child != viewForSlideUse_ && child != chattingView_)
            removeFromSuperview(child);
    }
    // Moved to the root view before its old parent is removed, or the list would go with it.
    addSubview(view(), chattingView_);
    if (viewForSlideUse_)
        removeFromSuperview(viewForSlideUse_);
    chattingView_->setShrink(0);
    setViewFrame(chattingView_, QRectF(0, 0, kWidth, viewBounds(view()).height()));
}

// Ends the chat when the user was removed or the group dissolved. If this screen is on top, a
// notice comes first and its button leads to readOnly(); if it is covered or there is no
// navigation, it turns read-only at once.
void LuvoGroupChatViewController::onGroupGone(bool destroyed)
{
    if (eViewStatus_ == GroupChatViewReadOnly)
        return;
    // A dissolved group has no details left to open; a removed user keeps the button.
    if (destroyed)
        dismissRightBarItem();
    LuvoEntryPoints* app = context().app;
    NavigationController* nav = app ? app->navController() : nullptr;
    if (!nav || nav->topViewController() != this) {
        readOnly();
        return;
    }
    showRemovedNotice(destroyed ? localizedString(QStringLiteral("This group is dismissed"))
                                : localizedString(QStringLiteral("You have been kicked out the group")));
}

void LuvoGroupChatViewController::showRemovedNotice(const QString& content)
{
    tf_->resignFirstResponder();
    LuvoNoticeView* notice = LuvoNoticeView::loadFromNib();
    notice->setObjectName(QStringLiteral("removedNotice"));
    // A tap beside the notice must not close it: the confirm button is what makes the screen
    // read-only.
    notice->setClickBackgroundToCancel(false);
    notice->showPlainTextNoticeView(view(), QString(), content, QString(), localizedString(QStringLiteral("I Got It")),
                                    0, this);
}

bool LuvoGroupChatViewController::noticeViewClickedConfirmBtn(LuvoNoticeView* noticeView, Button*)
{
    readOnly();
    noticeView->dismissNoticeView();
    return true;
}

// Recording and the picker are ended while the screen is still in place. With no replacement
// given, the screens above this one stay, and this one is just taken out from under them.
void LuvoGroupChatViewController::onQuitted()
{
    voice_->abort();
    dismissPicker();
    removeSelfFromNavigation(nullptr);
}

// ---- Resending ------------------------------------------------------------------------------------------

void LuvoGroupChatViewController::tryAgain(const JyChatRecordPtr& record)
{
    if (!record)
        return;
    // The failed record stays in the table until the user picks "重发".
    tf_->resignFirstResponder();
    auto* sheet =
        new JyActionSheet(localizedString(QStringLiteral("发送失败")), this, localizedString(QStringLiteral("Cancel")),
                          QString(), {localizedString(QStringLiteral("重发"))});
    sheet->setObjectName(QStringLiteral("resendSheet"));
    // The record waits here for the sheet's answer, and the sheet is remembered so that the answer
    // can be told from that of another sheet with the same delegate.
    resendRecord_ = record;
    actionSheetTryAgain_ = sheet;
    sheet->showInView(view());
}

void LuvoGroupChatViewController::actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex)
{
    auto* sheet = qobject_cast<JyActionSheet*>(actionSheet);
    if (!sheet || sheet != actionSheetTryAgain_)
        return;
    // Whatever was tapped other than the resend button drops the waiting record; the failed row
    // stays as it is.
    if (buttonIndex != sheet->firstOtherButtonIndex()) {
        resendRecord_.reset();
        return;
    }
    // Read and emptied in one step, so a second report of the same tap finds null and sends
    // nothing twice.
    const JyChatRecordPtr old = std::exchange(resendRecord_, nullptr);
    if (!old)
        return;
    if (old->kind() == JyBaseChatRecord::Kind::Text) {
        // The static cast checks nothing itself; the kind tested above is what makes it valid.
        dataSource_->resendText(std::static_pointer_cast<JyTextRecord>(old));
    } else {
        resendMedia(old);
    }
    chattingView_->reloadData();
    chattingView_->showLatestCell(true);
}

// ---- Enlarged text, pictures full-screen -------------------------------------------------------------------

void LuvoGroupChatViewController::onTextRecordDoubleTaped(const std::shared_ptr<JyTextRecord>& record)
{
    QWidget* root = context().app ? context().app->windowView() : nullptr;
    if (!record || !root)
        return;
    // Laid over the whole window rather than this screen's view, so the text covers the navigation
    // bar too. It starts transparent for the fade below.
    auto* zoomed = new View(viewBounds(root), root);
    zoomed->setObjectName(QStringLiteral("zoomedText"));
    setViewBackgroundColor(zoomed, Qt::white);
    setViewAlpha(zoomed, 0);
    // Starts with a generous height of 1000 so the text can be laid out before it is measured. It
    // is then cut to the size it needs and centred: in a view 320 wide, the text gets at most 300.
    auto* label = new RichTextLabel(QRectF(0, 0, viewBounds(view()).width() - 20, 1000), zoomed);
    QFont font = label->font();
    font.setPixelSize(kFontSize);
    label->setFont(font);
    label->setImageProvider(JyChatView::emoticonPicture);
    label->setComponents(RichTextLabel::extractTextStyle(record->strTextHtml()));
    setViewFrame(label,
                 QRectF(QPointF(), label->optimumSize().boundedTo(QSizeF(viewBounds(view()).width() - 20, 1000))));
    setViewCenter(label, viewBounds(zoomed).center());
    // Added after the label and so above it: a tap anywhere, on the text too, closes the view.
    auto* catcher = new Button(viewBounds(zoomed), zoomed);
    catcher->setObjectName(QStringLiteral("zoomedTextCatcher"));
    catcher->addTarget(this, [this, zoomed](Button*) { onViewZoomedTextTaped(zoomed); });
    zoomed->show();
    ViewAnimation::animateWithDuration(300, [&] { setViewAlpha(zoomed, 1); });
}

void LuvoGroupChatViewController::onViewZoomedTextTaped(QWidget* zoomed)
{
    // Two quick taps start two fades; the handler that ends later finds null if the view has been
    // deleted by then.
    QPointer<QWidget> view = zoomed;
    ViewAnimation::animateWithDuration(
        300, [&] { setViewAlpha(zoomed, 0); },
        [view](bool) {
            if (view)
                removeFromSuperview(view);
        });
}

void LuvoGroupChatViewController::onPortraitTapped(int userId)
{
    if (LuvoEntryPoints* app = context().app)
        app->showNameCard(userId);
}

void LuvoGroupChatViewController::onImageRecordTapped(const std::shared_ptr<JyImageRecord>& record)
{
    // The viewer's page number is the record's position among the picture rows alone, compared by
    // pointer. A record that is no longer among them opens nothing.
    const auto& pictures = dataSource_->rows().imageRecords();
    const auto at = std::find(pictures.begin(), pictures.end(), record);
    LuvoEntryPoints* app = context().app;
    NavigationController* nav = app && app->navController() ? app->navController() : navigationController();
    if (at == pictures.end() || !nav)
        return;
    // The viewer takes the whole screen: the keyboard goes, and the bar with it.
    if (tf_)
        tf_->resignFirstResponder();
    // Captures nothing, so it does not depend on this screen. A picture whose address is not on
    // the media host is not requested.
    auto* browser = new PhotoBrowser(this, [](ImageView* view, const QString& url) {
        if (LuvoTools::isMediaHostUrl(url))
            WebImage::setImageWithURL(view, url);
    });
    browser->setInitialPageIndex(int(at - pictures.begin()));
    nav->pushViewController(browser, true);
}

// Counted anew at each call, not fixed when the viewer opens, so it agrees with the list that
// photoBrowserPhotoAtIndex() reads.
int LuvoGroupChatViewController::numberOfPhotosInPhotoBrowser(PhotoBrowser*)
{
    return int(dataSource_->rows().imageRecords().size());
}

QString LuvoGroupChatViewController::photoBrowserPhotoAtIndex(PhotoBrowser*, int index)
{
    const auto& pictures = dataSource_->rows().imageRecords();
    // The range is checked against the rows as they are now; an index outside it yields a null
    // string.
    if (index < 0 || index >= int(pictures.size()))
        return {};
    return pictures[size_t(index)]->strImageUrl;
}
