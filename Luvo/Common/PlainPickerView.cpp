#include "Luvo/Common/PlainPickerView.h"

#include "platform/uikit/label.h"

PlainPickerView::PlainPickerView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    setViewBackgroundColor(this, Qt::white);
    loop_ = new MagnifierView;
    loop_->setViewToMagnify(this);
}

PlainPickerView::~PlainPickerView()
{
    // The loupe lives in the superview, but belongs to the picker.
    delete loop_.data();
}

void PlainPickerView::showAtIndex(int row)
{
    for (WheelView* wheel : tables_)
        removeFromSuperview(wheel);
    tables_.clear();
    const int columns = askOptional(dataSource_.get(), [this](PlainPickerViewDataSource& d) {
                            return d.numberOfComponentsInPickerView(this);
                        }).value_or(1);
    const QRectF frame = viewFrame(this);
    const qreal width = columns > 0 ? frame.width() / columns : 0;
    for (int c = 0; c < columns; ++c) {
        auto* wheel = new WheelView(QRectF(c * width, 0, width, viewBounds(this).height()), row);
        tables_.append(wheel);
        wheel->setDelegate(this);
        wheel->reloadData();
        addSubview(this, wheel);
    }
    placeShades();
    loupeTask_.cancel();
    loupeTask_ = Clock::after(kLoupeDelayMs, this, [this] { showLoupe(); });
}

void PlainPickerView::placeShades()
{
    const QRectF bounds = viewBounds(this);
    const qreal shadeHeight = bounds.height() / 2 - kBandHeight / 2;
    if (!upShadow_) {
        auto shade = [](const QString& name) {
            auto* view = new ImageView;
            if (const ImagePtr image = Image::imageNamed(name))
                view->setImage(image->stretchableImageWithLeftCapWidthTopCapHeight(5, 30));
            return view;
        };
        // Made once: building the columns again keeps one pair.
        upShadow_ = shade(QStringLiteral("upshadow.png"));
        downShadow_ = shade(QStringLiteral("downshadow.png"));
    }
    setViewFrame(upShadow_, {0, 0, bounds.width(), shadeHeight});
    setViewFrame(downShadow_, {0, bounds.height() / 2 + kBandHeight / 2, bounds.width(), shadeHeight});
    // The shades lie over the wheels; touches go through them to the wheel below.
    for (ImageView* shade : {upShadow_, downShadow_}) {
        setUserInteractionEnabled(shade, false);
        addSubview(this, shade);
    }
}

void PlainPickerView::showLoupe()
{
    if (QWidget* parent = superview(this))
        addSubview(parent, loop_);
    loop_->setTouchPoint(kLoupePoint);
    loop_->update();
}

void PlainPickerView::reloadData()
{
    for (WheelView* wheel : tables_)
        wheel->reloadData();
}

void PlainPickerView::reloadDataInComponent(int component)
{
    if (component >= 0 && component < tables_.size())
        tables_[component]->reloadData();
}

int PlainPickerView::numberOfRowsOfWheelView(WheelView* wheel)
{
    const int component = int(tables_.indexOf(wheel));
    return askOptional(
               dataSource_.get(),
               [&](PlainPickerViewDataSource& d) { return d.pickerViewNumberOfRowsInComponent(this, component); })
        .value_or(0);
}

QWidget* PlainPickerView::wheelViewViewForRowAtIndex(WheelView* wheel, int index)
{
    const int component = int(tables_.indexOf(wheel));
    if (QWidget* view = askOptional(delegate_.get(), [&](PlainPickerViewDelegate& d) {
                            return d.pickerViewViewForRowForComponent(this, index, component);
                        }).value_or(nullptr))
        return view;
    auto* label = new Label(QRectF(0, 0, 320, kRowHeight));
    label->setText(askOptional(delegate_.get(), [&](PlainPickerViewDelegate& d) {
                       return d.pickerViewTitleForRowForComponent(this, index, component);
                   }).value_or(QStringLiteral("")));
    label->setTextAlignment(Qt::AlignHCenter);
    return label;
}

void PlainPickerView::wheelViewDidScroller(WheelView*)
{
    loop_->setTouchPoint(kLoupePoint);
    loop_->update();
}

void PlainPickerView::wheelViewDidSelectedRowAtIndex(WheelView* wheel, int index)
{
    const int component = int(tables_.indexOf(wheel));
    if (PlainPickerViewDelegate* delegate = delegate_.get())
        delegate->pickerViewDidSelectRowInComponent(this, index, component);
}
