// The content of the card of a parked car (280 x 90): the car's icon and name, and its price.
// Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "platform/uikit/view.h"

class Label;

class LuvoCarCardView : public View {
    Q_OBJECT
public:
    explicit LuvoCarCardView(const ParkInfo& spot, QWidget* parent = nullptr);

    Label* nameLabel() const { return nameLabel_; }
    Label* priceLabel() const { return priceLabel_; }

private:
    Label* nameLabel_ = nullptr;
    Label* priceLabel_ = nullptr;
};
