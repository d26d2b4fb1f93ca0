#include "Luvo/Common/JyMagicPannel.h"

#include "platform/clock.h"
#include "platform/uikit/label.h"

#include <algorithm>

namespace {

const QColor kTitleColour(130, 130, 130);
constexpr EdgeInsets kImageInsets{14, 14, 24, 14};
// The title moves under the icon.
constexpr EdgeInsets kTitleInsets{68, -125, 0, 0};

// The icon fills the square its insets leave (shrunk to fit, proportions kept) and the title is
// centred across the whole cell under it, the title's top and bottom insets kept: a left inset of
// -125 only means "under the icon", which the toolkit's side-by-side layout would take literally
// and push the title out of the cell.
class PanelButton : public JyBadgeBtn {
public:
    using JyBadgeBtn::JyBadgeBtn;

protected:
    void layoutContent(QRectF* image, QRectF* title) const override
    {
        const QRectF bounds(QPointF(), viewFrame(this).size());
        if (image) {
            const QRectF box = insetRect(bounds, imageEdgeInsets());
            QSizeF size = currentImage() ? currentImage()->size() : QSizeF();
            if (size.width() > box.width() || size.height() > box.height())
                size = size.scaled(box.size(), Qt::KeepAspectRatio);
            *image = QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                            size.height());
        }
        if (title) {
            const EdgeInsets insets = titleEdgeInsets();
            *title = QRectF(0, insets.top, bounds.width(), std::max(0.0, bounds.height() - insets.top - insets.bottom));
        }
    }
};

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
    auto* button = new PanelButton(QRectF(0, 0, kCellWidth, kCellHeight));
    button->setTitleFont(systemFontOfSize(15));
    button->setTitleForState(title);
    button->setTitleColorForState(kTitleColour);
    button->setImageForState(Image::imageNamed(icon));
    button->setImageEdgeInsets(kImageInsets);
    button->setTitleEdgeInsets(kTitleInsets);
    if (target && action)
        button->addTarget(target, std::move(action));
    addSubview(this, button);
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
    int n = 0;
    for (JyBadgeBtn* button : btnArray_) {
        if (isViewHidden(button))
            continue;
        setViewFrame(button, {(n % kColumns) * kCellWidth, (n / kColumns) * kCellHeight, kCellWidth, kCellHeight});
        ++n;
    }
    const int rows = (n + kColumns - 1) / kColumns;
    setContentSize({Screen::kWidth, rows * kCellHeight});
}
