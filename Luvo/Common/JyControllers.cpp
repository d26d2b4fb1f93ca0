#include "Luvo/Common/JyControllers.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoPalette.h"

#include "platform/diagnostics.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <cmath>

namespace {

const QColor kBackground(227, 227, 227);
const QColor kTitle(128, 128, 128);

// Set while the empty-list placeholder is what hides the table.
constexpr const char* kHiddenByPlaceholder = "luvoHiddenByPlaceholder";

} // namespace

// --- JyBadgeBtn ----------------------------------------------------------------------------------

QRectF JyBadgeBtn::cornerFrame(const QSizeF& size) const
{
    // Centred 15 points in from the right edge and 14 down, then moved by the offset.
    const qreal width = viewFrame(this).width();
    return {width - size.width() / 2 - 15 + posOffset_.width(), 14 - size.height() / 2 + posOffset_.height(),
            size.width(), size.height()};
}

void JyBadgeBtn::countSubviews()
{
    // Badge and mark go above whatever the button holds when first needed.
    if (subViewCount_ < 0)
        subViewCount_ = int(subviews(this).size());
}

void JyBadgeBtn::setBadge(int badge)
{
    if (badgeLocked_)
        return;
    countSubviews();
    if (badge == badge_)
        return;
    badge_ = stupidMode_ && badge != 0 ? -1 : badge;
    if (badge_ == 0) {
        if (lblBadge_)
            removeFromSuperview(lblBadge_);
        lblBadge_ = nullptr;
        return;
    }
    const qreal h = badgeHeight_;
    if (!lblBadge_) {
        auto* label = new Label;
        setViewBackgroundColor(label, LuvoPalette::kBadgePink);
        label->setTextColor(Qt::white);
        label->setTextAlignment(Qt::AlignHCenter);
        label->setFont(systemFontOfSize(h - 4));
        setClipsToBounds(label, true);
        insertSubviewAtIndex(this, label, subViewCount_);
        lblBadge_ = label;
    }
    QString text;
    QSizeF size;
    if (badge_ > maxBadge_) {
        text = QStringLiteral("%1+").arg(maxBadge_);
        size = {2 * h, h};
    } else if (badge_ == maxBadge_) {
        text = QString::number(badge_);
        size = {1.5 * h, h};
    } else if (badge_ < 1) {
        const qreal side = stupidMode_ ? 9 : h;
        size = {side, side};
    } else {
        text = QString::number(badge_);
        size = {h, h};
    }
    lblBadge_->setText(text);
    ViewLayer::of(lblBadge_)->setCornerRadius(size.height() / 2);
    setViewFrame(lblBadge_, cornerFrame(size));
}

void JyBadgeBtn::setNewTag(bool on)
{
    if (on == newTag_)
        return;
    newTag_ = on;
    countSubviews();
    if (!on) {
        if (imgNewTag_)
            removeFromSuperview(imgNewTag_);
        imgNewTag_ = nullptr;
        return;
    }
    auto* mark = new ImageView(Image::imageNamed(QStringLiteral("new_tag.png")));
    setViewFrame(mark, cornerFrame(viewFrame(mark).size()));
    insertSubviewAtIndex(this, mark, subViewCount_ + 1);
    imgNewTag_ = mark;
}

void JyBadgeBtn::setPosOffset(const QSizeF& offset)
{
    if (offset == posOffset_)
        return;
    const QSizeF delta = offset - posOffset_;
    for (QWidget* view : {static_cast<QWidget*>(lblBadge_.data()), static_cast<QWidget*>(imgNewTag_.data())})
        if (view)
            setViewFrame(view, viewFrame(view).translated(delta.width(), delta.height()));
    posOffset_ = offset;
}

// --- JyView --------------------------------------------------------------------------------------

JyView::~JyView()
{
    LUVO_LOG(QStringLiteral("JyView - dealloc"));
}

// --- JyTableView ---------------------------------------------------------------------------------

int JyTableView::sectionCount()
{
    return askOptional(dataSource(), [this](TableViewDataSource& d) { return d.numberOfSectionsInTableView(this); })
        .value_or(1);
}

void JyTableView::setPlaceHolderEnabled(bool enabled)
{
    if (enabled == placeHolderEnabled_)
        return;
    placeHolderEnabled_ = enabled;
    // A placeholder stands for one empty list; several sections never get one.
    if (sectionCount() != 1)
        placeHolderEnabled_ = false;
    reloadPlaceHolder();
}

void JyTableView::setCustumDefaultView(QWidget* view)
{
    if (view == custumDefaultView_.get())
        return;
    if (sectionCount() == 1) {
        if (QWidget* old = custumDefaultView_.get())
            removeFromSuperview(old);
        custumDefaultView_ = view;
    } else {
        custumDefaultView_ = nullptr;
    }
    reloadPlaceHolder();
}

void JyTableView::takeOffScreen()
{
    if (QWidget* custom = custumDefaultView_.get())
        removeFromSuperview(custom);
    if (defaultView_)
        removeFromSuperview(defaultView_);
    defaultView_ = nullptr;
}

