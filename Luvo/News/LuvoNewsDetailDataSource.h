// One post with its comments, without widgets: the post as the server returns it (the whole reply
// object), its comments ten at a time from the number already loaded, a new comment or reply (to
// the post's author), and deleting the post. One comment page is in flight at a time; a refresh
// (page 1 again, replacing the comments) overtakes a next page, whose reply is then dropped.
//
//   detail_ = new LuvoNewsDetailDataSource(newsId, this);
//   detail_->onNewsInfo = [this](bool ok) { ... };
//   detail_->requestNewsInfo();
//
// Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The post as the detail's first row shows it. Addresses are whole (prefix and path) and not yet
// checked against the media hosts.
struct LuvoNewsDetailPost {
    int userId = 0;
    bool male = false;
    QString portraitUrl; // empty: none
    QString nickname;
    int actorLevel = 0;
    int richLevel = 0;
    QString content;
    double publishedTimeMs = 0;
    qint64 rewardCount = 0;
    bool hasMedia = false; // the reply carried a media source
    int mediaType = 0;     // 1, 2 picture (2 with voice), 3 film, 4 talk
    QString pictureUrl;    // the 720 picture, else the plain one, else the 1280 one; empty: none
    QString mediaAddress;  // the voice, talk or film
    int mediaDur = 0;      // seconds

    // From the post's reply object; numbers may come as texts, texts that come as anything else
    // count as empty.
    static LuvoNewsDetailPost fromReply(const QVariantMap& reply);
};

class LuvoNewsDetailDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kCommentPageSize = 10;

    LuvoNewsDetailDataSource(int newsId, QObject* parent = nullptr);

    int newsId() const { return newsId_; }
    // The post's reply object; empty until the first reply (a failed one is kept as it came).
    const QVariantMap& newsInfo() const { return newsInfo_; }
    // The post of the last successful reply.
    const LuvoNewsDetailPost& post() const { return post_; }
    // The author, 0 until the post has loaded.
    int userIdBelong() const { return userIdBelong_; }
    int commentCount() const;
    const QVariantList& comments() const { return comments_; }
    int totalComment() const { return totalComment_; }
    QString commentPathPrefix() const { return commentPathPrefix_; }
    bool isLoadingComments() const { return commentsInFlight_ != 0; }
    bool hasMoreComments() const { return comments_.size() < totalComment_; }

    void requestNewsInfo();
    // `refresh`: from the first comment, replacing them; else the next ten. False (nothing sent)
    // while a next page waits.
    bool requestComments(bool refresh);
    // A comment (or a reply, which carries its "Reply ...：" prefix in the text) to the author.
    void requestAddComment(const QString& content);
    void requestDeleteNews();

    std::function<void(LuvoRequest::Ending ended)> onNewsInfo;
    // `added`: the reply brought comments.
    std::function<void(LuvoRequest::Ending ended, bool refresh, bool added)> onComments;
    // `commentCount`: the post's count after the comment.
    std::function<void(LuvoRequest::Ending ended, int commentCount)> onCommentAdded;
    std::function<void(LuvoRequest::Ending ended)> onDeleted;

private:
    const int newsId_;
    QVariantMap newsInfo_;
    LuvoNewsDetailPost post_;
    int userIdBelong_ = 0;
    QVariantList comments_;
    int totalComment_ = 0;
    QString commentPathPrefix_;
    int commentsInFlight_ = 0;
    int sent_ = 0;
};
