#include "Luvo/RoomGifts/LuvoGiftSelectPanel.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/image.h"
#include "platform/window.h"

#include <cmath>

namespace {

constexpr QRectF kMoneyLabelFrame(10, 0, 180, 36);
constexpr QRectF kRechargeButtonFrame(196, 3, 84, 30);
constexpr QRectF kGiftNumberLabelFrame(10, 4, 40, 30);
constexpr QRectF kSendGiftButtonFrame(190, 4, 90, 30);
constexpr QRectF kSendGiftCountFrame(55, 4, 80, 30);

constexpr qreal kButtonTitleFontSize = 14;
constexpr qreal kTitleLabelFontSize = 16;
constexpr qreal kMoneyLabelFontSize = 14;
constexpr qreal kGiftNumberLabelFontSize = 14;
constexpr QRectF kCountSelectPanelFrame(41, 180, 190, 100);
constexpr QRectF kBackgroundFrame(0, 0, 190, 100);
constexpr qreal kCellTitleFontSize = 13;

const QList<int> kCounts = {1, 50, 100, 520, 999, 1314};

// Where the panel's own views sit. The panel is as high as the landscape screen is wide, but only
// the screen's short side (320 points) ever shows: title, gifts, balance and the send row all lie
// within it, the count grid just above the count button.
constexpr qreal kTitleHeight = 36;
constexpr qreal kGiftAreaTop = kTitleHeight;
constexpr qreal kGiftAreaHeight = 210; // two rows of cells: 22 + 98 + 90
constexpr qreal kMoneyTop = kGiftAreaTop + kGiftAreaHeight;
constexpr qreal kMoneyHeight = 36;
constexpr qreal kSendTop = kMoneyTop + kMoneyHeight;
constexpr qreal kSendHeight = 38;
static_assert(kSendTop + kSendHeight <= Window::kWidth, "the send row shows on the landscape screen");

Button* makeButton(const QRectF& frame, const QString& title, const QString& name, QWidget* parent)
{
    auto* button = new Button(frame);
    button->setObjectName(name);
    button->setTitleForState(title);
    button->setTitleColorForState(Qt::white);
    button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
    addSubview(parent, button);
    return button;
}

} // namespace

LuvoGiftSelectPanel::LuvoGiftSelectPanel() : View(QRectF(0, 0, kPanelWidth, getNormalScreen().width()))
{
    setObjectName(QStringLiteral("giftSelectPanel"));
    setViewBackgroundColor(this, LuvoPalette::kHeavyShade);
}

LuvoGiftSelectPanel* LuvoGiftSelectPanel::create()
{
    auto* panel = new LuvoGiftSelectPanel;
    panel->configureAllViews();
    return panel;
}

QRectF LuvoGiftSelectPanel::getNormalScreen()
{
    const QRectF bounds(0, 0, Window::kWidth, Window::kHeight);
    return bounds.width() > bounds.height() ? bounds : QRectF(0, 0, bounds.height(), bounds.width());
}

void LuvoGiftSelectPanel::configureAllViews()
{
    topGiftTabView_ = new View(QRectF(0, 0, kPanelWidth, kTitleHeight));
    addSubview(this, topGiftTabView_);
    titleLabel_ = new Label({10, 0, 200, kTitleHeight});
    titleLabel_->setText(QStringLiteral("礼物"));
    titleLabel_->setTextColor(Qt::white);
    titleLabel_->setFont(systemFontOfSize(kTitleLabelFontSize));
    addSubview(topGiftTabView_, titleLabel_);
    exitButton_ = makeButton({kPanelWidth - 44, 2, 40, 32}, QStringLiteral("×"), QStringLiteral("panelExitButton"),
                             topGiftTabView_);
    exitButton_->addTarget(this, [this](Button*) { panelExitButton(); });

    giftContainerView_ = new View(QRectF(0, kGiftAreaTop, kPanelWidth, kGiftAreaHeight));
    addSubview(this, giftContainerView_);
    configureGiftDisplayScrollView();

    moneyView_ = new View(QRectF(0, kMoneyTop, kPanelWidth, kMoneyHeight));
    addSubview(this, moneyView_);
    MoneyLabel_ = new Label(kMoneyLabelFrame);
    MoneyLabel_->setObjectName(QStringLiteral("MoneyLabel"));
    MoneyLabel_->setTextColor(LuvoPalette::kPrice);
    MoneyLabel_->setFont(systemFontOfSize(kMoneyLabelFontSize));
    addSubview(moneyView_, MoneyLabel_);
    rechargeButton_ =
        makeButton(kRechargeButtonFrame, QStringLiteral("充值"), QStringLiteral("rechargeButton"), moneyView_);
    ViewLayer::of(rechargeButton_)->setBorderWidth(1);
    ViewLayer::of(rechargeButton_)->setBorderColor(Qt::white);
    ViewLayer::of(rechargeButton_)->setCornerRadius(5);
    rechargeButton_->addTarget(this, [this](Button*) { onClickRechargeButton(); });

    SendGiftView_ = new View(QRectF(0, kSendTop, kPanelWidth, kSendHeight));
    addSubview(this, SendGiftView_);
    giftNumberLabel_ = new Label(kGiftNumberLabelFrame);
    giftNumberLabel_->setText(QStringLiteral("数量"));
    giftNumberLabel_->setTextColor(Qt::white);
    giftNumberLabel_->setFont(systemFontOfSize(kGiftNumberLabelFontSize));
    addSubview(SendGiftView_, giftNumberLabel_);
    configureSendGiftCountBackgroundView();
    configureSendGiftButton();
    configureCountSelectPanel();
}

