// One row of the feed: the author line (portrait, nickname, host and wealth badges, the time, the
// "recommended" mark) over the post itself. A tap on the author line opens the author's card.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"

#include "platform/uikit/view.h"

#include <memory>

class Button;
class ImageView;
class Label;
class LuvoAttentionListCell;
class LuvoNewsView;

class JyRelatedNewsView : public View {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 320;
    static constexpr qreal kAuthorHeight = 50;

    explicit JyRelatedNewsView(const std::shared_ptr<UserNewsInfo>& info, QWidget* parent = nullptr);

    void updateWithInfo(const std::shared_ptr<UserNewsInfo>& info);
    void onBtnNavNameCard();

    LuvoAttentionListCell* attentionView() const { return attentionView_; }
    Label* timeLabel() const { return timeLabel_; }
    LuvoNewsView* newsView() const { return newsView_; }
    ImageView* iconView() const { return iconView_; }
    Button* btnNavNameCard() const { return btnNavNameCard_; }

private:
    LuvoAttentionListCell* attentionView_ = nullptr;
    Label* timeLabel_ = nullptr;
    LuvoNewsView* newsView_ = nullptr;
    ImageView* iconView_ = nullptr;
    Button* btnNavNameCard_ = nullptr;
};
