// The "gift star" panel of the room: a bubble congratulating the host on being last week's star of
// some gifts, with up to six of those gifts' icons. Built once the host's star gifts are known,
// hidden until the room's star button shows it. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QList>
#include <QPointer>

#include <memory>

class LuvoGiftStarView : public ImageView {
    Q_OBJECT
public:
    static constexpr int kMaxIcons = 6;

    explicit LuvoGiftStarView(const QRectF& frame, QWidget* parent = nullptr);

    // The text for `nickName` and one icon per star gift, at most six.
    void initGiftStarPanel(const QString& nickName, const QList<std::shared_ptr<GiftInfo>>& giftStarArray);

    Label* titleLabel() const { return titleLabel_; }
    QList<ImageView*> icons() const;

private:
    QPointer<Label> titleLabel_;
};
