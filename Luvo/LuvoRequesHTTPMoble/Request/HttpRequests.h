// Every request parameter class, for callers that build requests of several areas.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
