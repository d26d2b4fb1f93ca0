#include "Luvo/RoomRedPacket/RedPaperCells.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/RoomRedPacket/RedPaperList.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"

namespace {

constexpr qreal kFromLabelFontSize = 15;
constexpr qreal kTimeLabelFontSize = 11;
constexpr qreal kNotGetLabelFontSize = 13;
constexpr qreal kHaveGotLabelFontSize = 13;
constexpr qreal kWinnerLabelFontSize = 14;
constexpr qreal kStaticLabelFontSize = 12;
constexpr qreal kGiftLabelFontSize = 12;
constexpr qreal kWinnerTimeLabelFontSize = 11;
const QColor kFromLabelColour(60, 60, 60);
constexpr QRectF kFromLabelFrame(12, 6, 200, 20);
constexpr QRectF kTimeLabelFrame(12, 28, 200, 16);
constexpr QRectF kGetRedPaperButtonFrame(236, 11, 72, 28);
constexpr QRectF kNotGetLabelFrame(216, 15, 92, 20);
constexpr QRectF kHaveGotLabelFrame(176, 15, 132, 20);
constexpr QRectF kActivityIndicatorFrame(260, 13, 24, 24);
constexpr QRectF kHeadIconFrame(12, 10, 40, 40);
constexpr QRectF kWinnerLabelFrame(62, 10, 150, 20);
constexpr QRectF kStaticLabelFrame(62, 32, 30, 18);
constexpr QRectF kGiftLabelFrame(92, 32, 120, 18);
constexpr QRectF kWinnerTimeLabelFrame(200, 10, 108, 20);

Label* makeLabel(const QRectF& frame, QWidget* parent, const char* name, int pixelSize, const QColor& color)
{
    auto* label = new Label(frame, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextColor(color);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

} // namespace

QString redPaperFromText(const QVariantMap& info)
{
    return localizedString(QStringLiteral("%@ 的红包"))
        .replace(QStringLiteral("%@"), info.value(RedPaperKey::kNickname).toString());
}

QString redPaperTimeText(const QVariant& timeMs)
{
    return LuvoTools::stringWithTimeIntervalWithHideLastYear(jsonDouble(timeMs) / 1000, false);
}

RedPaperListCell::RedPaperListCell() : TableViewCell(Style::Default, kIdentifier)
{
    setSelectionStyle(SelectionStyle::Gray);
    View* content = contentView();
    lblFrom_ = makeLabel(kFromLabelFrame, content, "redPaperCellFrom", kFromLabelFontSize, kFromLabelColour);
    lblTime_ = makeLabel(kTimeLabelFrame, content, "redPaperCellTime", kTimeLabelFontSize, LuvoPalette::kNoteText);
    btnGetRedPaper_ = new Button(kGetRedPaperButtonFrame, content);
    btnGetRedPaper_->setObjectName(QStringLiteral("redPaperCellGrab"));
    ViewLayer* layer = ViewLayer::of(btnGetRedPaper_);
    layer->setCornerRadius(6);
    layer->setBorderWidth(1.5);
    layer->setBorderColor(LuvoPalette::kAccent);
    setClipsToBounds(btnGetRedPaper_, true);
    btnGetRedPaper_->setTitleForState(localizedString(QStringLiteral("抢红包")));
    btnGetRedPaper_->setTitleColorForState(LuvoPalette::kAccent);
    btnGetRedPaper_->addTarget(this, [this](Button*) { onCellBtn(); });
    lblNotGet_ =
        makeLabel(kNotGetLabelFrame, content, "redPaperCellNotGot", kNotGetLabelFontSize, LuvoPalette::kNoteText);
    lblNotGet_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNotGet_->setText(localizedString(QStringLiteral("未抢中")));
    lblHaveGot_ =
        makeLabel(kHaveGotLabelFrame, content, "redPaperCellGot", kHaveGotLabelFontSize, LuvoPalette::kPacketText);
    lblHaveGot_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    activityIndicator_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, content);
    setViewFrame(activityIndicator_, kActivityIndicatorFrame);
    activityIndicator_->setHidesWhenStopped(true);
}

void RedPaperListCell::cellDidLoadSel(QObject* target, std::function<void(Button*)> action)
{
    btnGetRedPaper_->addTarget(target, std::move(action));
}

void RedPaperListCell::setInfoIndex(const QVariantMap& entry, int row)
{
    const int status = redPaperStatus(entry);
    const bool grabbable = isRedPaperGrabbable(entry);
    setViewHidden(btnGetRedPaper_, !grabbable);
    btnGetRedPaper_->setEnabled(grabbable);
    setViewHidden(lblNotGet_, status != kRedPaperMissed);
    setViewHidden(lblHaveGot_, status != kRedPaperGot);
    if (status == kRedPaperGot)
        lblHaveGot_->setText(redPaperGiftText(entry));
    if (activityIndicator_->isAnimating())
        activityIndicator_->stopAnimating();
    lblFrom_->setText(redPaperFromText(entry));
    lblTime_->setText(redPaperTimeText(entry.value(RedPaperKey::kGiveTime)));
    setViewTag(btnGetRedPaper_, row);
}

void RedPaperListCell::onCellBtn()
{
    activityIndicator_->startAnimating();
    setViewHidden(btnGetRedPaper_, true);
}

RedPaperDetailCell::RedPaperDetailCell() : TableViewCell(Style::Default, kIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    View* content = contentView();
    headIcon_ = new ImageView(kHeadIconFrame, content);
    ViewLayer::of(headIcon_)->setCornerRadius(20);
    setClipsToBounds(headIcon_, true);
    lblWinner_ = makeLabel(kWinnerLabelFrame, content, "redPaperWinner", kWinnerLabelFontSize, kFromLabelColour);
    lblStatic_ =
        makeLabel(kStaticLabelFrame, content, "redPaperWinnerStatic", kStaticLabelFontSize, LuvoPalette::kNoteText);
    lblStatic_->setText(localizedString(QStringLiteral("抢中")));
    lblGift_ = makeLabel(kGiftLabelFrame, content, "redPaperWinnerGift", kGiftLabelFontSize, LuvoPalette::kPacketText);
    lblTime_ = makeLabel(kWinnerTimeLabelFrame, content, "redPaperWinnerTime", kWinnerTimeLabelFontSize,
                         LuvoPalette::kNoteText);
    lblTime_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void RedPaperDetailCell::setInfo(const QVariantMap& winner)
{
    WebImage::setImageWithURL(headIcon_, winner.value(QStringLiteral("portrait_path_128")).toString(),
                              Image::imageNamed(QStringLiteral("right_head_bg.png")));
    lblWinner_->setText(winner.value(QStringLiteral("dNickname")).toString());
    lblGift_->setText(redPaperGiftText(winner));
    lblTime_->setText(redPaperTimeText(winner.value(QStringLiteral("getRedTime"))));
}
