#include "Luvo/GroupChat/LuvoEmojTag.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kImageViewFrame(15.5, 4.5, 27, 27);
constexpr QRectF kNewLabelFrame(35, 2, 21, 12);
constexpr qreal kNewLabelFontSize = 6;
const QColor kBackground(237, 94, 160);
const QColor kSelectedBackground(0, 0, 0, 20);

constexpr qint64 kMaxIconBytes = 512 * 1024;

ImageLoader::Limits iconLimits()
{
    ImageLoader::Limits limits = ImageLoader::kIconLimits;
    limits.maxFileBytes = kMaxIconBytes;
    return limits;
}

} // namespace

LuvoEmojTag::LuvoEmojTag(const LuvoEmojPackPtr& pack, QWidget* parent)
    : View(QRectF(0, 0, kWidth, kHeight), parent), emojPackObj_(pack)
{
    setObjectName(pack ? QStringLiteral("emojTag%1").arg(pack->facePackId) : QStringLiteral("emojTagClassic"));
    imageView_ = new ImageView(kImageViewFrame, this);
    imageView_->setContentMode(ContentMode::ScaleAspectFit);
    auto* line = new View(QRectF(kWidth - 0.6, 0, 0.6, kHeight), this);
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    // Over the whole tag, so the strip's drags still cancel a tap as they do a button's.
    auto* tapArea = new Button(QRectF(0, 0, kWidth, kHeight), this);
    tapArea->addTarget(this, [this](Button*) {
        if (action_)
            action_(this);
    });
    if (!pack) {
        image_ = LuvoIconManager::getEmotionIcon(0);
        resetImage();
        return;
    }
    QPointer<LuvoEmojTag> self(this);
    const QString url =
        LuvoEmojManager::sharedInstance()->imageUrlWithImageNameAndEmojId(pack->icon_60, pack->facePackId);
    if (!url.isEmpty())
        WebImage::imageWithURLAsync(this, url, ImageLoader::pixelsForPoints(viewFrame(imageView_).size()), iconLimits(),
                                    [self](const ImagePtr& image) {
                                        if (!self)
                                            return;
                                        self->image_ = image;
                                        self->resetImage();
                                    });
    if (pack->isNew) {
        lblNew_ = new Label(kNewLabelFrame, this);
        lblNew_->setObjectName(QStringLiteral("emojNewLabel"));
        lblNew_->setText(QStringLiteral("NEW"));
        lblNew_->setTextColor(Qt::white);
        lblNew_->setFont(systemFontOfSize(kNewLabelFontSize));
        lblNew_->setTextAlignment(Qt::AlignHCenter);
        ViewLayer* layer = ViewLayer::of(lblNew_);
        layer->setBackgroundColor(kBackground);
        layer->setCornerRadius(6);
        setUserInteractionEnabled(lblNew_, false);
    }
}

void LuvoEmojTag::setSelected(bool selected)
{
    selected_ = selected;
    setViewBackgroundColor(this, selected ? kSelectedBackground : QColor(Qt::transparent));
}

void LuvoEmojTag::resetImage()
{
    if (!image_) {
        imageView_->setImage(nullptr);
        return;
    }
    const bool grey = emojPackObj_ && emojPackObj_->fileStatus == LuvoEmojPackObject::kNotDownloaded;
    imageView_->setImage(grey ? ImageTools::convertToGrayscale(*image_) : image_);
}

void LuvoEmojTag::setNewTagDisappeared()
{
    if (lblNew_)
        removeFromSuperview(lblNew_);
    lblNew_ = nullptr;
}
