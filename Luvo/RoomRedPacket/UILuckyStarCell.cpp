/*
 * Draws one star's row from a record map and alternates a column of such rows between two texts.
 * An update turns the record into a bar width, a remaining-amount line and a winner line, then
 * shows one of the two lines. showLuckyUser and hideLuckyUser read that stored state and refuse
 * when their line does not apply, so a record must be applied before they are called. The column
 * keeps just a tick counter, from which both the moment of a switch and the line to show are
 * derived.
 */
#include "Luvo/RoomRedPacket/UILuckyStarCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include "platform/string_table.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

const QColor kProgressBarFGBackground(255, 160, 40, 200);
constexpr int kFontSize = 10;

constexpr double kTenMillion = 10'000'000;
constexpr qreal kIconWidth = 24;

// A JSON null counts as absent here. The checks on lastGoal and finishFlag use contains() instead,
// where the key alone is enough.
bool present(const QVariantMap& record, const QString& key)
{
    const QVariant value = record.value(key);
    return value.isValid() && !value.isNull();
}

} // namespace

UILuckyStarCell::UILuckyStarCell() : View(QRectF(0, 0, kWidth, kHeight))
{
    setObjectName(QStringLiteral("luckyStarCell"));
    progressBarBG_ = new View(QRectF(4, 5, kWidth - 8, 20), this);
    setViewBackgroundColor(progressBarBG_, LuvoPalette::kControlShade);
    // At its smallest the bar is as wide as the icon, so zero progress stays hidden behind the
    // picture.
    progressBarFG_ = new View(QRectF(4, 5, kIconWidth, 20), this);
    setViewBackgroundColor(progressBarFG_, kProgressBarFGBackground);
    luckyStartIcon_ = new ImageView(QRectF(4, 3, kIconWidth, kIconWidth), this);
    lblInformation_ = new Label(QRectF(4 + kIconWidth + 2, 5, kWidth - kIconWidth - 12, 20), this);
    lblInformation_->setObjectName(QStringLiteral("luckyStarInformation"));
    lblInformation_->setTextColor(Qt::white);
    QFont font = lblInformation_->font();
    font.setPixelSize(kFontSize);
    lblInformation_->setFont(font);
}

bool UILuckyStarCell::initializeIsLuckyUserVisiable(const QVariantMap& record, bool luckyUserVisible)
{
    for (View* bar : {progressBarBG_, progressBarFG_}) {
        ViewLayer::of(bar)->setCornerRadius(viewFrame(bar).height() / 2);
        setClipsToBounds(bar, true);
    }
    return updateIsLuckyUserVisiable(record, luckyUserVisible);
}

// Recomputes the whole row and answers whether the goal is reached. An empty record leaves the row
// as it was and gives false.
bool UILuckyStarCell::updateIsLuckyUserVisiable(const QVariantMap& record, bool luckyUserVisible)
{
    if (record.isEmpty())
        return false;
    strLuckyUserName_.clear();
    if (present(record, QStringLiteral("nickName")))
        strLuckyUserName_ = localizedString(QStringLiteral("上次中奖：")) + record.value("nickName").toString();
    double base = 0;
    // The key lastGoal marks a later cycle, measured from that value. Without it the cycle starts
    // at 0, and a winner or a finishFlag means that the star is over.
    if (record.contains(QStringLiteral("lastGoal"))) {
        eType_ = 1;
        base = jsonDouble(record.value("lastGoal"));
    } else {
        eType_ = 0;
        if (!strLuckyUserName_.isEmpty()) {
            bDailyLuckyStarFinished_ = true;
        } else if (record.contains(QStringLiteral("finishFlag"))) {
            bDailyLuckyStarFinished_ = true;
            strLuckyUserName_ = localizedString(QStringLiteral("没有人中奖"));
        } else {
            bDailyLuckyStarFinished_ = false;
        }
    }
    const double current = jsonDouble(record.value("current"));
    const double goal = jsonDouble(record.value("goal"));
    // A goal equal to the cycle's start counts as reached rather than dividing by zero.
    const float progress = goal > base ? float((current - base) / (goal - base)) : 1.0f;
    // The cap keeps the bar inside its track, while the return value below uses the uncapped
    // number.
    setProgress(std::min(progress, 1.0f));
    strCurrentProgress_ = formatCurrentStringUnit(goal - current, record.value("unit").toString());
    strIconFile_ = record.value("icon").toString();
    // True tries the remaining-amount line first, false the winner line. If the star refuses that
    // line, the row falls back to the other one.
    if (luckyUserVisible) {
        if (!hideLuckyUser())
            showLuckyUser();
    } else if (!showLuckyUser()) {
        hideLuckyUser();
    }
    return progress >= 1;
}

