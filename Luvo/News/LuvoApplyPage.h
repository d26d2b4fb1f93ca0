// The web server's page on which a user applies to become a host. Its address carries the
// user's token, so it is never logged.
#pragma once

#include <QString>

// "<web>/m/applyActor/index.php?userId=..&token=..&platform=iOS", the token percent-encoded so
// that it arrives whole, and "&lng=zh-tw" when the first of the user's languages is "zh-Hant".
QString applyActorPageUrl(int userId, const QString& token);
