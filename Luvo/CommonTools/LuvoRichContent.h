// The one markup of news posts, comments and the message centre's notices: a text as the rich-text
// label's markup (angle brackets escaped, emoticon codes such as "[laugh]" as their pictures). The
// message centre also has its notices drawn: a wealth or host level that rose (the level's badge)
// and a new follower. Pure function.
//
//   label->setComponents(RichTextLabel::extractTextStyle(createRichContent(post->content)));
//   row->setComponents(... createRichContent(message, RichContentNotices::Draw) ...);
#pragma once

#include <QString>

enum class RichContentNotices {
    AsText, // posts and comments: a text that looks like a notice is shown as typed
    Draw,   // the message centre's notices
};

QString createRichContent(const QString& text, RichContentNotices notices = RichContentNotices::AsText);