// Refuses without a winner text, and for a first-cycle star that is still running.
bool UILuckyStarCell::showLuckyUser()
{
    if (strLuckyUserName_.isEmpty() || (eType_ == 0 && !bDailyLuckyStarFinished_))
        return false;
    lblInformation_->setText(strLuckyUserName_);
    setViewHidden(progressBarFG_, true);
    luckyStartIcon_->setImage(Image::imageNamed(QStringLiteral("round_jiang")));
    return true;
}

// Refuses for a finished first-cycle star, which has no further amount to count down.
bool UILuckyStarCell::hideLuckyUser()
{
    if (eType_ == 0 && bDailyLuckyStarFinished_)
        return false;
    lblInformation_->setText(strCurrentProgress_);
    setViewHidden(progressBarFG_, false);
    luckyStartIcon_->setImage(Image::imageNamed(QStringLiteral("luckyStarDafault")));
    return true;
}

// The icon's width is the base and the remaining track grows with progress: at 0.5 the track is
// 142 - 24 = 118, and the bar 24 + int(59.5) = 83 wide.
void UILuckyStarCell::setProgress(float progress)
{
    QRectF frame = viewFrame(progressBarFG_);
    const qreal icon = viewFrame(luckyStartIcon_).width();
    const int track = int(viewFrame(progressBarBG_).width() - icon);
    frame.setWidth(icon + int(progress * track + 0.5));
    setViewFrame(progressBarFG_, frame);
}

// Fractions are cut off. From ten million up the amount is given in units of ten thousand:
// 25,000,000 puts 2500 in place of %d.
QString UILuckyStarCell::formatCurrentStringUnit(double remaining, const QString& unit)
{
    if (remaining <= 0)
        return localizedString(QStringLiteral("开奖"));
    const QString amount = remaining < kTenMillion
                               ? QString::number(qint64(remaining))
                               : localizedString(QStringLiteral("超过一千万去掉4个0，加上一个万字"))
                                     .replace(QStringLiteral("%d"), QString::number(qint64(remaining / 10000)));
    return localizedString(QStringLiteral("还差")) + amount + unit;
}

UILuckyStarTopView::UILuckyStarTopView()
{
    setObjectName(QStringLiteral("luckyStarTopView"));
}

// Switches on even ticks: tick 1 gives false, tick 2 brings the progress lines, tick 4 the winner
// lines, tick 6 progress again. Rows that refuse a line keep the one they have.
bool UILuckyStarTopView::updateProgressInSeconds()
{
    const int before = nCounter_++;
    if (before % 2 == 0)
        return false;
    const bool winners = isLuckyUserVisiable();
    for (UILuckyStarCell* cell : cells()) {
        if (winners)
            cell->hideLuckyUser();
        else
            cell->showLuckyUser();
    }
    return true;
}

QList<UILuckyStarCell*> UILuckyStarTopView::cells() const
{
    QList<UILuckyStarCell*> cells;
    for (QWidget* view : subviews(this))
        if (auto* cell = qobject_cast<UILuckyStarCell*>(view))
            cells << cell;
    return cells;
}
