/*
 * Stores the context before calling didAttach(), so a feature's setup can use it.
 */
#include "Luvo/RoomFeature/RoomFeature.h"

RoomFeature::~RoomFeature() = default;

void RoomFeature::attach(RoomContext& context)
{
    context_ = &context;
    didAttach();
}
