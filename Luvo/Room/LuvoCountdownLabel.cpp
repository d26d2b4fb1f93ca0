#include "Luvo/Room/LuvoCountdownLabel.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "platform/string_table.h"
#include "platform/uikit/view.h"

namespace {

constexpr qreal kCountdownFontSize = 14;

constexpr qint64 kTickMs = 1000;
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// "9" becomes "09" before its unit; 10 and above stay as they are.
QString part(qint64 value, const QString& unitKey)
{
    const QString digits = value <= 9 ? QStringLiteral("0%1").arg(value) : QString::number(value);
    return digits + localizedString(unitKey);
}

} // namespace

LuvoCountdownLabel::LuvoCountdownLabel(const QRectF& frame, std::shared_ptr<RoomBuyTicketInfo> info, QWidget* parent)
    : Label(frame, parent), buyTicketInfo_(std::move(info))
{
    setObjectName(QStringLiteral("countdownLabel"));
    setTextColor(Qt::white);
    setTextAlignment(Qt::AlignRight);
    setFont(systemFontOfSize(kCountdownFontSize));
    settingTimerStart(true);
}

LuvoCountdownLabel::~LuvoCountdownLabel() = default;

void LuvoCountdownLabel::settingTimerStart(bool start)
{
    if (start) {
        buyTicketTimer();
        return;
    }
    timerInvalidate();
    removeFromSuperview(this); // released once detached
}

void LuvoCountdownLabel::buyTicketTimer()
{
    if (CountdownTimer_)
        return;
    CountdownTimer_ = std::make_unique<Timer>(kTickMs, true, this, [this] { fireMethod(); });
    timeStart_ = true;
}

void LuvoCountdownLabel::timerInvalidate()
{
    CountdownTimer_.reset();
}

void LuvoCountdownLabel::settingCountdownLabelText(const QString& text)
{
    setText(localizedString(QStringLiteral("直播倒计时: ")) + text);
}

QString LuvoCountdownLabel::countdownText(qint64 secondsLeft)
{
    // A start that has come shows nothing left; the room takes the label away when the show goes live.
    const qint64 seconds = std::max<qint64>(0, secondsLeft);
    const qint64 days = seconds / 86400;
    const QString clock = part(seconds % 86400 / 3600, QStringLiteral("hours")) +
                          part(seconds % 3600 / 60, QStringLiteral("分")) + part(seconds % 60, QStringLiteral("秒"));
    return days > 0 ? QString::number(days) + localizedString(QStringLiteral("天")) + clock : clock;
}

void LuvoCountdownLabel::fireMethod()
{
    if (timeStart_) {
        // The start to the whole second, in the device's calendar and time zone.
        const qint64 startMs =
            buyTicketInfo_ && buyTicketInfo_->ticketInfo ? qint64(buyTicketInfo_->ticketInfo->startTime) : 0;
        const QString text = QDateTime::fromMSecsSinceEpoch(startMs).toString(kDateFormat);
        startMoment_ = QDateTime::fromString(text, kDateFormat);
        timeStart_ = false;
    }
    // Whole seconds left, cut toward zero as calendar differences are.
    const qint64 msLeft = startMoment_.toMSecsSinceEpoch() - Clock::now();
    settingCountdownLabelText(countdownText(msLeft / 1000));
}
