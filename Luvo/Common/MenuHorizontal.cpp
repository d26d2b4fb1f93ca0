#include "Luvo/Common/MenuHorizontal.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/uikit/animation.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kFontSize = 14;

const QColor kSelectedTabColour(55, 167, 231);
constexpr qreal kRowWidth = Screen::kWidth;

} // namespace

MenuHorizontal::MenuHorizontal(const QRectF& frame, const QList<QVariantMap>& items, int titleWidth,
                               int selectViewWidth, QWidget* parent)
    : View(frame, parent), titleWidth_(titleWidth), selectViewWidth_(selectViewWidth)
{
    const qreal height = frame.height();
    scrollView_ = new ScrollView(QRectF(0, 0, frame.width(), height));
    scrollView_->setShowsHorizontalScrollIndicator(false);
    const int count = int(items.size());
    const int base = count <= 4 && count > 0 ? int(kRowWidth) / count : titleWidth;
    const QFont font = systemFontOfSize(kFontSize);
    qreal x = 0;
    for (int i = 0; i < count; ++i) {
        const QString title = items[i].value(QStringLiteral("TitleName")).toString();
        auto* tab = Button::buttonWithType(Button::Type::Custom);
        tab->setTitleFont(font);
        tab->setTitleForState(title);
        tab->setTitleColorForState(LuvoPalette::kSecondaryText, ControlStateNormal);
        tab->setTitleColorForState(kSelectedTabColour, ControlStateSelected);
        tab->addTarget(this, [this](Button* sender) { menuButtonClicked(sender); });
        setViewTag(tab, i);
        const qreal text = textWidth(title, font);
        const qreal width = int(text > base ? text + 10 : base);
        setViewFrame(tab, {x, 0, width, height});
        addSubview(scrollView_, tab);
        buttons_.append(tab);
        x += width;
        QVariantMap info = items[i];
        info.insert(QStringLiteral("totalWidth"), x);
        itemInfos_.append(info);
        if (i == 0) {
            selectView_ = new View(QRectF(0, 0, selectViewWidth, kBarHeight));
            setViewBackgroundColor(selectView_, LuvoPalette::kAccent);
            const QPointF centre = viewCenter(tab);
            setViewCenter(selectView_, {centre.x(), centre.y() + 16});
            addSubview(scrollView_, selectView_);
        }
    }
    auto* line = new View(QRectF(0, height - 1, frame.width(), LuvoPalette::kHairlineWidth));
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    addSubview(this, line);
    scrollView_->setContentSize({x, height});
    addSubview(this, scrollView_);
    totalWidth_ = x;
}

void MenuHorizontal::clickButtonAtIndex(int index)
{
    if (index >= 0 && index < buttons_.size())
        menuButtonClicked(buttons_[index]);
}

void MenuHorizontal::menuButtonClicked(Button* sender)
{
    const int index = viewTag(sender);
    changeButtonStateAtIndex(index);
    callOptional(delegate_.get(),
                 [index](MenuHorizontalDelegate& d) { d.didMenuHorizontalClickedButtonAtIndex(index); });
}

void MenuHorizontal::changeButtonStateAtIndex(int index)
{
    if (index < 0 || index >= buttons_.size())
        return;
    for (Button* tab : buttons_)
        tab->setSelected(false);
    Button* tab = buttons_[index];
    tab->setSelected(true);
    scrollToTab(index);
    ViewAnimation::animateWithDuration(kBarSlideMs, [&] {
        setViewCenter(selectView_, {viewCenter(tab).x(), viewCenter(selectView_).y()});
    });
}

void MenuHorizontal::scrollToTab(int index)
{
    if (index >= itemInfos_.size() || totalWidth_ <= kRowWidth)
        return;
    const qreal right = itemInfos_[index].value(QStringLiteral("totalWidth")).toDouble();
    const qreal x = rowOffsetForTab(right, scrollView_->contentSize().width());
    scrollView_->setContentOffset({x, scrollView_->contentOffset().y()}, true);
}

qreal MenuHorizontal::rowOffsetForTab(qreal tabRight, qreal contentWidth)
{
    if (tabRight < kNoScrollBelow)
        return 0;
    return tabRight + kLeftOfTab >= contentWidth ? contentWidth - kRowWidth : tabRight - kLeftOfTab;
}
