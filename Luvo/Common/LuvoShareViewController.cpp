/*
 * Lays out the compose screen, keeps the text within its limit and sends it through the Weibo
 * adapter of the screen's context. viewDidLoad reads the title, text, address, picture and
 * preselected type, so these are set before the view loads. The screen is the adapters' delegate
 * only between appearing and disappearing, and through it learns how a binding or a send ended.
 * Sending needs the Weibo button selected, which happens at load, by a tap that passes the auth
 * check, or after a completed binding.
 */
#include "Luvo/Common/LuvoShareViewController.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

// Frames, font sizes and colours of the views below.
namespace {

constexpr QRectF kThumbnailViewFrame(20, 20, 120, 120);
constexpr QRectF kTextViewFrame(150, 20, 150, 120);
const QColor kBorder(211, 211, 211);
constexpr QRectF kSinaWeiboButtonFrame(20, 160, 40, 40);
constexpr QRectF kCountLabelFrame(220, 170, 80, 20);
constexpr qreal kCountLabelFontSize = 12;

} // namespace

namespace {

SinaWeiboAuth* sinaweibo(const LuvoScreenContext& context)
{
    return context.web ? context.web->sinaweibo() : nullptr;
}

TencentAuth* tencent(const LuvoScreenContext& context)
{
    return context.web ? context.web->tencent() : nullptr;
}

} // namespace

LuvoShareViewController::LuvoShareViewController()
{
    setRightBarItemAction(localizedString(QStringLiteral("Send")), [this] { onSendBtnClicked(); });
}

void LuvoShareViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(strTitle_);
    // An address of 20 characters leaves 136 - 20 = 116 for the text.
    textLimitedLength_ = kMessageLimit - int(msgUrl_.size());
    QWidget* root = view();

    backgroundView_ = new ImageView(viewBounds(root));
    LuvoIconManager::setImageViewWithImageName(backgroundView_, QStringLiteral("fx-bg-1"));
    addSubview(root, backgroundView_);

    thumbnailView_ = new ImageView(kThumbnailViewFrame);
    thumbnailView_->setObjectName(QStringLiteral("thumbnailView"));
    addSubview(root, thumbnailView_);

    textView_ = new TextView(kTextViewFrame);
    textView_->setObjectName(QStringLiteral("shareTextView"));
    addSubview(root, textView_);

    if (screenShotImage_) {
        thumbnailView_->setImage(
            ImageTools::imageByScalingProportionallyToMinimumSize(*screenShotImage_, QSizeF(120, 120)));
        ViewLayer* layer = ViewLayer::of(thumbnailView_);
        layer->setCornerRadius(5);
        layer->setBorderWidth(2);
        layer->setBorderColor(kBorder);
    } else {
        // Without a picture the text view takes over the thumbnail's place: its left edge moves
        // from 150 to 20 while the right edge stays at 300.
        thumbnailView_->setHidden(true);
        const QRectF frame = viewFrame(textView_);
        setViewFrame(textView_, {20, frame.y(), 280, frame.height()});
    }

    sinaWeiboButton_ = new Button(kSinaWeiboButtonFrame);
    sinaWeiboButton_->setObjectName(QStringLiteral("sinaWeiboButton"));
    sinaWeiboButton_->setBackgroundImageForState(ImageTools::imageNamed(QStringLiteral("wb-icon")));
    ViewLayer::of(sinaWeiboButton_)->setCornerRadius(8);
    sinaWeiboButton_->addTarget(this, [this](Button* sender) { onSinaWeiboButtonClicked(sender); });
    addSubview(root, sinaWeiboButton_);

    countLabel_ = new Label(kCountLabelFrame);
    countLabel_->setObjectName(QStringLiteral("countLabel"));
    countLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countLabel_->setFont(systemFontOfSize(kCountLabelFontSize));
    countLabel_->setTextColor(LuvoPalette::kSecondaryText);
    countLabel_->setHidden(true);
    addSubview(root, countLabel_);

    textView_->setDelegate(this);
    textView_->setText(msgText_);
    textView_->becomeFirstResponder();
    // Any other type, such as the default -1, leaves the button off.
    if (initSelBtnType_ == kSinaWeiboType)
        sinaWeiboButton_->setSelected(true);
    updateCount();
}

