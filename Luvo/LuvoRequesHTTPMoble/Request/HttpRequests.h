// Every request parameter class, for callers that build requests of several areas.
#pragma once

#include "AccountRequests.h"
#include "HallRequests.h"
#include "HttpRequestEncoder.h"
#include "HttpRequestParam.h"
#include "NewsRequests.h"
#include "PaymentRequests.h"
#include "ProfileRequests.h"
