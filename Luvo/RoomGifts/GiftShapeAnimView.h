// Copies of the gift's small image flying into the figure of the gift count (the counts that
// have a figure: 50, 99, 100, 300, 520, 999, 1314, 3344), for 6 seconds. The figure says the
// count, so no count badge.
#pragma once

#include "Luvo/RoomGifts/GiftCocos2dAnimView.h"

class GiftShapeAnimView : public GiftCocos2dAnimView {
public:
    static constexpr qint64 kPlayTimeMs = 6000;

    using GiftCocos2dAnimView::GiftCocos2dAnimView;

    void runAnimSync() override;
    scene2d::Scene* createScene(const QString& filePath) override;
    void addCountView(QWidget* view) override { Q_UNUSED(view); }
};
