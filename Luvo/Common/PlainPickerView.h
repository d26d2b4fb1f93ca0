// A picker of wheels: one WheelView per column side by side, each as wide as the picker divided by
// the column count, filled from a data source and a delegate shaped like the platform's picker.
// Shades cover what lies above and below the kBandHeight selection band, and a loupe
// (MagnifierView) over the band, in the picker's superview, magnifies the rows in it.
//
//   picker->setDataSource(this);
//   picker->setDelegate(this);
//   addSubview(sheet, picker);
//   picker->showAtIndex(0);   // builds the columns; the loupe follows kLoupeDelayMs later
//
// Without a data source the picker has one column of no rows; without a view or a title from the
// delegate a row is an empty centred label. Main thread only.
#pragma once

#include "Luvo/Common/MagnifierView.h"
#include "Luvo/Common/WheelView.h"

#include "platform/uikit/image_view.h"

class PlainPickerView;

class PlainPickerViewDataSource : public Protocol {
public:
    virtual int numberOfComponentsInPickerView(PlainPickerView* picker)
    {
        notImplemented();
        return 1;
    }
    virtual int pickerViewNumberOfRowsInComponent(PlainPickerView* picker, int component)
    {
        notImplemented();
        return 0;
    }
};

class PlainPickerViewDelegate : public Protocol {
public:
    virtual QString pickerViewTitleForRowForComponent(PlainPickerView* picker, int row, int component)
    {
        notImplemented();
        return {};
    }
    // A view of the caller's for the row; nullptr for a label with the title.
    virtual QWidget* pickerViewViewForRowForComponent(PlainPickerView* picker, int row, int component)
    {
        notImplemented();
        return nullptr;
    }
    virtual void pickerViewDidSelectRowInComponent(PlainPickerView* picker, int row, int component) {}
};

class PlainPickerView : public View, private WheelViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kRowWidth = 300;
    static constexpr qreal kRowHeight = 30;
    static constexpr qreal kBandHeight = 35;
    static constexpr qint64 kLoupeDelayMs = 200;
    // Where the loupe looks, in the picker's points (the band's centre in a 216-point picker).
    static constexpr QPointF kLoupePoint{160, 108};

    explicit PlainPickerView(const QRectF& frame, QWidget* parent = nullptr);
    ~PlainPickerView() override;

    PlainPickerViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(PlainPickerViewDelegate* delegate) { delegate_ = delegate; }
    PlainPickerViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDataSource(PlainPickerViewDataSource* dataSource) { dataSource_ = dataSource; }

    // Rebuilds every column with `row` as each wheel's row, and shows the loupe.
    void showAtIndex(int row);
    void reloadData();
    void reloadDataInComponent(int component);

    const QList<WheelView*>& tables() const { return tables_; }
    MagnifierView* loop() const { return loop_; }

private:
    int numberOfRowsOfWheelView(WheelView* wheel) override;
    QWidget* wheelViewViewForRowAtIndex(WheelView* wheel, int index) override;
    qreal rowWidthInWheelView(WheelView*) override { return kRowWidth; }
    qreal rowHeightInWheelView(WheelView*) override { return kRowHeight; }
    void wheelViewDidScroller(WheelView* wheel) override;
    void wheelViewDidSelectedRowAtIndex(WheelView* wheel, int index) override;
    void placeShades();
    void showLoupe();

    WeakDelegate<PlainPickerViewDelegate> delegate_;
    WeakDelegate<PlainPickerViewDataSource> dataSource_;
    QList<WheelView*> tables_;
    QPointer<MagnifierView> loop_;
    ImageView* upShadow_ = nullptr;
    ImageView* downShadow_ = nullptr;
    TaskHandle loupeTask_;
};
