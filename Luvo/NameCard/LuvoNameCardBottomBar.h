// The bar along the bottom of another user's card: private chat, follow or unfollow (one shows at
// a time; follow until the check answers) and "···", which opens the report pop-up. For a user in
// a room of their own there is no chat: follow and "···" share the bar in halves.
//
//   bar_ = new LuvoNameCardBottomBar(QRectF(0, height - 50, 320, 50));
//   bar_->onFollow = [this] { ... };
//   bar_->dropChat();
//
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <functional>

class Button;

class LuvoNameCardBottomBar : public View {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 50;

    explicit LuvoNameCardBottomBar(const QRectF& frame);

    // Chat goes; follow (or unfollow) and "···" take half of the bar each.
    void dropChat();

    std::function<void()> onChat, onFollow, onUnfollow, onMore;

    Button* btnChat() const { return btnChat_; }
    Button* btnFollow() const { return btnFollow_; }
    Button* btnUnfollow() const { return btnUnfollow_; }
    Button* btnMore() const { return btnMore_; }

private:
    Button* btnChat_ = nullptr;
    Button* btnFollow_ = nullptr;
    Button* btnUnfollow_ = nullptr;
    Button* btnMore_ = nullptr;
};
