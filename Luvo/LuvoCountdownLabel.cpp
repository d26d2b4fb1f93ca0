#include "Luvo/LuvoCountdownLabel.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "platform/string_table.h"
#include "platform/uikit/view.h"

LuvoCountdownLabel::LuvoCountdownLabel(const QRectF& frame, std::shared_ptr<RoomBuyTicketInfo> info, QWidget* parent)
    : Label(frame, parent), info_(std::move(info))
{
    setObjectName(QStringLiteral("countdownLabel"));
    setTextColor(Qt::white);
    setTextAlignment(Qt::AlignRight);
    settingTimerStart(true);
}

LuvoCountdownLabel::~LuvoCountdownLabel() = default;

void LuvoCountdownLabel::settingTimerStart(bool start)
{
    timer_.reset();
    if (!start) {
        removeFromSuperview(this); // released once detached
        return;
    }
    tick();
    timer_ = std::make_unique<Timer>(1000, true, this, [this] { tick(); });
}

QString LuvoCountdownLabel::countdownText(qint64 msLeft)
{
    const qint64 seconds = std::max<qint64>(0, (msLeft + 999) / 1000);
    const qint64 days = seconds / 86400;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg((seconds % 86400) / 3600, 2, 10, QLatin1Char('0'))
                              .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const QString prefix = localizedString(QStringLiteral("Countdown to the show"));
    return days > 0
               ? QStringLiteral("%1 %2%3 %4").arg(prefix).arg(days).arg(localizedString(QStringLiteral("days")), clock)
               : QStringLiteral("%1 %2").arg(prefix, clock);
}

void LuvoCountdownLabel::tick()
{
    const double start = info_ && info_->ticketInfo ? info_->ticketInfo->startTime : 0;
    setText(countdownText(qint64(start) - Clock::now()));
}
