// One gift on a page of the room's gift panel: the gift's icon as the button's picture, its name
// and its price (or, for a gift of the user's stock, how many are held) drawn under it, and a
// selection mark. `lock` is 0 when the viewer may send the gift, else why not (a `belong` code).
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include "platform/uikit/button.h"

#include <memory>

class GiftButton : public Button {
    Q_OBJECT
public:
    static constexpr int kStoreCatalogId = 9999;

    explicit GiftButton(const QRectF& frame, QWidget* parent = nullptr);

    const std::shared_ptr<GiftInfo>& info() const { return info_; }
    void setInfo(std::shared_ptr<GiftInfo> info);
    int lock() const { return lock_; }
    void setLock(int lock) { lock_ = lock; }
    // The two lines drawn under the icon ("" before the icon's answer came).
    QString nameLine() const;
    QString secondLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<GiftInfo> info_;
    int lock_ = 0;
};
