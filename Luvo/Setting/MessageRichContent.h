// The markup of a typed list's text: the news feed's rich content rules (angle brackets escaped,
// "[letters]" codes as the classic emoticon pictures).
#pragma once

#include <QString>

QString messageRichContent(const QString& text);
