/*
 * Builds the tile of one seat or parking spot, with its picture, name line and action button
 * chosen by a style number. The name label and button are made for each style, while the avatar
 * view and the car view exist for one style each. The constructor sets up looks only: names,
 * photos and the tap action are not filled in here.
 */
#include "Luvo/RoomSeats/LuvoSofaAndParkButton.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/string_table.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

namespace {

constexpr QRectF kNameLabelFrame(0, 72, 80, 15);
constexpr qreal kNameLabelFontSize = 13;
// Centred in the 80-point width that the name label spans: 15 + 50 + 15. The car picture fits the
// same width with 2.5 on either side.
constexpr QRectF kButtonFrame(15, 90, 50, 22);
constexpr qreal kButtonTitleFontSize = 14;
constexpr QRectF kAvatarFrame(10, 10, 55, 55);
constexpr QRectF kSeatBadgeFrame(13, 20, 52, 45);
constexpr QRectF kFreeFrame(32, 20, 30, 26);
constexpr qreal kFreeFontSize = 12;
constexpr QRectF kCarImageViewFrame(2.5, 15, 75, 40);
const QColor kTakenTitle(255, 196, 36);

// For fixed artwork that is never changed afterwards, so the callers need not keep the returned
// view.
ImageView* addPicture(QWidget* tile, const QRectF& frame, const char* name)
{
    auto* picture = new ImageView(frame, tile);
    picture->setImage(Image::imageNamed(QLatin1String(name)));
    return picture;
}

} // namespace

LuvoSofaAndParkButton::LuvoSofaAndParkButton(int style, QWidget* parent) : Button(parent), style_(style)
{
    nameLabel_ = new Label(kNameLabelFrame, this);
    nameLabel_->setObjectName(QStringLiteral("spotNameLabel"));
    nameLabel_->setTextColor(LuvoPalette::kDimText);
    nameLabel_->setTextAlignment(Qt::AlignHCenter);
    nameLabel_->setFont(systemFontOfSize(kNameLabelFontSize));
    setViewBackgroundColor(nameLabel_, Qt::transparent);

    button_ = new Button(kButtonFrame, this);
    button_->setObjectName(QStringLiteral("spotBidButton"));
    button_->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
    button_->setTitleColorForState(Qt::white, ControlStateHighlighted);
    // An unknown style ends here with a name label and a button that has neither title nor
    // background, and no picture.
    if (style < EmptySeat || style > Spot)
        return;

    switch (style) {
    case EmptySeat: addPicture(this, kAvatarFrame, "sfcw-btn4"); break;
    case Seat:
        // Made for Seat alone, so code that sets an avatar must first make sure the tile has this
        // view.
        avaterImageView_ = new ImageView(kAvatarFrame, this);
        avaterImageView_->setObjectName(QStringLiteral("avaterImageView"));
        // Slightly more than half of the 55-point side, which makes the picture a circle. Clipping
        // is needed for that, and also because ScaleAspectFill lets a picture that is not square
        // run past the frame.
        ViewLayer::of(avaterImageView_)->setCornerRadius(28);
        setClipsToBounds(avaterImageView_, true);
        avaterImageView_->setContentMode(ContentMode::ScaleAspectFill);
        break;
    case FreeSpot: {
        addPicture(this, kSeatBadgeFrame, "sfcw-btn3");
        auto* free = new Label(kFreeFrame, this);
        free->setObjectName(QStringLiteral("freeLabel"));
        free->setText(localizedString(QStringLiteral("free")));
        free->setTextColor(Qt::white);
        free->setFont(systemFontOfSize(kFreeFontSize));
        setViewBackgroundColor(free, Qt::transparent);
        break;
    }
    case Spot:
        // Made for Spot alone; the picture of the parked car is set later through this pointer.
        carImageView_ = new ImageView(kCarImageViewFrame, this);
        carImageView_->setObjectName(QStringLiteral("carImageView"));
        break;
    }
    // The title depends on the kind of place and the colours on whether it is taken. FreeSpot, for
    // example, gets "Scramble" in the accent colour, and Seat gets "Rush seat" in kTakenTitle.
    const bool seat = style == EmptySeat || style == Seat;
    button_->setTitleForState(localizedString(seat ? QStringLiteral("Rush seat") : QStringLiteral("Scramble")));
    // An empty place has the blue button, an occupied one the orange, seats and spots alike.
    const bool empty = style == EmptySeat || style == FreeSpot;
    button_->setTitleColorForState(empty ? LuvoPalette::kAccent : kTakenTitle);
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        button_, empty ? QStringLiteral("sfcw-btn1-n") : QStringLiteral("sfcw-btn2-n"),
        empty ? QStringLiteral("sfcw-btn1-p") : QStringLiteral("sfcw-btn2-p"));
}
