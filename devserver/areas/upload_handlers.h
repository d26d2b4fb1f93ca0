// The API server's upload tickets over the upload storage service: the picture ticket (10004012:
// "pictureType", "localUrl" the extension), the file ticket for voice and video (10004014:
// "fileType", "localUrl") and the picture confirmation (10004013: "pictureType", "url"), each for
// the user's own token (30001005 else).
//
// A ticket answers the bucket (seed/uploads.json: the picture ticket's bucket signs with the form
// passcode, the file ticket's with the news passcode, as the application's settings hold them), a
// fresh save key in the month's folder, and the domain the files are served from,
// "http://127.0.0.1:<port>/storage"; a picture ticket adds the thumbnail's key (the picture
// itself here). The storage service takes the transfer on "/upload" and keeps the files in a
// folder; GET <domain><key> serves them back, and the files of seed/uploads/ at their paths
// beside them; a key's thumbnail ("!thumb") and sized forms ("!128", "!256", "!1280") serve the
// picture itself. A confirmation names a key the user's picture ticket gave and the storage holds;
// a confirmed head picture (picture type 0) becomes the account's portrait in every size.
//   10004012, 10004014  0 {domain, bucket, url[, thumbUrl]}, 90000400 no usable extension
//   10004013            0 {pictureId}, 90000405 no such upload of this user
//
//   UploadService uploads(accounts);             // files in a temporary folder of its own
//   uploads.install(server);                     // after start
//   uploads.storage().file("/2026/12/ab12.jpg"); // what was stored
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/extra_handlers_http.h"
#include "devserver/devserver.h"

#include <memory>

namespace luvo::devserver {

inline constexpr char kFuncUploadPhoto[] = "10004012";
inline constexpr char kFuncUploadConfirm[] = "10004013";
inline constexpr char kFuncUploadFile[] = "10004014";
inline constexpr char kStorageUploadPath[] = "/upload";
inline constexpr char kStoredFilesPrefix[] = "/storage/";
// The storage's thumbnail form of a picture's key.
inline constexpr char kThumbnailSuffix[] = "!thumb";

class UploadService {
public:
    // Buckets from `seedDir`/uploads.json, seeded files from `seedDir`/uploads/ (default: the
    // source tree's seed folder); stored files under `folder` (default: a temporary folder, removed
    // with the last copy of this handle).
    explicit UploadService(AccountService accounts, const QString& seedDir = {}, const QString& folder = {});
    // False, with the reason, when the seed file cannot be read or the folder cannot be made.
    bool load(QString* error);
    void install(DevServer& server) const;

    StorageService storage() const;
    QString folder() const;

private:
    // The endpoints, in the order install() registers them.
    Reply pictureTicket(const Request& request) const;
    Reply fileTicket(const Request& request) const;
    Reply confirm(const Request& request) const;
    Reply serve(const Request& request) const;
    QString domain() const; // the stored files' address

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
