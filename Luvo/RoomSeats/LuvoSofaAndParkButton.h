// One tile of the room's seat area: a sofa seat or a parking spot with its picture, the holder's
// name and a small bid button. The seat area sets the frame (a quarter of its width), the tag and
// the actions; the tile only draws. Styles: 0 empty seat, 1 occupied seat (round avatar),
// 2 free spot, 3 occupied spot (the car); any other style gives only the name and an untitled
// bid button. Main thread only.
#pragma once

#include "platform/uikit/button.h"

#include <QPointer>

class ImageView;
class Label;

class LuvoSofaAndParkButton : public Button {
    Q_OBJECT
public:
    enum Style { EmptySeat = 0, Seat = 1, FreeSpot = 2, Spot = 3 };

    explicit LuvoSofaAndParkButton(int style, QWidget* parent = nullptr);
    static LuvoSofaAndParkButton* initWithSpotStyle(int style) { return new LuvoSofaAndParkButton(style); }

    int spotStyle() const { return style_; }
    // Style 1 only; nullptr otherwise.
    ImageView* avaterImageView() const { return avaterImageView_; }
    void setAvaterImageView(ImageView* view) { avaterImageView_ = view; }
    // Style 3 only; nullptr otherwise.
    ImageView* carImageView() const { return carImageView_; }
    void setCarImageView(ImageView* view) { carImageView_ = view; }
    Label* nameLabel() const { return nameLabel_; }
    void setNameLabel(Label* label) { nameLabel_ = label; }
    Button* button() const { return button_; }
    void setButton(Button* button) { button_ = button; }

private:
    int style_;
    QPointer<ImageView> avaterImageView_;
    QPointer<ImageView> carImageView_;
    QPointer<Label> nameLabel_;
    QPointer<Button> button_;
};
