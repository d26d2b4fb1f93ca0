// The card's section of the shown user's latest post: the news feed's post view (mode 0, no
// rewarding) at the card's width and the height it computes for the post, the post's time at the
// top right, and a tap anywhere on it (reported) for the user's list of posts.
//
//   news_ = new LuvoNameCardNewsSection(320);
//   news_->onTap = [this] { ... };
//   if (news_->showPost(user->lastNews, postActions)) placeSection(news_);
//   news_->updatePost(user->lastNews);   // counts changed
//
// Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/News/LuvoNewsView.h"

#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>
#include <memory>

class Button;
class ImageView;
class Label;
class LuvoNewsPostActions;

class LuvoNameCardNewsSection : public View {
    Q_OBJECT
public:
    explicit LuvoNameCardNewsSection(qreal width);

    // Shows `news`, its taps going to `actions`, with the section's height fitted to it; false
    // (nothing changes) when there is no post.
    bool showPost(const std::shared_ptr<UserNewsInfo>& news, LuvoNewsPostActions* actions);
    // The shown post's counts and content again.
    void updatePost(const std::shared_ptr<UserNewsInfo>& news);

    std::function<void()> onTap;

    LuvoNewsView* postView() const { return post_; }

private:
    ImageView* background_ = nullptr;
    Button* tapButton_ = nullptr;
    Label* timeLabel_ = nullptr;
    QPointer<LuvoNewsView> post_;
};
