#include "Luvo/GroupChat/LuvoEmojView.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_loader.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kViewIconImageFrame(22, 22, 80, 80);
constexpr qreal kNameLabelFontSize = 15;
constexpr qreal kDescLabelFontSize = 12;
constexpr QRectF kProgressViewFrame(114, 94, 150, 8);
constexpr QRectF kPreviewFrame(12.5, 0, 50, 50);
constexpr qreal kNameFontSize = 12;

constexpr qreal kDescWidth = 200;

} // namespace

// ---- Information page ------------------------------------------------------------------------------

LuvoEmojInfoView::LuvoEmojInfoView(const QRectF& frame, QWidget* parent) : LuvoEmojView(frame, parent)
{
    setObjectName(QStringLiteral("emojInfoView"));
    imgViewIcon_ = new ImageView(kViewIconImageFrame, this);
    imgViewIcon_->setObjectName(QStringLiteral("emojInfoIcon"));
    imgViewIcon_->setContentMode(ContentMode::ScaleAspectFit);
    lblName_ = new Label(QRectF(114, 20, kDescWidth, 22), this);
    lblName_->setObjectName(QStringLiteral("emojInfoName"));
    lblName_->setFont(boldSystemFontOfSize(kNameLabelFontSize));
    lblDesc_ = new Label(QRectF(114, 44, kDescWidth, 36), this);
    lblDesc_->setObjectName(QStringLiteral("emojInfoDesc"));
    lblDesc_->setFont(systemFontOfSize(kDescLabelFontSize));
    lblDesc_->setTextColor(LuvoPalette::kDarkText);
    lblDesc_->setNumberOfLines(2);
    btnBuy_ = new Button(QRectF(114, 84, 80, kButtonHeight), this);
    btnBuy_->setObjectName(QStringLiteral("emojBuyButton"));
    const ImagePtr background = Image::imageNamed(QStringLiteral("emoj_bg_btn_download"));
    if (background)
        btnBuy_->setBackgroundImageForState(background->stretchableImageWithLeftCapWidthTopCapHeight(
            int(background->size().width() / 2), int(background->size().height() / 2)));
    btnBuy_->setTitleColorForState(Qt::white);
    btnBuy_->addTarget(this, [this](Button*) {
        if (delegate)
            delegate->didClickBtnBuyInEmojInfoView(this);
    });
    progressView_ = new JyProgressView(kProgressViewFrame, this);
    progressView_->setObjectName(QStringLiteral("emojProgress"));
    progressView_->awakeFromNib();
    ViewLayer::of(progressView_)->setCornerRadius(4);
    setViewHidden(progressView_, true);
}

bool LuvoEmojInfoView::layoutWithEmojObj(const LuvoEmojPackPtr& pack)
{
    if (!pack)
        return false;
    emojPackObj = pack;
    currentPageNumber = 1;
    WebImage::setImageWithURL(imgViewIcon_, LuvoEmojManager::sharedInstance()->imageUrlWithImageNameAndEmojId(
                                                pack->icon_120, pack->facePackId));
    lblName_->setText(pack->name);
    lblDesc_->setText(pack->desc);
    if (pack->fileStatus == LuvoEmojPackObject::kDownloading)
        setProgress(pack->downloadProgress);
    else
        layoutBtnBuy(pack);
    return true;
}

void LuvoEmojInfoView::layoutBtnBuy(const LuvoEmojPackPtr& pack)
{
    if (!pack)
        return;
    const bool download = (pack->isOrder && pack->fileStatus == LuvoEmojPackObject::kNotDownloaded) || pack->price == 0;
    const QString title =
        download
            ? localizedString(QStringLiteral("Download"))
            : localizedString(QStringLiteral("%dVevAv")).replace(QStringLiteral("%d"), QString::number(pack->price));
    btnBuy_->setTitleForState(title);
    const qreal width = textSize(title, btnBuy_->titleFont(), QSizeF(kDescWidth, kButtonHeight)).width() + 20;
    setViewFrame(btnBuy_, QRectF(114, 84, width, kButtonHeight));
    setViewHidden(btnBuy_, false);
    setViewHidden(progressView_, true);
}

void LuvoEmojInfoView::setProgress(float progress)
{
    if (!emojPackObj || !emojPackObj->isOrder)
        return;
    if (progress > 0) {
        setViewHidden(btnBuy_, true);
        setViewHidden(progressView_, false);
        progressView_->setPercent(progress);
    } else {
        setViewHidden(btnBuy_, false);
        progressView_->setPercent(0);
        setViewHidden(progressView_, true);
    }
}

void LuvoEmojInfoView::failedToDownloadEmoj()
{
    setProgress(0);
    layoutBtnBuy(emojPackObj);
}

// ---- A page of a downloaded pack ---------------------------------------------------------------------

bool LuvoEmojDetailView::layoutEmojDetailViewAndPage(const LuvoEmojPackPtr& pack, int page)
{
    if (!pack || page < 1 || page > pack->pageNumber)
        return false;
    setObjectName(QStringLiteral("emojDetailView"));
    emojPackObj = pack;
    currentPageNumber = page;
    arrEmojObjs = LuvoEmojManager::sharedInstance()->emojObjsForEmojPackInPage(pack, page);
    for (int k = 0; k < arrEmojObjs.size(); ++k) {
        const LuvoEmojObjectPtr emoj = arrEmojObjs.at(k);
        auto* cell = new JyButton(
            QRectF(10 + kCell.width() * (k % 4), 5 + kCell.height() * (k / 4), kCell.width(), kCell.height()), this);
        cell->setObjectName(QStringLiteral("emojCell%1").arg(k));
        auto* preview = new ImageView(kPreviewFrame, cell);
        preview->setContentMode(ContentMode::ScaleAspectFit);
        // Decoded off the main thread at the preview's pixels: a pack's pictures are outside bytes.
        ImageLoader::imageWithContentsOfFileAsync(
            preview, emoj->emojPngPath, ImageLoader::pixelsForPoints(viewFrame(preview).size()),
            ImageLoader::kIconLimits, [preview](const ImagePtr& image) { preview->setImage(image); });
        setUserInteractionEnabled(preview, false);
        auto* name = new Label(QRectF(0, 50, kCell.width(), 17), cell);
        name->setFont(systemFontOfSize(kNameFontSize));
        name->setTextColor(LuvoPalette::kDarkText);
        name->setTextAlignment(Qt::AlignHCenter);
        name->setText(emoj->emojName);
        setUserInteractionEnabled(name, false);
        cell->addTarget(this, [this, emoj](Button*) {
            if (delegate)
                delegate->emojDetailViewDidClickEmoj(this, emoj);
        });
    }
    return true;
}
