// One gift of the full-screen gift panel: its icon (from the image loader), name and price, and a
// frame that shows while it is the selected gift. The cell's tag is the gift's id; a tap on it is
// reported through `setTapped`.
#pragma once

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>

class LuvoGiftSelectPanelCell : public View {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 60;
    static constexpr qreal kHeight = 90;

    // `giftCost`: the price as text; the cell adds the currency.
    static LuvoGiftSelectPanelCell* createWithGiftImageUrlGiftTextGiftCost(const QString& giftImageUrl,
                                                                           const QString& giftText,
                                                                           const QString& giftCost);
    void updateWithGiftImageUrlGiftTextGiftCost(const QString& giftImageUrl, const QString& giftText,
                                                const QString& giftCost);
    // Shows / hides the selection frame.
    void updateViewIfClick();
    void updateViewIfNotClick();

    void setTapped(std::function<void(LuvoGiftSelectPanelCell*)> tapped) { tapped_ = std::move(tapped); }

    ImageView* giftImageView() const { return giftImageView_; }
    Label* giftTextLabel() const { return giftTextLabel_; }
    Label* giftCostLabel() const { return giftCostLabel_; }
    View* backgroundView() const { return backgroundView_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LuvoGiftSelectPanelCell();

    QPointer<ImageView> giftImageView_;
    QPointer<Label> giftTextLabel_;
    QPointer<Label> giftCostLabel_;
    QPointer<View> backgroundView_;
    std::function<void(LuvoGiftSelectPanelCell*)> tapped_;
};