void LuvoGiftSelectPanel::configureGiftDisplayScrollView()
{
    giftContainerScrollView_ = new ScrollView(viewBounds(giftContainerView_));
    giftContainerScrollView_->setObjectName(QStringLiteral("giftContainerScrollView"));
    giftContainerScrollView_->setPagingEnabled(true);
    giftContainerScrollView_->setDelegate(this);
    addSubview(giftContainerView_, giftContainerScrollView_);
}

void LuvoGiftSelectPanel::configureSendGiftButton()
{
    sendGiftButton_ =
        makeButton(kSendGiftButtonFrame, QStringLiteral("赠送"), QStringLiteral("sendGiftButton"), SendGiftView_);
    setViewBackgroundColor(sendGiftButton_, LuvoPalette::kAccent);
    ViewLayer::of(sendGiftButton_)->setCornerRadius(5);
    sendGiftButton_->addTarget(this, [this](Button*) { onClickSendButtonAction(); });
}

void LuvoGiftSelectPanel::configureSendGiftCountBackgroundView()
{
    // The count to send is the count button's title; it starts at one gift.
    sendGiftCount_ =
        makeButton(kSendGiftCountFrame, QStringLiteral("1"), QStringLiteral("sendGiftCount"), SendGiftView_);
    ViewLayer::of(sendGiftCount_)->setBorderWidth(1);
    ViewLayer::of(sendGiftCount_)->setBorderColor(Qt::white);
    ViewLayer::of(sendGiftCount_)->setCornerRadius(5);
    sendGiftCount_->addTarget(this, [this](Button*) { giftSendCountClicked(); });
}

void LuvoGiftSelectPanel::configureCountSelectPanel()
{
    countArray_ = kCounts;
    countSelectPanel_ = new View(kCountSelectPanelFrame);
    countSelectPanel_->setObjectName(QStringLiteral("countSelectPanel"));
    auto* background = new ImageView(kBackgroundFrame);
    background->setImage(Image::imageNamed(QStringLiteral("select_bg")));
    setViewBackgroundColor(background, LuvoPalette::kDarkMenu);
    ViewLayer::of(background)->setCornerRadius(5);
    addSubview(countSelectPanel_, background);
    for (int i = 0; i < countArray_.size(); ++i) {
        const QRectF frame = i < 3 ? QRectF(10 + 60 * i, 10, 50, 30) : QRectF(10 + 60 * (i - 3), 50, 50, 30);
        Button* cell = createSelectCellWithCountAndFrame(countArray_.at(i), frame);
        if (countArray_.at(i) == 1) {
            ViewLayer::of(cell)->setBorderColor(LuvoPalette::kAccent);
            currentCountSelectCell_ = cell;
        }
    }
    addSubview(this, countSelectPanel_);
    setViewHidden(countSelectPanel_, true);
}

Button* LuvoGiftSelectPanel::createSelectCellWithCountAndFrame(int count, const QRectF& frame)
{
    Button* cell =
        makeButton(frame, QString::number(count), QStringLiteral("countCell%1").arg(count), countSelectPanel_);
    cell->setTitleFont(systemFontOfSize(kCellTitleFontSize));
    ViewLayer::of(cell)->setBorderWidth(1);
    ViewLayer::of(cell)->setBorderColor(Qt::white);
    setViewTag(cell, count);
    cell->addTarget(this, [this](Button* sender) { countSelectCellClicked(sender); });
    return cell;
}

