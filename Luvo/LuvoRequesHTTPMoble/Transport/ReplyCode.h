// Whether a reply object states its result code at all. The typed call (LuvoRequest::send) reads
// a missing code as 0; a function whose success must be stated outright (a news publish) asks
// this of the reply object its result handler is given.
#pragma once

#include <QVariantMap>

namespace LuvoRequest {

bool carriesTagCode(const QVariantMap& reply);

} // namespace LuvoRequest
