#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/SignedText.h"

EncodedRequestText HttpCollectTheirPrizes::getParam()
{
    return SignedText()
        .number("FuncTag", 40000006)
        .number("platform", platform)
        .number("taskId", taskId)
        .credential("token", token)
        .number("userId", userId)
        .build();
}
