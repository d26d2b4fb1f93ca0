// The one place that turns a request object into its exchange. The synchronous and asynchronous
// request classes and the typed request call all go through it, so a request takes the same
// road whichever of them sends it.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"

#include <optional>

// How a request object is written into its exchange: by its class's kind, or in the carrier's
// form (the whole body "parameter=" and the JSON unescaped, or an encoded class's signed text,
// which begins with "parameter=" itself, to the main entrance).
enum class HttpRequestForm { Routed, Carrier };

// The exchange for `param`, by the kind its class declares (routeOf):
//   cached list        GET of the web host's "/CDN/output" + getUrl()
//   encoded            form post of "parameter" = the signed text (or the JSON) to the main entrance
//   payment s0 / s1    form post of "parameter" = JSON to the payment host's "/api8/s0" / "/api8/s1"
//   payment entrance   ... "/api8/entrance"
//   main               form post of "parameter" = JSON to the main entrance
// Nullopt, with a diagnostic, when the request must not go out: an encoded request whose text is
// refused (a credential is missing) or a class that does not declare its own kind. Builds an
// encoded request's text, so it may write the object's scrambled fields; any thread.
// or in the carrier's form.
std::optional<HttpExchangeRequest> routedExchange(HttpRequestParam& param,
                                                  HttpRequestForm form = HttpRequestForm::Routed);

QString mainEntranceUrl();
