// The top of the profile card: the banner, the round portrait (a tap on it is reported), the stage
// line (its button reported) and the follows and fans counts (each reported). Pulling the page
// down stretches the banner and grows the portrait; scrolling up lifts both faster than the page.
//
//   header_ = new LuvoNameCardHeader(320);
//   addSubview(scrollView, header_);
//   header_->onFansCount = [this] { ... };
//   header_->showUser({stage.label, stage.button, portrait, male, follows, fans});
//   header_->stretch(scrollView->contentOffset().y());
//
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <QString>

#include <functional>

class Button;
class ImageView;
class Label;

struct LuvoNameCardHeaderRecord {
    QString stageLabel;  // before the stage button
    QString stageButton; // the stage button's title
    QString portraitUrl;
    bool male = false; // the placeholder while the portrait loads
    int followCount = 0;
    int fansCount = 0;
};

class LuvoNameCardHeader : public View {
    Q_OBJECT
public:
    static constexpr qreal kBannerHeight = 150;

    explicit LuvoNameCardHeader(qreal width);

    void showUser(const LuvoNameCardHeaderRecord& user);
    void showFansCount(int fansCount);
    // Follows the page's vertical offset (negative while it is pulled down).
    void stretch(qreal offsetY);

    std::function<void()> onHeadIcon, onStage, onFollowCount, onFansCount;

    ImageView* imgBanner() const { return imgBanner_; }
    ImageView* imgHeadIcon() const { return imgHeadIcon_; }
    Label* lblStage() const { return lblStage_; }
    Button* btnStage() const { return btnStage_; }
    Button* btnFollowCount() const { return btnFollowCount_; }
    Button* btnFansCount() const { return btnFansCount_; }

private:
    ImageView* imgBanner_ = nullptr;
    ImageView* imgHeadIcon_ = nullptr;
    Button* btnHeadIconMask_ = nullptr;
    Label* lblStage_ = nullptr;
    Button* btnStage_ = nullptr;
    Button* btnFollowCount_ = nullptr;
    Button* btnFansCount_ = nullptr;
    QRectF restingHead_; // the portrait's frame with the page at rest
};
