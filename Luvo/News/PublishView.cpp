#include "Luvo/News/PublishView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"

namespace {

const QColor kBackground(255, 255, 255, 242);

constexpr qreal kIconSide = 60;
constexpr qreal kCellWidth = 80;
constexpr qreal kCellHeight = 96;
constexpr qreal kCloseSide = 44;

struct Entry {
    int tag;
    const char* label;
    const char* picture;
};
// In the order of the outlets: the first four are the animated set.
constexpr Entry kEntries[6] = {
    {PublishView::kTagImage, "Image", "publish_image"}, {PublishView::kTagPhoto, "TakePhoto", "publish_camera"},
    {PublishView::kTagLive, "直播", "publish_live"},    {PublishView::kTagVideo, "本地视频", "publish_video"},
    {PublishView::kTagTalk, "说说", "publish_talk"},    {PublishView::kTagKSong, "K歌", "publish_ksong"},
};

QRectF shrunk(const QRectF& frame)
{
    return QRectF(frame.center(), QSizeF(0, 0));
}

} // namespace

PublishView::PublishView(QWidget* parent) : View(parent)
{
    setObjectName(QStringLiteral("publishView"));
    setViewBackgroundColor(this, kBackground);
    container_ = new View(this);
    setViewFrame(container_, QRectF(0, 0, 3 * kCellWidth, 2 * kCellHeight));
    for (int i = 0; i < 6; ++i) {
        const qreal x = (i % 3) * kCellWidth;
        const qreal y = (i / 3) * kCellHeight;
        icons_[i] = new Button(QRectF(x + (kCellWidth - kIconSide) / 2, y + 4, kIconSide, kIconSide), container_);
        icons_[i]->setObjectName(QStringLiteral("publishIcon%1").arg(i));
        icons_[i]->setBackgroundImageForState(Image::imageNamed(QString::fromLatin1(kEntries[i].picture)));
        texts_[i] = new Button(QRectF(x, y + kIconSide + 8, kCellWidth, 22), container_);
        texts_[i]->setObjectName(QStringLiteral("publishText%1").arg(i));
        texts_[i]->setTitleColorForState(LuvoPalette::kBodyText);
        for (Button* b : {icons_[i], texts_[i]}) {
            setViewHidden(b, true);
            b->addTarget(this, [this](Button* sender) { onButton(sender); });
        }
    }
    btnClose_ = new Button(QRectF(0, 0, kCloseSide, kCloseSide), this);
    btnClose_->setObjectName(QStringLiteral("publishClose"));
    btnClose_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("publish_close")));
    btnClose_->addTarget(this, [this](Button* sender) { onButton(sender); });
}

void PublishView::showWithSizeDelegate(const QSizeF& size, PublishViewDelegate* delegate)
{
    delegate_ = delegate;
    setViewFrame(this, QRectF(QPointF(0, 0), size));
    setViewCenter(container_, QPointF(size.width() / 2, size.height() / 2));
    setViewFrame(btnClose_, QRectF((size.width() - kCloseSide) / 2, size.height(), kCloseSide, kCloseSide));

    // Before platform version 6 there is no film picking, so no local film entry.
    const int animated = LuvoTools::isIOS5orLower() ? 3 : 4;
    for (int i = 0; i < animated; ++i) {
        btnArrayIcon_ << icons_[i];
        btnArrayText_ << texts_[i];
    }
    for (int i = 0; i < 6; ++i) {
        texts_[i]->setTitleForState(localizedString(QString::fromUtf8(kEntries[i].label)));
        setViewTag(icons_[i], kEntries[i].tag);
        setViewTag(texts_[i], kEntries[i].tag);
    }
    setViewTag(btnClose_, kTagClose);
    openingAnimation(0);
    closeBtnAppear();
}

void PublishView::openingAnimation(int index)
{
    if (index >= btnArrayIcon_.size())
        return;
    Button* icon = btnArrayIcon_[index];
    const QRectF frame = viewFrame(icon);
    setViewFrame(icon, shrunk(frame));
    setViewHidden(icon, false);
    QPointer<PublishView> self(this);
    ViewAnimation::animateWithDuration(
        kStepMs, [icon, frame] { setViewFrame(icon, frame); },
        [self, index](bool) {
            if (!self)
                return;
            setViewHidden(self->btnArrayText_[index], false);
            self->openingAnimation(index + 1);
        });
}

void PublishView::closingAnimation(int index)
{
    if (index >= btnArrayIcon_.size())
        return;
    Button* icon = btnArrayIcon_[index];
    const QRectF frame = viewFrame(icon);
    QPointer<PublishView> self(this);
    ViewAnimation::animateWithDuration(
        kStepMs, [icon, frame] { setViewFrame(icon, shrunk(frame)); },
        [self, icon, frame, index](bool) {
            if (!self)
                return;
            setViewHidden(self->btnArrayText_[index], true);
            setViewHidden(icon, true);
            setViewFrame(icon, frame);
            self->closingAnimation(index + 1);
        });
}

void PublishView::closeBtnAppear()
{
    const QRectF frame = viewFrame(btnClose_);
    const qreal top = viewFrame(this).height() - frame.height();
    Button* close = btnClose_;
    ViewAnimation::animateWithDuration(
        slideMs(), [close, frame, top] { setViewFrame(close, frame.translated(0, top - frame.y())); });
}

void PublishView::closeBtnDisappear(int tag)
{
    const QRectF frame = viewFrame(btnClose_);
    const qreal bottom = viewFrame(this).height();
    Button* close = btnClose_;
    QPointer<PublishView> self(this);
    ViewAnimation::animateWithDuration(
        slideMs(), [close, frame, bottom] { setViewFrame(close, frame.translated(0, bottom - frame.y())); },
        [self, tag](bool) {
            if (!self)
                return;
            if (tag != kTagClose)
                callOptional(self->delegate_.get(), [tag](PublishViewDelegate& d) { d.onPublishButton(tag); });
            removeFromSuperview(self);
            self->deleteLater();
        });
}

void PublishView::onButton(Button* sender)
{
    // One choice per menu: a second tap while it closes would act twice.
    if (closing_)
        return;
    closing_ = true;
    closingAnimation(0);
    closeBtnDisappear(viewTag(sender));
}
