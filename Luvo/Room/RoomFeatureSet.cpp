#include "Luvo/Room/RoomFeatureSet.h"

#include "Luvo/RoomFeature/RoomContext.h"

void RoomFeatureSet::attachRest()
{
    for (const std::shared_ptr<RoomFeature>& feature : all)
        if (!feature->context()) // the seats strip went on the stage before the stage's buttons
            feature->attach(*context);
}

void RoomFeatureSet::reset(RoomFeature* except)
{
    for (const std::shared_ptr<RoomFeature>& feature : all)
        if (feature.get() != except && feature->context())
            feature->reset();
}

void RoomFeatureSet::leave()
{
    for (const std::shared_ptr<RoomFeature>& feature : all)
        feature->leave();
}

RoomFeature::NoticeReply RoomFeatureSet::noticeConfirmed(int noticeMode)
{
    for (const std::shared_ptr<RoomFeature>& feature : all)
        if (const RoomFeature::NoticeReply reply = feature->noticeConfirmed(noticeMode);
            reply != RoomFeature::NoticeReply::NotMine)
            return reply;
    return RoomFeature::NoticeReply::NotMine;
}
