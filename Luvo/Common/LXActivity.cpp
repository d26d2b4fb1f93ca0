/*
 * Builds the whole sheet in its constructor: it filters the target table, stacks title, icon grid
 * and cancel button inside a white panel, and starts the panel's slide up from the bottom edge.
 * LXActivityHeight_ is the running height that the building methods share, so they must run in
 * that order. A tapped target goes through onButtonTapped to the delegate and then closes the
 * sheet, while the cancel button and the dimmed cover go straight to onCancelTapped.
 */
#include "Luvo/Common/LXActivity.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "platform/outside_platforms.h"
#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/window.h"

#include <QMouseEvent>

#include <cmath>

namespace {

constexpr qreal kFontSize = 16;
const QColor kLabelText(168, 168, 168);
constexpr qreal kLabelFontSize = 11;
constexpr qreal kCancelTitleFontSize = 18;

// The order here is the order in the grid. The first number travels as the button's tag to the
// delegate, so it must stay the same even if entries are moved.
constexpr LXActivity::Target kTargets[] = {
    {0, textKey("Weixin"), "wx-icon"},   {1, textKey("Weixin Circle"), "pyq-icon"},
    {2, textKey("QQ space"), "kj-icon"}, {3, textKey("Sina weibo"), "wb-icon"},
    {4, textKey("SMS"), "dx-icon"},
};

bool isShown(const LXActivity::Target& target)
{
    switch (target.index) {
    case 0:
    case 1: return WeChatLibrary::isWXAppInstalled();
    case 2: return QQLibrary::isQQInstalled() || QQLibrary::isQZoneInstalled();
    // An index without a case of its own is shown on every device, so a new target that depends on
    // an installed client needs a case here.
    default: return true;
    }
}

// The panel swallows taps so that only the dimmed cover cancels.
class Panel : public View {
public:
    explicit Panel(LXActivity* sheet) : sheet_(sheet) {}

protected:
    // Qt passes a mouse event that a widget ignores on to its parent, here the sheet, whose
    // release handler closes it. Accepting both press and release keeps taps between the icons
    // from doing that.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (sheet_)
            sheet_->tappedBackGroundView();
    }

private:
    QPointer<LXActivity> sheet_;
};

} // namespace

QList<LXActivity::Target> LXActivity::availableTargets()
{
    QList<Target> targets;
    for (const Target& target : kTargets)
        if (isShown(target))
            targets << target;
    return targets;
}

LXActivity::LXActivity(const QString& title, LXActivityDelegate* delegate, const QString& cancelButtonTitle)
{
    // Set first, because the building methods take their widths and positions from it.
    screenBounds_ = QRectF(0, 0, Window::kWidth, Window::kHeight);
    QStringList titles;
    QStringList imageNames;
    QList<int> indexes;
    // The three lists run in parallel: entry i of each belongs to the same target.
    for (const Target& target : availableTargets()) {
        titles << localizedString(QLatin1String(target.titleKey));
        imageNames << QLatin1String(target.iconName);
        indexes << target.index;
    }
    setObjectName(QStringLiteral("shareSheet"));
    setViewFrame(this, screenBounds_);
    ViewLayer::of(this)->setBackgroundColor(LuvoPalette::kDimmingOverlay);
    if (delegate)
        delegate_ = delegate;
    creatButtonsWithTitleWithSubTitleCancelButtonTitleShareButtonTitlesWithShareButtonImagesNameWithShareButtonIndex(
        title, QString(), cancelButtonTitle, titles, imageNames, indexes);
}

void LXActivity::
    creatButtonsWithTitleWithSubTitleCancelButtonTitleShareButtonTitlesWithShareButtonImagesNameWithShareButtonIndex(
        const QString& title, const QString& subTitle, const QString& cancelButtonTitle, const QStringList& titles,
        const QStringList& imageNames, const QList<int>& indexes)
{
    const qreal width = screenBounds_.width();
    const qreal height = screenBounds_.height();
    auto* panel = new Panel(this);
    panel->setObjectName(QStringLiteral("backGroundView"));
    backGroundView_ = panel;
    // Starts with no height at the lower edge of the screen; the children are placed in the
    // panel's own coordinates, so they move with it.
    setViewFrame(panel, {0, height, width, 0});
    ViewLayer::of(panel)->setBackgroundColor(Qt::white);
    addSubview(this, panel);

    if (!title.isEmpty())
        creatTitleLabelWith(title);
    if (!titles.isEmpty())
        creatShareLabelWithColumnAndLine(titles, imageNames, indexes);
    if (!cancelButtonTitle.isEmpty())
        creatCancelButtonWith(cancelButtonTitle);

    // Older platforms draw the sheet under a visible status bar.
    const qreal shown = LXActivityHeight_ + (LuvoTools::isIOS7() ? 0 : 20);
    // The final height is known only after all parts have added theirs. Five targets with a cancel
    // button and no title give 205 + 46 = 251, and the panel's top ends that far above the bottom
    // of the screen.
    ViewAnimation::animateWithDuration(kAnimationMs, [&] { setViewFrame(panel, {0, height - shown, width, shown}); });
}

void LXActivity::creatTitleLabelWith(const QString& title)
{
    const QFont font = systemFontOfSize(kFontSize);
    const qreal labelWidth = std::trunc(screenBounds_.width() - 80);
    const qreal labelHeight = textSize(title, font, {labelWidth, 1000}).height();
    auto* label = new Label(QRectF(40, 15, labelWidth, labelHeight));
    label->setObjectName(QStringLiteral("shareTitleLabel"));
    label->setFont(font);
    label->setTextColor(kLabelText);
    label->setTextAlignment(Qt::AlignCenter);
    label->setNumberOfLines(1);
    label->setText(title);
    addSubview(backGroundView_, label);
    isHadTitle_ = true;
    // Leaves 15 above and below the text: a label 20 high brings the running height to 15 + 20 +
    // 15 = 50, where the grid then starts.
    LXActivityHeight_ = viewFrame(label).bottom() + 15;
}