void LuvoGiftSelectPanel::giftSendCountClicked()
{
    setViewHidden(countSelectPanel_, !isViewHidden(countSelectPanel_));
}

void LuvoGiftSelectPanel::countSelectCellClicked(Button* cell)
{
    if (cell != currentCountSelectCell_) {
        if (currentCountSelectCell_)
            ViewLayer::of(currentCountSelectCell_)->setBorderColor(Qt::white);
        currentCountSelectCell_ = cell;
        ViewLayer::of(cell)->setBorderColor(LuvoPalette::kAccent);
    }
    sendGiftCount_->setTitleForState(QString::number(viewTag(currentCountSelectCell_)));
    setViewHidden(countSelectPanel_, true);
}

// --- Gift list and pages ------------------------------------------------------------------------

void LuvoGiftSelectPanel::updateWithGiftDictionary(const QVariantMap& reply)
{
    if (GiftListVersioning::handleGiftDictionary(reply, holder_) == GiftListVersioning::Outcome::Ignored)
        return;
    initGiftDisplayView();
}

void LuvoGiftSelectPanel::setGifts(const GiftListHolder& gifts)
{
    holder_ = gifts;
    initGiftDisplayView();
}

void LuvoGiftSelectPanel::initGiftDisplayView()
{
    if (!holder_.giftArray.isEmpty())
        initSelectedGiftTabPanelWithGiftArray(holder_.giftArray);
}

int LuvoGiftSelectPanel::myDivisionWithDivisionedNumberAndDivisionNumber(qreal a, qreal b)
{
    return int(std::floor(a / b));
}

int LuvoGiftSelectPanel::caculateCellNumber() const
{
    return 2 * myDivisionWithDivisionedNumberAndDivisionNumber(std::trunc(viewFrame(this).width()), kCellStride);
}

int LuvoGiftSelectPanel::caculatePageNumberWithAllGiftNumberAndCellNumber(int giftCount, int cellNumber)
{
    return cellNumber <= 0 ? 0 : (giftCount + cellNumber - 1) / cellNumber;
}

qreal LuvoGiftSelectPanel::caclulateRestWithCellNumber(int cellNumber) const
{
    return (viewFrame(this).width() - cellNumber * kCellStride / 2) / 2;
}

void LuvoGiftSelectPanel::initSelectedGiftTabPanelWithGiftArray(const QList<std::shared_ptr<GiftInfo>>& gifts)
{
    for (QWidget* old : subviews(giftContainerScrollView_))
        if (qobject_cast<LuvoGiftSelectPanelCell*>(old))
            delete old;
    currentLuvoGiftSelectPanelCell_ = nullptr;
    const int n = caculateCellNumber();
    const int pages = caculatePageNumberWithAllGiftNumberAndCellNumber(int(gifts.size()), n);
    const QRectF container = viewFrame(giftContainerView_);
    giftContainerScrollView_->setContentSize({container.width() * pages, container.height()});
    const qreal rest = caclulateRestWithCellNumber(n);
    for (int page = 0; page < pages; ++page)
        initSinglePageGift(gifts, page, rest, n);
}

void LuvoGiftSelectPanel::initSinglePageGift(const QList<std::shared_ptr<GiftInfo>>& gifts, int page, qreal rest,
                                             int cellNumber)
{
    const int half = myDivisionWithDivisionedNumberAndDivisionNumber(cellNumber, 2);
    const int base = page * cellNumber;
    const int count = int(gifts.size());
    for (int i = 0; i < half; ++i) {
        if (base + i >= count)
            return;
        createGiftCellWithGiftInfoAndFrameAndIfSelectDefault(
            *gifts.at(base + i), caclulateCellFrame(page, rest, i, cellNumber), base + i == 0);
    }
    if (base + cellNumber / 2 >= count)
        return;
    for (int i = half; i < cellNumber; ++i) {
        if (base + i >= count)
            return;
        createGiftCellWithGiftInfoAndFrameAndIfSelectDefault(*gifts.at(base + i),
                                                             caclulateCellFrame(page, rest, i, cellNumber), false);
    }
}

