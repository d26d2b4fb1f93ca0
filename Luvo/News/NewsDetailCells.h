// The detail screen's other rows: the top rewarders with the "more" button (NewsDetailCell1), the
// comment count line (NewsDetailCell2) and one comment with its reply button (NewsDetailCell3).
// They take the reply's dictionaries as they come.
#pragma once

#include "platform/uikit/table_view.h"

#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <vector>

class Button;
class ImageView;
class Label;
class RichTextLabel;
class View;

class NewsDetailCell1 : public TableViewCell {
    Q_OBJECT
public:
    static constexpr int kSlots = 4;
    NewsDetailCell1();

    // "更多" calls `onMore`.
    void setButtonTarget(std::function<void()> onMore) { onMore_ = std::move(onMore); }
    // Up to four rewarders ({portrait_path_128, rewardCount}); "更多" from five on. None: the row
    // shrinks to 10 points and hides.
    void setInfoTotalRewardUserPathPrefix(const QVariantList& rewarders, int total, const QString& pathPrefix);
    qreal cellHeight() const { return height_; }
    Button* btnMore() const { return btnMore_; }
    View* personView(int i) const { return personViews_.at(size_t(i)); }
    Label* rewardCountLabel(int i) const { return rewardCounts_.at(size_t(i)); }

private:
    std::function<void()> onMore_;
    View* viewBorder_ = nullptr;
    Label* lblTitle_ = nullptr;
    Button* btnMore_ = nullptr;
    std::vector<View*> personViews_;
    std::vector<ImageView*> headIcons_;
    std::vector<ImageView*> rewardIcons_;
    std::vector<Label*> rewardCounts_;
    qreal height_ = 10;
};

class NewsDetailCell2 : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 44;
    NewsDetailCell2();
    void setInfo(const QVariantMap& info);
    Label* lblCommentCnt() const { return lblCommentCnt_; }

private:
    View* bgColor_ = nullptr;
    Label* lblCommentCnt_ = nullptr;
};

class NewsDetailCell3 : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kTextWidth = 205;
    explicit NewsDetailCell3(const QString& identifier);

    // The reply button calls `onReply` with the comment's index.
    void setButtonTarget(std::function<void(int index)> onReply) { onReply_ = std::move(onReply); }
    void setInfoPrefixBottomIndex(const QVariantMap& comment, const QString& prefix, bool bottom, int index);
    // Places the divider at the row's foot (full width on the last row).
    void willDisplay();

    Label* lblNickName() const { return lblNickName_; }
    RichTextLabel* rclblContent() const { return rclblContent_; }
    Button* btnReplay() const { return btnReplay_; }
    View* horizontalLine() const { return horizontalLine_; }

private:
    std::function<void(int)> onReply_;
    ImageView* headIcon_ = nullptr;
    Label* lblNickName_ = nullptr;
    ImageView* richImageView_ = nullptr;
    Label* lblPublishDate_ = nullptr;
    RichTextLabel* rclblContent_ = nullptr;
    Button* btnReplay_ = nullptr;
    View* horizontalLine_ = nullptr;
    bool bottom_ = false;
};