void JyTableView::reloadPlaceHolder()
{
    // Off, or rows to show: no placeholder, and the table shows its rows. Off, a table shows again
    // only when the placeholder had hidden it: one its owner hid stays hidden.
    TableViewDataSource* source = dataSource();
    if (!placeHolderEnabled_ || (source && source->tableViewNumberOfRowsInSection(this, 0) > 0)) {
        takeOffScreen();
        if (placeHolderEnabled_ || property(kHiddenByPlaceholder).toBool())
            setViewHidden(this, false);
        setProperty(kHiddenByPlaceholder, false);
        return;
    }
    QWidget* placeholder = custumDefaultView_.get();
    if (placeholder) {
        if (defaultView_)
            removeFromSuperview(defaultView_);
        defaultView_ = nullptr;
    } else {
        if (!defaultView_)
            defaultView_ = new ImageView(Image::imageNamed(QStringLiteral("nothing_at_all")));
        placeholder = defaultView_;
    }
    if (QWidget* parent = superview(this)) {
        insertSubviewAboveSubview(parent, placeholder, this);
        setViewHidden(placeholder, false);
        setViewCenter(placeholder, viewCenter(this));
    }
    setViewHidden(this, true);
    setProperty(kHiddenByPlaceholder, true);
}

void JyTableView::reloadData()
{
    TableView::reloadData();
    reloadPlaceHolder();
}

// --- JyProgressView ------------------------------------------------------------------------------

void JyProgressView::awakeFromNib()
{
    const QRectF bounds = viewBounds(this);
    setViewBackgroundColor(this, kBackground);
    ViewLayer::of(this)->setCornerRadius(bounds.height() / 2);
    if (!fgView_) {
        fgView_ = new View(bounds);
        addSubview(this, fgView_);
    }
    setViewFrame(fgView_, bounds);
    setViewBackgroundColor(fgView_, LuvoPalette::kAccent);
    ViewLayer::of(fgView_)->setCornerRadius(bounds.height() / 2);
}

void JyProgressView::setPercent(float percent)
{
    if (percent == percent_)
        return;
    percent_ = percent;
    if (!fgView_)
        return;
    QRectF frame = viewFrame(fgView_);
    // Half a point rounds away from zero.
    frame.setWidth(std::round(viewFrame(this).width() * percent));
    setViewFrame(fgView_, frame);
}

// --- Lines and border ----------------------------------------------------------------------------

void JyHorizontalLine::awakeFromNib()
{
    QRectF frame = viewFrame(this);
    frame.setHeight(LuvoPalette::kHairlineWidth);
    setViewFrame(this, frame);
    setViewBackgroundColor(this, LuvoPalette::kHairline);
}

void JyVerticalLine::awakeFromNib()
{
    QRectF frame = viewFrame(this);
    frame.setWidth(LuvoPalette::kHairlineWidth);
    setViewFrame(this, frame);
    setViewBackgroundColor(this, LuvoPalette::kHairline);
}

void JyBorderButton::awakeFromNib()
{
    ViewLayer* layer = ViewLayer::of(this);
    layer->setBorderWidth(LuvoPalette::kHairlineWidth);
    layer->setBorderColor(LuvoPalette::kHairline);
}

// --- JyCapBtn ------------------------------------------------------------------------------------

JyCapBtn::JyCapBtn(QWidget* parent) : Button(parent)
{
    setCapEnabled(true);
}

JyCapBtn::JyCapBtn(const QRectF& frame, QWidget* parent) : Button(frame, parent)
{
    setCapEnabled(true);
}

void JyCapBtn::setCapEnabled(bool enabled)
{
    if (enabled == capEnabled_)
        return;
    capEnabled_ = enabled;
    ViewLayer* layer = ViewLayer::of(this);
    if (enabled) {
        setTitleColorForState(LuvoPalette::kAccent, ControlStateNormal);
        setTitleColorForState(Qt::white, ControlStateHighlighted);
        setTitleColorForState(kTitle, ControlStateDisabled); // the platform's grey
        layer->setBackgroundColor(Qt::white);
        layer->setBorderWidth(1);
        layer->setBorderColor(LuvoPalette::kAccent);
        layer->setCornerRadius(viewFrame(this).height() / 2);
        layer->setMasksToBounds(true);
        setBackgroundImageForState(ImageTools::imageWithColorAndSize(LuvoPalette::kAccent, {2, 2}),
                                   ControlStateHighlighted);
    } else {
        for (int state : {ControlStateNormal, ControlStateHighlighted, ControlStateDisabled})
            setTitleColorForState(LuvoPalette::kDimText, state);
        layer->setBackgroundColor(Qt::transparent);
        layer->setBorderWidth(0);
        layer->setBorderColor(Qt::transparent);
        layer->setCornerRadius(0);
        layer->setMasksToBounds(false);
        setBackgroundImageForState(nullptr, ControlStateHighlighted);
    }
}

void JyCapBtn::setFrame(const QRectF& frame)
{
    setViewFrame(this, frame);
    if (capEnabled_)
        ViewLayer::of(this)->setCornerRadius(frame.height() / 2);
}

void JyCapBtn::resizeEvent(QResizeEvent* event)
{
    Button::resizeEvent(event);
    if (capEnabled_)
        ViewLayer::of(this)->setCornerRadius(viewFrame(this).height() / 2);
}

// --- UILabelInset --------------------------------------------------------------------------------

void UILabelInset::setInsets(const EdgeInsets& insets)
{
    insets_ = insets;
    update();
}

void UILabelInset::drawTextInRect(QPainter& painter, const QRectF& rect)
{
    Label::drawTextInRect(painter, insetRect(rect, insets_));
}

// --- UITouchScrollView ---------------------------------------------------------------------------

void UITouchScrollView::mousePressEvent(QMouseEvent* event)
{
    if (!isDragging()) {
        if (QWidget* next = parentWidget()) {
            const QPointF local = mapTo(next, event->position());
            QMouseEvent forwarded(event->type(), local, local, event->globalPosition(), event->button(),
                                  event->buttons(), event->modifiers());
            QCoreApplication::sendEvent(next, &forwarded);
        }
    }
    event->accept();
}
