#pragma once
// The paid show's ticket frame read into its records: the frame itself, its ticket and the
// ticket's poster.
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include <QVariantMap>

#include <memory>

inline std::shared_ptr<RoomBuyTicketInfo> readBuyTicketFrame(const QVariantMap& frame)
{
    auto info = std::make_shared<RoomBuyTicketInfo>();
    setJSONObjectValue(frame, *info);
    const QVariantMap ticketMap = frame.value(QStringLiteral("ticketInfo")).toMap();
    auto ticket = std::make_shared<TicketInfo>();
    setJSONObjectValue(ticketMap, *ticket);
    auto poster = std::make_shared<PosterUrlInfo>();
    setJSONObjectValue(ticketMap.value(QStringLiteral("posterUrl")).toMap(), *poster);
    ticket->posterUrl = poster;
    info->ticketInfo = ticket;
    return info;
}