void LXActivity::creatShareLabelWithColumnAndLine(const QStringList& titles, const QStringList& imageNames,
                                                  const QList<int>& indexes)
{
    // The distance between the left edges of neighbouring columns, for three buttons of 50 between
    // side margins of 40. At a width of 320 it is 45 + 50 = 95, so the columns start at 40, 135
    // and 230, and the last one ends at 280.
    const qreal pitch = std::trunc((screenBounds_.width() - 80 - 150) * 0.5) + 50;
    const int count = int(titles.size());
    for (int i = 1; i <= count; ++i) {
        // i counts from 1, and so do rows and columns: button 3 is row 1, column 3, and button 4
        // is row 2, column 1.
        const int row = (i + 2) / 3;
        const int column = i % 3 == 0 ? 3 : i % 3;
        // Below a title the first row starts at the running height, without one at 85 - 50 = 35.
        // The running height must not change inside this loop, since each row is measured from it.
        const qreal y = isHadTitle_ ? LXActivityHeight_ + row * kRowHeight - kRowHeight : row * kRowHeight - 50;
        auto* button = new Button(QRectF((column - 1) * pitch + 40, y, kButtonSide, kButtonSide));
        button->setObjectName(QStringLiteral("shareButton%1").arg(indexes[i - 1]));
        button->setBackgroundImageForState(ImageTools::imageNamed(imageNames[i - 1]));
        setViewTag(button, indexes[i - 1]);
        button->addTarget(this, [this](Button* sender) { onButtonTapped(sender); });
        addSubview(backGroundView_, button);

        // 20 wider than the icon and starting 10 further left, so the text is centred under it.
        auto* label = new Label(QRectF((column - 1) * pitch + 30, viewFrame(button).bottom(), 70, 20));
        label->setFont(systemFontOfSize(kLabelFontSize));
        label->setTextColor(LuvoPalette::kDimText);
        label->setTextAlignment(Qt::AlignCenter);
        label->setText(titles[i - 1]);
        addSubview(backGroundView_, label);
    }
    // Rounds up to whole rows: 5 targets make 2 rows, which without a title take 170 + 35 = 205.
    const int rows = (count + 2) / 3;
    LXActivityHeight_ = isHadTitle_ ? LXActivityHeight_ + rows * kRowHeight : rows * kRowHeight + 35;
    isHadShareButton_ = true;
}

void LXActivity::creatCancelButtonWith(const QString& cancelButtonTitle)
{
    const qreal width = screenBounds_.width();
    auto* line = new View(QRectF(0, LXActivityHeight_ - 0.6, width, 0.6));
    ViewLayer::of(line)->setBackgroundColor(LuvoPalette::kHairline);
    addSubview(backGroundView_, line);

    // With neither title nor icons above it, the button starts at 20 and the panel becomes 46 + 40
    // = 86 high, which leaves 20 free above and below.
    const bool placed = isHadTitle_ || isHadShareButton_;
    auto* cancel = new Button(QRectF(0, placed ? LXActivityHeight_ : 20, width, kCancelButtonHeight));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setTitleForState(cancelButtonTitle);
    cancel->setTitleFont(systemFontOfSize(kCancelTitleFontSize));
    cancel->setTitleColorForState(LuvoPalette::kSecondaryText);
    cancel->setBackgroundImageForState(ImageTools::imageWithColorAndSize(LuvoPalette::kHairline, {width, 46}),
                                       ControlStateHighlighted);
    setViewTag(cancel, kCancelButtonTag);
    // The cancel button closes the sheet directly, like the cover: the delegate is not told.
    cancel->addTarget(this, [this](Button*) { onCancelTapped(); });
    addSubview(backGroundView_, cancel);
    LXActivityHeight_ += placed ? kCancelButtonHeight : kCancelButtonHeight + 40;
    isHadCancelButton_ = true;
}

void LXActivity::showInView(QWidget* view)
{
    if (!view)
        return;
    addSubview(view, this);
}

void LXActivity::onButtonTapped(Button* button)
{
    // The delegate may destroy the sheet while it handles the tap, so the sheet is checked again
    // before it is closed.
    QPointer<LXActivity> self(this);
    if (LXActivityDelegate* delegate = delegate_.get()) {
        const int tag = viewTag(button);
        // The sheet's own cancel button has a separate handler and doesn't come through here; this
        // branch answers a caller that passes a button with a negative tag.
        if (tag < 0)
            callOptional(delegate, [](LXActivityDelegate& d) { d.didClickOnCancelButton(); });
        else
            delegate->didClickOnImageIndex(tag);
    }
    if (self)
        onCancelTapped();
}

void LXActivity::onCancelTapped()
{
    // Further taps during the slide out are ignored. The flag is never cleared, so a sheet serves
    // for one showing and a new one is needed for the next.
    if (closing_)
        return;
    closing_ = true;
    QPointer<LXActivity> self(this);
    ViewAnimation::animateWithDuration(
        kAnimationMs,
        [&] {
            setViewFrame(backGroundView_, {0, screenBounds_.height(), screenBounds_.width(), 0});
            setViewAlpha(this, 0);
        },
        [self](bool) {
            // The sheet may already have been destroyed with its parent before the 250 ms are
            // over.
            if (self)
                removeFromSuperview(self);
        });
}

void LXActivity::mousePressEvent(QMouseEvent* event)
{
    // Accepted so that the press doesn't travel on to the view the sheet was added to.
    event->accept();
}

void LXActivity::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    onCancelTapped();
}
