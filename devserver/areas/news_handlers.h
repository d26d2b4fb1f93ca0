// What the news feed asks of the servers. For now the short videos (10006017): a page of the
// seed's posts of seed/news.json ("hotShots": mediaTitle, viewTimes, mediaDur), newest first, with
// totalPage and generated posters on this server.
//
//   NewsService news;
//   if (!news.load(seedDir, &error)) ...
//   news.install(server);   // after start: replies name the server's own address
#pragma once

#include "devserver/devserver.h"

#include <QJsonArray>

namespace luvo::devserver {

inline constexpr char kFuncHotShots[] = "10006017";
// The thumbnails' folder under the server's address (the replies' pathPrefix).
inline constexpr char kNewsMediaPrefix[] = "/CDN/output/news";

class NewsService {
public:
    // Reads <dir>/news.json; false with `error` set when it is unusable.
    bool load(const QString& dir, QString* error);
    void install(DevServer& server) const;

private:
    struct Feed; // the endpoints, over the posts as the server's address shows them
    QJsonArray hotShots_;
};

} // namespace luvo::devserver