QRectF LuvoGiftSelectPanel::caclulateCellFrame(int page, qreal rest, int cellIndex, int cellNumber) const
{
    const qreal pageX = page * kPanelWidth + rest + 10;
    if (cellIndex < cellNumber / 2)
        return {pageX + cellIndex * kCellStride, 22, LuvoGiftSelectPanelCell::kWidth, LuvoGiftSelectPanelCell::kHeight};
    return {pageX + (cellIndex - cellNumber / 2) * kCellStride, 120, LuvoGiftSelectPanelCell::kWidth,
            LuvoGiftSelectPanelCell::kHeight};
}

void LuvoGiftSelectPanel::createGiftCellWithGiftInfoAndFrameAndIfSelectDefault(const GiftInfo& gift,
                                                                               const QRectF& frame, bool selected)
{
    auto* cell = LuvoGiftSelectPanelCell::createWithGiftImageUrlGiftTextGiftCost(gift.iphoneIcon, gift.giftName,
                                                                                 QString::number(gift.sendPrice));
    setViewFrame(cell, frame);
    setViewTag(cell, gift.giftId);
    cell->setObjectName(QStringLiteral("giftCell%1").arg(gift.giftId));
    cell->setTapped([this](LuvoGiftSelectPanelCell* tapped) { actionForClickGiftCell(tapped); });
    if (selected) {
        currentLuvoGiftSelectPanelCell_ = cell;
        cell->updateViewIfClick();
    }
    addSubview(giftContainerScrollView_, cell);
}

QList<LuvoGiftSelectPanelCell*> LuvoGiftSelectPanel::cells() const
{
    QList<LuvoGiftSelectPanelCell*> out;
    for (QWidget* view : subviews(giftContainerScrollView_))
        if (auto* cell = qobject_cast<LuvoGiftSelectPanelCell*>(view))
            out << cell;
    return out;
}

void LuvoGiftSelectPanel::actionForClickGiftCell(LuvoGiftSelectPanelCell* cell)
{
    if (cell == currentLuvoGiftSelectPanelCell_)
        return;
    if (currentLuvoGiftSelectPanelCell_)
        currentLuvoGiftSelectPanelCell_->updateViewIfNotClick();
    currentLuvoGiftSelectPanelCell_ = cell;
    cell->updateViewIfClick();
}

// --- Buttons, balance, showing ------------------------------------------------------------------

void LuvoGiftSelectPanel::onClickSendButtonAction()
{
    const int giftId = currentLuvoGiftSelectPanelCell_ ? viewTag(currentLuvoGiftSelectPanelCell_) : 0;
    const int count = sendGiftCount_->titleForState().toInt();
    if (giftId == 0)
        return;
    if (LuvoGiftSelectPanelDelegate* d = delegate_.get())
        d->LuvoGiftSelectPanelSendGiftButtonClickedWithGiftIdAndGiftCount(this, giftId, count);
}

void LuvoGiftSelectPanel::onClickRechargeButton()
{
    if (LuvoGiftSelectPanelDelegate* d = delegate_.get())
        d->LuvoGiftSelectPanelDisPlayRechargeButtonClicked(this);
}

void LuvoGiftSelectPanel::panelExitButton()
{
    if (LuvoGiftSelectPanelDelegate* d = delegate_.get())
        d->LuvoGiftSelectPanelDisPlayWillExitFromMainView(this);
}

void LuvoGiftSelectPanel::updateMoneyWithMoneyNumber(qint64 coins)
{
    MoneyLabel_->setText(luvo_tools_detail::localizedFormat("VevAv: %@", {LuvoTools::formatDecimalStyleNumber(coins)}));
}

void LuvoGiftSelectPanel::hide()
{
    const qreal w = getNormalScreen().width();
    setViewFrame(this, {w, 0, kPanelWidth, w});
    setViewHidden(this, true);
}

void LuvoGiftSelectPanel::animateToShow(bool showRecharge)
{
    setViewHidden(this, false);
    setViewHidden(rechargeButton_, !showRecharge);
    const qreal w = getNormalScreen().width();
    ViewAnimation::animateWithDuration(kSlideMs, [this, w] {
        setViewFrame(this, {w - kPanelWidth, 0, kPanelWidth, w});
    });
}

void LuvoGiftSelectPanel::animateToHide()
{
    const qreal w = getNormalScreen().width();
    QPointer<LuvoGiftSelectPanel> self(this);
    ViewAnimation::animateWithDuration(
        kSlideMs,
        [this, w] {
            setViewFrame(this, {w, 0, kPanelWidth, w});
        },
        [self](bool) {
            if (!self)
                return;
            setViewHidden(self, true);
            setViewHidden(self->countSelectPanel_, true);
        });
}
