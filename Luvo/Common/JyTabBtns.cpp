/*
 * Builds a row of equally wide tabs and moves the choice between them. Taps and doAction both end
 * in btnAction, which marks the chosen button at once, slides the accent bar and calls the
 * delegate when the slide completes. animationRunning_ stays set from the choice until after that
 * call, so another choice made meanwhile, even from inside the delegate, is ignored.
 */
#include "Luvo/Common/JyTabBtns.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/label.h"

namespace {
constexpr qreal kButtonTitleFontSize = 15;

}

// Uses the row's present width and returns 0 for an empty row, which avoids dividing by zero.
qreal JyTabBtns::tabWidth() const
{
    return btns_.empty() ? 0 : viewFrame(this).width() / qreal(btns_.size());
}

std::optional<std::vector<JyInfoBtn*>> JyTabBtns::createButtonsDelegate(const QStringList& titles,
                                                                        UITabBtnsDelegate* delegate)
{
    if (titles.isEmpty())
        return std::nullopt;
    delegate_ = delegate;
    // The parent's width counts only if the row has already been added to it; otherwise the row
    // keeps its own width.
    const qreal width = superview(this) ? viewFrame(superview(this)).width() : viewFrame(this).width();
    setViewFrame(this, QRectF(0, 0, width, kHeight));
    setViewBackgroundColor(this, LuvoPalette::kScreenBackground);
    // Takes out the earlier buttons together with the old bar and bottom line, which are children
    // too, so that a rebuild doesn't stack a second set.
    for (QWidget* child : subviews(this))
        removeFromSuperview(child);
    btns_.clear();
    // A slide cut short by the rebuild may have left this set, and btnAction would then ignore
    // taps on the new tabs.
    animationRunning_ = false;

    const qreal tab = width / titles.size();
    std::vector<JyInfoBtn*> made;
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new JyInfoBtn(QRectF(tab * i, 0, tab, kHeight));
        button->setObjectName(QStringLiteral("tabButton%1").arg(i));
        button->setTitleForState(titles.at(i));
        button->setTitleColorForState(LuvoPalette::kSecondaryText);
        button->setTitleColorForState(LuvoPalette::kSecondaryText, ControlStateHighlighted);
        button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
        button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
        button->setIndex(i);
        button->addTarget(this, [this](Button* sender) { btnAction(static_cast<JyInfoBtn*>(sender)); });
        addSubview(this, button);
        btns_.emplace_back(button);
        made.push_back(button);
    }
    // The bar covers the middle 40% of the first tab and ends at the row's lower edge (33 + 3 =
    // 36). For a tab 160 wide it starts at 48 and is 64 wide.
    auto* focus = new View(QRectF(0.3 * tab, 33, 0.4 * tab, 3));
    setViewBackgroundColor(focus, LuvoPalette::kAccent);
    addSubview(this, focus);
    focus_ = focus;
    auto* line = new View(QRectF(0, kHeight - LuvoPalette::kHairlineWidth, width, LuvoPalette::kHairlineWidth));
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    addSubview(this, line);
    return made;
}

void JyTabBtns::doAction(int index)
{
    if (index >= 0 && index < int(btns_.size()) && btns_[index])
        btnAction(btns_[index]);
}

int JyTabBtns::index() const
{
    for (const auto& button : btns_) {
        if (button && button->isSelected())
            return button->index();
    }
    return -1;
}

void JyTabBtns::btnAction(JyInfoBtn* button)
{
    // Choosing the current tab again does nothing, so the delegate isn't told twice.
    if (animationRunning_ || button->isSelected())
        return;
    for (const auto& other : btns_) {
        if (!other)
            continue;
        other->setSelected(other == button);
        setUserInteractionEnabled(other, other != button);
    }
    animationRunning_ = true;
    const qreal tab = tabWidth();
    QPointer<JyTabBtns> self(this);
    QPointer<JyInfoBtn> chosen(button);
    ViewAnimation::animateWithDuration(
        kSlideDurationMs,
        [&] {
            if (focus_) {
                QRectF frame = viewFrame(focus_);
                // Keeps the 0.3 margin used when the bar was made: tab 1 at 160 wide gives 160 +
                // 48 = 208.
                frame.moveLeft(tab * button->index() + 0.3 * tab);
                setViewFrame(focus_, frame);
            }
        },
        [self, chosen](bool) {
            // The row or the button may be destroyed during the slide; a button that is gone is
            // not reported.
            if (!self)
                return;
            if (chosen)
                callOptional(self->delegate(),
                             [&](UITabBtnsDelegate& d) { d.onBtnTabbedIndex(chosen, chosen->index()); });
            self->animationRunning_ = false;
        });
}
