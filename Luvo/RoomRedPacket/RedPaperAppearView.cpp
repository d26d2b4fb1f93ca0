#include "Luvo/RoomRedPacket/RedPaperAppearView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/RoomRedPacket/RoomPopupBounce.h"

#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"

namespace {

constexpr qreal kCongratulationsLabelFontSize = 20;
constexpr qreal kWinInfoLabelFontSize = 17;
constexpr qreal kFromLabelFontSize = 17;
constexpr QRectF kPacketFrame(0, 0, 220, 290);
constexpr QRectF kCongratulationsLabelFrame(10, 60, 200, 30);
constexpr QRectF kWinInfoLabelFrame(10, 100, 200, 50);
constexpr QRectF kFromLabelFrame(10, 80, 200, 30);
constexpr QRectF kWinButtonFrame(60, 190, 100, 44);
constexpr QRectF kActivityIndicatorFrame(92, 194, 36, 36);

Label* makeLabel(const QRectF& frame, QWidget* parent, const char* name, int pixelSize)
{
    auto* label = new Label(frame, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextColor(LuvoPalette::kPacketGold);
    label->setTextAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

} // namespace

RedPaperAppearView::RedPaperAppearView() : View(kPacketFrame)
{
    setObjectName(QStringLiteral("redPaperAppearView"));
    setViewBackgroundColor(this, LuvoPalette::kPacketRed);
    ViewLayer::of(this)->setCornerRadius(10);
    imgRedPaper_ = new ImageView(kPacketFrame, this);
    lblCongratulations_ =
        makeLabel(kCongratulationsLabelFrame, this, "redPaperCongratulations", kCongratulationsLabelFontSize);
    lblWinInfo_ = makeLabel(kWinInfoLabelFrame, this, "redPaperWinInfo", kWinInfoLabelFontSize);
    lblWinInfo_->setNumberOfLines(2);
    lblFrom_ = makeLabel(kFromLabelFrame, this, "redPaperFrom", kFromLabelFontSize);
    btnWin_ = new Button(kWinButtonFrame, this);
    btnWin_->setObjectName(QStringLiteral("redPaperWinButton"));
    btnWin_->setTitleColorForState(LuvoPalette::kPacketRed);
    setViewBackgroundColor(btnWin_, LuvoPalette::kPacketGold);
    ViewLayer::of(btnWin_)->setCornerRadius(22);
    btnWin_->addTarget(this, [this](Button*) { onBtnWin(); });
    activityIndicator_ = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, this);
    setViewFrame(activityIndicator_, kActivityIndicatorFrame);
    activityIndicator_->setHidesWhenStopped(true);
}

RedPaperAppearView::~RedPaperAppearView() = default;

void RedPaperAppearView::appearInParentVideoChatViewControllerRedPaperInfoAddRedPapers(QWidget* parent,
                                                                                       RoomRedPackets* room,
                                                                                       RedPaperEntry entry,
                                                                                       std::weak_ptr<RedPaperList> list)
{
    room->setRpav(this);
    if (QWidget* bag = room->lbab(); bag && superview(bag) == parent)
        insertSubviewBelowSubview(parent, this, bag);
    else
        addSubview(parent, this);
    redPackets_ = room;
    redPaperInfo_ = std::move(entry);
    redPaperList_ = std::move(list);
    redPaperInfo_->insert(RedPaperKey::kAppearView, QVariant::fromValue(QPointer<QObject>(this)));
    showPage0(localizedString(QStringLiteral("%@ 的红包"))
                  .replace(QStringLiteral("%@"), redPaperInfo_->value(RedPaperKey::kNickname).toString()));
    doAppearAnimationCompletion(parent, [this] {
        disappearIn15Seconds_ = std::make_unique<Timer>(kCloseAfterMs, false, this, [this] { onTimer(); });
    });
}

void RedPaperAppearView::appearInParentVideoChatViewControllerRedPaperInfo(QWidget* parent, RoomRedPackets* room,
                                                                           const QVariantMap& info)
{
    addSubview(parent, this);
    redPackets_ = room;
    redPaperInfo_ = std::make_shared<QVariantMap>(info);
    redPaperInfo_->remove(RedPaperKey::kAppearView);
    didWin();
    doAppearAnimationCompletion(parent, nullptr);
}

void RedPaperAppearView::showPage0(const QString& text)
{
    imgRedPaper_->setImage(Image::imageNamed(QStringLiteral("redpaper_close.png")));
    btnWin_->setTitleForState(localizedString(QStringLiteral("抢")));
    btnWin_->setEnabled(true);
    setViewHidden(btnWin_, false);
    setViewHidden(lblCongratulations_, true);
    lblCongratulations_->setText(QString());
    setViewHidden(lblWinInfo_, true);
    lblWinInfo_->setText(QString());
    setViewHidden(lblFrom_, false);
    lblFrom_->setText(text);
    activityIndicator_->stopAnimating();
}

void RedPaperAppearView::showPage1(const QString& text)
{
    imgRedPaper_->setImage(Image::imageNamed(QStringLiteral("redpaper_open.png")));
    btnWin_->setTitleForState(localizedString(QStringLiteral("确定")));
    btnWin_->setEnabled(true);
    setViewHidden(btnWin_, false);
    setViewHidden(lblCongratulations_, false);
    lblCongratulations_->setText(localizedString(QStringLiteral("恭喜您,")));
    setViewHidden(lblWinInfo_, false);
    lblWinInfo_->setText(text);
    setViewHidden(lblFrom_, true);
    lblFrom_->setText(QString());
    activityIndicator_->stopAnimating();
}

bool RedPaperAppearView::isWinPage() const
{
    return !isViewHidden(lblCongratulations_);
}

void RedPaperAppearView::doAppearAnimationCompletion(QWidget* parent, std::function<void()> completion)
{
    btnWin_->setEnabled(false);
    QPointer<RedPaperAppearView> self = this;
    roomPopupAppear(this, parent, [self, completion] {
        if (!self)
            return;
        self->btnWin_->setEnabled(true);
        if (completion)
            completion();
    });
}

void RedPaperAppearView::onTimer()
{
    disappear(true);
}

void RedPaperAppearView::onBtnWin()
{
    RoomRedPackets* room = redPackets_;
    if (!room || !room->isUserLogined())
        return;
    if (isWinPage()) {
        disappear(true);
        return;
    }
    if (room->sendWinTheRedPaperMsg(redPaperInfo_->value(RedPaperKey::kId).toString())) {
        setViewHidden(btnWin_, true);
        activityIndicator_->startAnimating();
    }
}

void RedPaperAppearView::didWin()
{
    showPage1(localizedString(QStringLiteral("抢中%d%@%@!"))
                  .replace(QStringLiteral("%d%@%@"), redPaperGiftText(*redPaperInfo_)));
    disappearIn15Seconds_.reset();
}

void RedPaperAppearView::didNotWin()
{
    if (redPackets_)
        redPackets_->showToastView(localizedString(QStringLiteral("迟了一步，红包被抢光啦")));
    disappear(true);
}

void RedPaperAppearView::disappear(bool animated)
{
    setViewHidden(btnWin_, false);
    activityIndicator_->stopAnimating();
    const bool showedEntry = redPaperInfo_ && redPaperInfo_->remove(RedPaperKey::kAppearView) > 0;
    disappearIn15Seconds_.reset();
    if (!animated) {
        removeFromSuperview(this);
        return;
    }
    QPointer<RedPaperAppearView> self = this;
    roomPopupDisappear(this, [self, showedEntry] {
        if (!self)
            return;
        if (showedEntry && self->redPackets_) {
            self->redPackets_->appearNextFreshRedPaperAllRedPapers(
                jsonDouble(self->redPaperInfo_->value(RedPaperKey::kGiveTime)), self->redPaperList_.lock());
        }
        removeFromSuperview(self);
    });
}
