#include "NewsRequests.h"

#include "SignedText.h"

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
