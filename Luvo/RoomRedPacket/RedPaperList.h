// The room's red packets as the room, its pop-up and the red packet screens share them: one entry
// per packet (the server's record plus the room's own keys), held by the room's list and by the
// pop-up that shows it, so a change made by either is seen by both.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// kRedPaperNotification: posted by the room for every red-packet frame (the frame, or what the
// room made of it).
#include "platform/notification_names.h"

using RedPaperEntry = std::shared_ptr<QVariantMap>;
using RedPaperList = QList<RedPaperEntry>;

namespace RedPaperKey {
inline const QString kId = QStringLiteral("redPaperId");
inline const QString kStatus = QStringLiteral("status");
inline const QString kGiveTime = QStringLiteral("giveTime");
inline const QString kNickname = QStringLiteral("sNickname");
inline const QString kGiftCount = QStringLiteral("giftCount");
inline const QString kUnit = QStringLiteral("unit");
inline const QString kGiftName = QStringLiteral("giftName");
// Present only while a pop-up shows the entry: the pop-up (a QPointer<QObject>).
inline const QString kAppearView = QStringLiteral("RedPaperAppearView");
inline const QString kToastOnMissed = QStringLiteral("ToastOnMissed");
} // namespace RedPaperKey

// Status of an entry: listed and fresh ones can be grabbed.
enum RedPaperStatus { kRedPaperListed = 0, kRedPaperFresh = 1, kRedPaperMissed = 2, kRedPaperGot = 3 };

inline int redPaperStatus(const QVariantMap& entry)
{
    return entry.value(RedPaperKey::kStatus).toInt();
}
inline bool isRedPaperGrabbable(const QVariantMap& entry)
{
    return unsigned(redPaperStatus(entry)) < 2;
}

// The list order: grabbable entries first, then the later giveTime first; stable otherwise.
void sortRedPaperList(RedPaperList& list);

// "%d%@%@": the gift count as an integer, the unit and the gift name.
QString redPaperGiftText(const QVariantMap& entry);
// The pop-up showing `entry`, when one does.
class QObject;
QObject* redPaperAppearViewOf(const QVariantMap& entry);
