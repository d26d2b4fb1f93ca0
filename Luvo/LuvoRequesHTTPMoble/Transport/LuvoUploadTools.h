// Uploads of pictures, voice and video to the upload storage service, and the once-a-day
// download of the remote configuration file.
//
// An upload asks the API server for a ticket (bucket, save key, public domain), sends the bytes
// to the storage service with StorageFormClient and, for profile and report pictures, confirms
// the stored picture to the API server. The operations return at once; tickets and
// confirmations run on the global queue, every callback runs on the main queue, and exactly one
// of completion, error and token invalid ends each upload. The user is the one CurrentUser.h
// names. As with LuvoRequest::send, every upload belongs to an `owner` (main thread, not null):
// its callbacks run only while the owner lives, and an upload whose owner is gone before its
// ticket arrives sends nothing more.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <variant>

class LuvoUploadTools {
public:
    LuvoUploadTools() = delete;

    static constexpr const char* kJsonProfileTimeKey = "JsonProfileTime";

    using Progress = std::function<void(double fraction)>;
    using Failure = std::function<void()>;

    // A picture with confirmation: completion gets the server's picture id, the picture's and
    // the thumbnail's addresses (domain joined with the path as a path component).
    static void
    uyUploadPic(QObject* owner, const QImage& image, int picType, Failure tokenInvalid, Progress progress,
                std::function<void(int pictureId, const QString& picUrl, const QString& thumbUrl)> completion,
                Failure error);
    // A picture (an image, or the path of a file to send as it is) without confirmation:
    // completion gets the ticket's domain, path and thumbnail path as they came.
    static void uyUploadNewsPic(
        QObject* owner, const std::variant<QImage, QString>& source, int fileType, const QString& extension,
        Progress progress,
        std::function<void(const QString& domain, const QString& path, const QString& thumbPath)> completion,
        Failure error);
    // A voice or video file, stored with the news passcode: completion gets domain and path.
    static void uyUploadNewsFile(QObject* owner, const QByteArray& data, int fileType, const QString& extension,
                                 Progress progress,
                                 std::function<void(const QString& domain, const QString& path)> completion,
                                 Failure error);

    // The local copy of the remote configuration file at `url`, downloaded at most once per
    // calendar day (user default "JsonProfileTime"); null when there is none. Blocks.
    static QString downloadJsonProfile(const QString& url);
    // <caches>/config_i_zh_CN.json
    static QString jsonProfilePath();

    // `base` + "/" + `component` with runs of "/" made one, as a path would be joined.
    static QString appendingPathComponent(const QString& base, const QString& component);
};
