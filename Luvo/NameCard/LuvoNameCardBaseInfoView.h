// The card's base information box: the nickname with the gender mark and the family medal (the
// first medal, when it is a family's), the number (the lucky number with its badge when one is
// in use, else "ID：" and the user's id) and the city, and the host-level and wealth-level rows
// (the level, a bar of the way to the next, the next level greyed, the amount still needed).
//
//   info_ = new LuvoNameCardBaseInfoView(QRectF(0, 160, 320, 104));
//   info_->onFamilyMedal = [this] { ... };
//   info_->showUser(*user, medals);
//   info_->showNumber(*user);   // after the lucky number changed
//
// Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/uikit/view.h"

#include <QList>

#include <functional>
#include <memory>

class Button;
class ImageView;
class JyProgressView;
class Label;

class LuvoNameCardBaseInfoView : public View {
    Q_OBJECT
public:
    static constexpr int kTagIdBadge = 4321;

    explicit LuvoNameCardBaseInfoView(const QRectF& frame);

    void showUser(const UserDetailInfo& user, const QList<std::shared_ptr<MedalInfo>>& medals);
    // The number and the city after it, laid out again.
    void showNumber(const UserDetailInfo& user);

    std::function<void()> onFamilyMedal;

    Label* lblNickname() const { return lblNickname_; }
    Button* btnFamilyMedal() const { return btnFamilyMedal_; }
    Label* lblID() const { return lblID_; }
    Label* lblCity() const { return lblCity_; }
    JyProgressView* levelProgressView() const { return levelProgressView_; }
    JyProgressView* richProgressView() const { return richProgressView_; }
    Label* lblLevelExplaination() const { return lblLevelExplaination_; }
    Label* lblRichExplaination() const { return lblRichExplaination_; }

private:
    Label* lblNickname_ = nullptr;
    ImageView* imgGender_ = nullptr;
    Button* btnFamilyMedal_ = nullptr;
    Label* lblID_ = nullptr;
    Label* lblCity_ = nullptr;
    ImageView* levelImageView_ = nullptr;
    JyProgressView* levelProgressView_ = nullptr;
    ImageView* nextLeveImageView_ = nullptr;
    Label* lblLevelExplaination_ = nullptr;
    ImageView* richImageView_ = nullptr;
    JyProgressView* richProgressView_ = nullptr;
    ImageView* nextRichImageView_ = nullptr;
    Label* lblRichExplaination_ = nullptr;
};
