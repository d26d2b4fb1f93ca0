/*
 * Lays out icon buttons in a grid driven by one list, btnArray_, whose order is the order of the
 * cells. Adding, inserting, hiding and removing a button each change the list or the button's
 * hidden state and then call layoutButtons, which alone works out cell positions and content
 * height. The counts and the search by tag walk the same list, so they take in hidden buttons as
 * well.
 */
#include "Luvo/Common/JyMagicPannel.h"

#include "platform/clock.h"
#include "platform/uikit/label.h"

#include <algorithm>

namespace {

constexpr qreal kButtonTitleFontSize = 15;

const QColor kTitleColour(130, 130, 130);
constexpr EdgeInsets kImageInsets{14, 14, 24, 14};
// The title moves under the icon.
constexpr EdgeInsets kTitleInsets{68, -125, 0, 0};

} // namespace

JyMagicPannel::JyMagicPannel(const QRectF& frame, QWidget* parent) : ScrollView(frame, parent)
{
    // As the panel's owners expect: the background is set once the current turn of the main loop
    // has finished building the screen.
    Clock::after(0, this, [this] { viewDidLoad(); });
    layoutButtons();
}

void JyMagicPannel::viewDidLoad()
{
    setViewBackgroundColor(this, Qt::white);
}

JyBadgeBtn* JyMagicPannel::addButtonWithTitleAndIconAndTargetAndAction(const QString& title, const QString& icon,
                                                                       QObject* target, Action action)
{
    return insertButtonWithTitleAndIconAndTargetAndActionAtIndex(title, icon, target, std::move(action),
                                                                 int(btnArray_.size()));
}

JyBadgeBtn* JyMagicPannel::insertButtonWithTitleAndIconAndTargetAndActionAtIndex(const QString& title,
                                                                                 const QString& icon, QObject* target,
                                                                                 Action action, int index)
{
    auto* button = new JyBadgeBtn(QRectF(0, 0, kCellWidth, kCellHeight));
    button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
    button->setTitleForState(title);
    button->setTitleColorForState(kTitleColour);
    button->setImageForState(Image::imageNamed(icon));
    button->setImageEdgeInsets(kImageInsets);
    button->setTitleEdgeInsets(kTitleInsets);
    // With either one missing the button is still added and laid out, but no action is attached to
    // it.
    if (target && action)
        button->addTarget(target, std::move(action));
    addSubview(this, button);
    // A negative index is clamped to 0 and puts the button first. The frame given above is only a
    // size; the place in this list decides the cell.
    btnArray_.insert(std::clamp<qsizetype>(index, 0, btnArray_.size()), button);
    layoutButtons();
    return button;
}

void JyMagicPannel::hideButtonHidden(JyBadgeBtn* button, bool hidden)
{
    setViewHidden(button, hidden);
    layoutButtons();
}

void JyMagicPannel::removeButton(JyBadgeBtn* button)
{
    // The button must leave the list before the layout runs, or it would go on holding a cell.
    btnArray_.removeAll(button);
    removeFromSuperview(button);
    layoutButtons();
}

int JyMagicPannel::getBadgeButtonCount() const
{
    return int(std::count_if(btnArray_.begin(), btnArray_.end(), [](JyBadgeBtn* b) { return b->badge() != 0; }));
}

int JyMagicPannel::getNewTagButtonCount() const
{
    return int(std::count_if(btnArray_.begin(), btnArray_.end(), [](JyBadgeBtn* b) { return b->newTag(); }));
}

JyBadgeBtn* JyMagicPannel::findButton(int tag) const
{
    for (JyBadgeBtn* button : btnArray_)
        if (viewTag(button) == tag)
            return button;
    return nullptr;
}

void JyMagicPannel::layoutButtons()
{
    // Counts visible buttons only, so those after a hidden one move up. The sixth visible button
    // has n = 5: column 1, row 1, thus x 80 and y 90.
    int n = 0;
    for (JyBadgeBtn* button : btnArray_) {
        if (isViewHidden(button))
            continue;
        setViewFrame(button, {(n % kColumns) * kCellWidth, (n / kColumns) * kCellHeight, kCellWidth, kCellHeight});
        ++n;
    }
    // Rounds up to whole rows: 5 visible buttons give (5 + 3) / 4 = 2 rows, 180 high, and none
    // give height 0.
    const int rows = (n + kColumns - 1) / kColumns;
    setContentSize({Screen::kWidth, rows * kCellHeight});
}
