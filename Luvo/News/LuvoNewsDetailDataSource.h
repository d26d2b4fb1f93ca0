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

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class LuvoNewsDetailDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kCommentPageSize = 10;

    LuvoNewsDetailDataSource(int newsId, QObject* parent = nullptr);

    int newsId() const { return newsId_; }
    // The post's reply object; empty until the first reply (a failed one is kept as it came).
    const QVariantMap& newsInfo() const { return newsInfo_; }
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

    std::function<void(bool ok)> onNewsInfo;
    // `added`: the reply brought comments.
    std::function<void(bool ok, bool refresh, bool added)> onComments;
    // `commentCount`: the post's count after the comment.
    std::function<void(bool ok, int commentCount)> onCommentAdded;
    std::function<void(bool ok)> onDeleted;

private:
    const int newsId_;
    QVariantMap newsInfo_;
    int userIdBelong_ = 0;
    QVariantList comments_;
    int totalComment_ = 0;
    QString commentPathPrefix_;
    int commentsInFlight_ = 0;
    int sent_ = 0;
};