void LuvoShareViewController::viewDidAppear(bool animated)
{
    LuvoBaseViewController::viewDidAppear(animated);
    // The adapter is missing when the context has no web door or the door has no adapter yet.
    if (SinaWeiboAuth* weibo = sinaweibo(context()))
        weibo->setDelegate(this);
    if (TencentAuth* qq = tencent(context()))
        qq->setDelegate(this);
}

void LuvoShareViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    // Cleared so that the adapters don't keep a pointer to a screen that may be destroyed after it
    // leaves.
    if (SinaWeiboAuth* weibo = sinaweibo(context()))
        weibo->setDelegate(nullptr);
    if (TencentAuth* qq = tencent(context()))
        qq->setDelegate(nullptr);
}

bool LuvoShareViewController::textViewShouldChangeTextInRangeReplacementText(TextView* textView, TextRange range,
                                                                             const QString& text)
{
    // The length the text would have after the edit. With a limit of 116 and 115 characters typed,
    // one more is accepted and two are refused, but two may replace a selected one. QString counts
    // UTF-16 units, so an emoji outside the basic plane takes two.
    const qsizetype after = textView->text().size() - range.length + text.size();
    return after <= textLimitedLength_;
}

void LuvoShareViewController::textViewDidChange(TextView*)
{
    updateCount();
}

void LuvoShareViewController::updateCount()
{
    if (countLabel_ && textView_)
        countLabel_->setText(QString::number(textLimitedLength_ - textView_->text().size()));
}

// A tap on a selected button just deselects it. Otherwise the button turns on at once if the auth
// check passes; if not, it stays off until a binding completes.
void LuvoShareViewController::onSinaWeiboButtonClicked(Button* sender)
{
    if (sender->isSelected()) {
        sender->setSelected(false);
        return;
    }
    SinaWeiboAuth* weibo = sinaweibo(context());
    if (weibo && weibo->checkAuthStatus()) {
        sender->setSelected(true);
        return;
    }
    // Remembered so that otherPlatformDidBindCompleted knows which button to select.
    selBtn_ = sender;
    if (textView_)
        textView_->resignFirstResponder();
}

void LuvoShareViewController::onSendBtnClicked()
{
    if (textView_)
        textView_->resignFirstResponder();
    if (!sinaWeiboButton_ || !sinaWeiboButton_->isSelected()) {
        showToastView(localizedString(QStringLiteral("Choose site to share")));
        return;
    }
    if (!LuvoTools::checkNetworkConnection())
        return;
    SinaWeiboAuth* weibo = sinaweibo(context());
    if (!weibo)
        return;
    // Shown only after every early return, because the send's completion is what hides it, and
    // before the send, so that even an immediate completion finds it up.
    showLoadingView(localizedString(QStringLiteral("Sending ...")));
    const QString typed = textView_ ? textView_->text() : QString();
    // An emptied text view falls back to the text the screen was given. The address is appended
    // here and not shown in the text view, which is why the limit sets room aside for it.
    const QString text =
        (typed.isEmpty() ? msgText_ : typed) + luvo_tools_detail::localizedFormat("（address%@）", {msgUrl_});
    weibo->sendMessageTextAndImage(text, screenShotImage_);
}

void LuvoShareViewController::otherPlatformDidAutherized(OtherPlatformAuth*)
{
    showLoadingView(localizedString(QStringLiteral("Being bound ...")));
}

void LuvoShareViewController::otherPlatformDidBindCompleted(OtherPlatformAuth*, const QString& error)
{
    hideLoadingView();
    // A null string means success. An empty but non-null string would count as an error, so
    // adapters must pass QString() when the binding worked.
    if (!error.isNull())
        showToastView(error);
    else if (selBtn_)
        selBtn_->setSelected(true);
}

void LuvoShareViewController::otherPlatformDidSendMsgCompleted(OtherPlatformAuth*, bool success)
{
    hideLoadingView();
    // A failed send leaves the screen open with the text intact, so the user can try again.
    if (!success) {
        showToastView(localizedString(QStringLiteral("Share Failed")));
        return;
    }
    // Pops the top screen of the application's navigation controller, which works as intended
    // while this screen is on top of it.
    if (LuvoEntryPoints* app = context().app)
        if (NavigationController* nav = app->navController())
            nav->popViewController(true);
}
